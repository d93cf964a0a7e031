// The stream page's picture store through a running shell's bridge: a picture at the
// store's size limit sent by a page is stored whole and read back whole, and one byte
// more is refused with the store's own text; a picture uploaded on the settings page
// shows in the page's window and on the core's route for OBS. And the branding strip
// dragged in move mode keeps its new spot in the page's section.
#include <gtest/gtest.h>

#include <chrono>

#include "core_run.h"
#include "overlay_fixture.h"
#include "page_test.h"
#include "settings/section_store.h"
#include "shell_fixture.h"
#include "shell_run.h"

using nlohmann::json;

namespace {

// A PNG data URL of `size` bytes, built in the page.
std::string picture_js(size_t size) {
  return "'data:image/png;base64,' + 'A'.repeat(" + std::to_string(size - 22) + ")";
}

std::string invoke_js(const std::string& cmd, const std::string& args) {
  return "window.OmbrikBridge.invoke('" + cmd + "', " + args + ").then(v => v, e => 'rejected: ' + e)";
}

constexpr const char* kTitle = "Ombrik Stream Overlays";
constexpr const char* kUrl = "ombrik://localhost/stream_overlays.html";

// The smallest PNG: one transparent pixel.
constexpr unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00,
    0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

std::filesystem::path scenario(const char* name) { return e2e::source_dir() / "tests/e2e/scenarios" / name; }

class StreamAssetsE2E : public e2e::OverlayWindowTest {
 protected:
  // The page's window on the scripted race, once its loop runs.
  std::unique_ptr<e2e::CdpPage> open_page(std::unique_ptr<e2e::OverlayRun>& run, uint64_t* window) {
    run = start_overlay("stream_overlays", {}, kTitle, window);
    auto page = e2e::CdpPage::connect(run->devtools_port(), kUrl);
    if (page && !page->wait_eval("!!(window.StreamView && StreamView.page && StreamView.page.state().ready)", true)) {
      return nullptr;
    }
    return page;
  }
};

}  // namespace

TEST_F(StreamAssetsE2E, APictureAtTheSizeLimitIsStoredAndReadBackWholeAndOneByteMoreIsRefused) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  json shell_keys = others_off();
  shell_keys["panel_at_start"] = false;
  settings_with_core({{"shell", shell_keys}, {"theme", {{"setup_v1_done", true}}}});
  e2e::ShellRun shell(*x_, dir_.path(), {"--no-core"});
  ASSERT_TRUE(shell.started());
  auto home = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
  ASSERT_TRUE(home);
  ASSERT_TRUE(home->wait_eval("document.readyState", "complete"));

  const std::string picture = "data:image/png;base64," + std::string(3000000 - 22, 'A');
  const auto saved = home->eval(invoke_js("stream_asset_save", "{slot: 'sponsor_1', dataUrl: " + picture_js(3000000) + "}"));
  ASSERT_TRUE(saved && saved->is_string()) << (saved ? saved->dump() : "no answer");
  EXPECT_EQ(json::parse(saved->get<std::string>()), json({{"ok", true}, {"ref", sha12_hex(picture)}}));
  EXPECT_EQ(testutil::read_file(dir_.path() / "settings/stream_overlays-assets/sponsor_1.dataurl"), picture);
  const auto line = shell.wait_event("stream_asset_saved");
  ASSERT_TRUE(line);
  EXPECT_EQ(testutil::log_fields(*line), json({{"slot", "sponsor_1"}, {"ref", sha12_hex(picture)}, {"bytes", 3000000}}));

  const std::string read_back = "(" + invoke_js("stream_asset_read", "{slot: 'sponsor_1'}") +
                                ").then(v => typeof v === 'string' ? [v.length, v === " + picture_js(3000000) + "] : v)";
  EXPECT_EQ(home->eval(read_back), json::array({3000000, true}));

  const auto refused = home->eval(invoke_js("stream_asset_save", "{slot: 'sponsor_2', dataUrl: " + picture_js(3000001) + "}"));
  ASSERT_TRUE(refused && refused->is_string()) << (refused ? refused->dump() : "no answer");
  EXPECT_EQ(json::parse(refused->get<std::string>()),
            json({{"ok", false}, {"error", "the image is too big (it is made smaller before saving; try a smaller file)"}}));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "settings/stream_overlays-assets/sponsor_2.dataurl"));
}

TEST_F(StreamAssetsE2E, AnUploadedSponsorShowsInTheWindowAndOnTheCoresRoute) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
  json shell_keys = others_off();
  shell_keys["panel_at_start"] = false;
  shell_keys["stream_overlays_x"] = 20;
  shell_keys["stream_overlays_y"] = 20;
  const uint16_t port = settings_with_core({{"shell", shell_keys},
                                            {"theme", {{"setup_v1_done", true}}},
                                            {"stream_overlays", {{"size_pct", 40}, {"features", {{"show_sponsor_strip", true}}}}}});
  e2e::CoreRun core(dir_.path(), port, scenario("race60.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  std::unique_ptr<e2e::OverlayRun> run;
  uint64_t window = 0;
  auto page = open_page(run, &window);
  ASSERT_TRUE(page);
  EXPECT_FALSE(e2e::core_get_body(core.port(), "/ombrik/asset/stream_overlays/sponsor_1")) << "nothing is stored yet";

  // The settings page under the shell (which starts no core and no overlay of its own);
  // the picture handed in as a file dialog would.
  e2e::ShellRun shell(*x_, dir_.path(), {"--no-core"});
  ASSERT_TRUE(shell.started());
  auto control = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
  ASSERT_TRUE(control);
  control->call("Page.navigate", {{"url", "ombrik://localhost/stream_overlays_settings.html"}});
  ASSERT_TRUE(control->wait_eval("!!document.getElementById('so-logo-sponsor_1-file')", true));
  const auto picture = dir_.path() / "pictures" / "Sponsor One.png";
  testutil::write_file(picture, std::string(reinterpret_cast<const char*>(kPng), sizeof(kPng)));
  const auto doc = control->call("DOM.getDocument", json::object());
  ASSERT_TRUE(doc && (*doc)["result"].contains("root")) << (doc ? doc->dump() : "no document");
  const auto input = control->call("DOM.querySelector", {{"nodeId", (*doc)["result"]["root"]["nodeId"]},
                                                         {"selector", "#so-logo-sponsor_1-file"}});
  ASSERT_TRUE(input && (*input)["result"].value("nodeId", 0) > 0) << (input ? input->dump() : "no answer");
  const auto set = control->call("DOM.setFileInputFiles",
                                 {{"nodeId", (*input)["result"]["nodeId"]}, {"files", {picture.string()}}});
  ASSERT_TRUE(set && set->contains("result")) << (set ? set->dump() : "no answer");

  const auto stored_file = dir_.path() / "settings/stream_overlays-assets/sponsor_1.dataurl";
  ASSERT_TRUE(e2e::wait_for([&] { return std::filesystem::exists(stored_file); }));
  ASSERT_TRUE(shell.wait_event("stream_asset_saved"));
  const std::string stored = testutil::read_file(stored_file);
  ASSERT_EQ(stored.rfind("data:image/png;base64,", 0), 0u) << stored.substr(0, 40);

  // The window draws the stored picture (the reference reaches it through the section).
  const std::string shows = "Array.prototype.some.call(document.querySelectorAll('#page img'), function (i) {"
                            " return i.getAttribute('src') === " + json(stored).dump() + "; })";
  EXPECT_TRUE(page->wait_eval(shows, true));
  // OBS reads the same text from the core.
  EXPECT_EQ(e2e::core_get_body(core.port(), "/ombrik/asset/stream_overlays/sponsor_1"), std::optional<std::string>(stored));
}

// Where the strip is, in the page's design pixels, and its middle in client pixels (the
// layer drawn from the page's top left at the page's zoom).
constexpr const char* kStrip = R"JS((function () {
  var n = document.querySelector('#layer .ob-strip');
  if (!n || n.offsetWidth === 0) return null;
  var z = parseFloat(document.getElementById('page').style.zoom) || 1;
  var o = document.getElementById('wrap').getBoundingClientRect();
  var x = parseFloat(n.style.left), y = parseFloat(n.style.top);
  return { x: x, y: y, cx: Math.round(o.left + (x + parseFloat(n.style.width) / 2) * z),
    cy: Math.round(o.top + (y + parseFloat(n.style.height) / 2) * z), zoom: z };
})())JS";

TEST_F(StreamAssetsE2E, AStripDraggedInMoveModeKeepsItsSpotInTheSection) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
  const uint16_t port = settings_with_core({{"shell", {{"stream_overlays_x", 20}, {"stream_overlays_y", 20}}},
                                            {"stream_overlays", {{"size_pct", 40}}}});
  e2e::CoreRun core(dir_.path(), port, scenario("race60.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  std::unique_ptr<e2e::OverlayRun> run;
  uint64_t window = 0;
  auto page = open_page(run, &window);
  ASSERT_TRUE(page);
  ASSERT_TRUE(run->send("edit on"));
  ASSERT_TRUE(run->wait_log("overlay_edit", {{"on", true}}));
  ASSERT_TRUE(page->wait_eval("document.getElementById('page').classList.contains('editing')", true));
  ASSERT_TRUE(page->eval("window.__presses = []; document.addEventListener('pointerdown', function (e) {"
                         " window.__presses.push([e.clientX, e.clientY]); }, true); true"));

  // The strip where it stays: the window's first fits still move it on a loaded machine.
  std::optional<json> at;
  std::optional<e2e::Rect> win;
  std::string seen;
  auto seen_since = std::chrono::steady_clock::now();
  ASSERT_TRUE(e2e::wait_for([&] {
    at = page->eval(kStrip);
    win = probe_->rect(window);
    if (!at || !at->is_object() || !win) return false;
    const std::string now = at->dump() + " " + std::to_string(win->x) + " " + std::to_string(win->y);
    if (now != seen) {
      seen = now;
      seen_since = std::chrono::steady_clock::now();
    }
    return std::chrono::steady_clock::now() - seen_since >= std::chrono::milliseconds(600);
  })) << page->eval(kStrip).value_or(json()).dump();

  // Eight moves of 10 px right and 10 px up, as a hand drags it.
  const int gx = win->x + (*at)["cx"].get<int>(), gy = win->y + (*at)["cy"].get<int>();
  probe_->pointer_to(gx, gy);
  probe_->left_button(true);
  ASSERT_TRUE(page->wait_eval("window.__presses.length", 1));
  for (int step = 1; step <= 8; ++step) {
    probe_->pointer_to(gx + step * 10, gy - step * 10);
    e2e::wait_for([&] { return page->eval("1").has_value(); });  // a turn of the page between moves
  }
  probe_->left_button(false);
  const auto saved = run->wait_log("stream_brand_saved", {{"page", "stream_overlays"}});
  ASSERT_TRUE(saved) << page->eval(kStrip).value_or(json()).dump();

  const json section = read_settings_section(dir_.path() / "settings", "stream_overlays");
  ASSERT_TRUE(section.contains("brand_strip_xy")) << section.dump();
  const json spot = section["brand_strip_xy"].value("classic", json());
  ASSERT_TRUE(spot.is_object()) << section.dump();
  const double z = (*at)["zoom"].get<double>();
  EXPECT_NEAR(spot["x"].get<double>(), (*at)["x"].get<double>() + 80 / z, 2) << spot.dump() << " from " << at->dump();
  EXPECT_NEAR(spot["y"].get<double>(), (*at)["y"].get<double>() - 80 / z, 2) << spot.dump() << " from " << at->dump();
  // The page keeps drawing it there.
  EXPECT_TRUE(page->wait_eval("(function () { var s = " + std::string(kStrip) + "; return !!s && s.x === " +
                              std::to_string(spot["x"].get<int>()) + " && s.y === " + std::to_string(spot["y"].get<int>()) +
                              "; })()",
                              true));
}
