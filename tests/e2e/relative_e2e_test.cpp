// The Relative end to end: its overlay window drawing the stand-in core's scripted
// 60-car race, its scroll line, its place kept at a monitor's right edge, a corner drag
// in move mode, a setting saved in the shell reaching the page, and the same page as an
// OBS browser source in headless Chromium.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "chromium_run.h"
#include "core_run.h"
#include "corner_drag.h"
#include "overlay_fixture.h"
#include "page_test.h"
#include "settings/section_store.h"
#include "settings/shell_settings.h"
#include "shell/shared.h"
#include "shell_run.h"
#include "shell/shell_tick.h"
#include "test_util.h"

using nlohmann::json;

namespace {

constexpr const char* kTitle = "Ombrik Relative";

// The drawn rows as "<driver> <gap>", top to bottom.
constexpr const char* kRows =
    "Array.prototype.map.call(document.querySelectorAll('#panel .rv-body .rv-row:not(.rv-sizer)'), function (r) {"
    "  var n = r.querySelector('.rv-name'), g = r.querySelector('.rv-k-gap');"
    "  return (n ? n.textContent : '') + ' ' + (g ? g.textContent : ''); })";

// The scripted race around the driver (Bruno Fink, GT3): four cars each side, gaps in
// seconds to the driver.
const json kAround = {"Farah Holm 6.7", "Emil Eze 5.0",   "Dara Berg 3.3", "Chen Ibsen 1.7", "Bruno Fink 0.0",
                      "Ada Costa 1.7",  "Lena Juul 3.3",  "Kofi Grau 5.0", "Jana Dahl 6.7"};

std::filesystem::path scenario(const char* name) { return e2e::source_dir() / "tests/e2e/scenarios" / name; }

class RelativeE2E : public e2e::OverlayWindowTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true})); }

  // The `relative` section and the window's place; the core's port, once written, stays.
  void write_settings(const json& relative, int x = 200, int y = 60) {
    const auto file = dir_ / "settings/settings.json";
    json doc = std::filesystem::exists(file) ? json::parse(testutil::read_file(file), nullptr, false) : json::object();
    if (!doc.is_object()) doc = json::object();
    doc["shell"]["relative_x"] = x;
    doc["shell"]["relative_y"] = y;
    doc["relative"] = relative;
    testutil::write_file(file, doc.dump());
  }

  // The overlay process, its page drawing the race, and its window.
  std::unique_ptr<e2e::CdpPage> open(std::unique_ptr<e2e::OverlayRun>& run) {
    run = start_overlay("relative", {}, kTitle, &window_);
    auto page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/relative.html");
    if (page && !page->wait_eval(std::string(kRows) + ".length > 0", true)) return nullptr;
    return page;
  }

  std::optional<e2e::Rect> rect() { return probe_->rect(window_); }

  uint64_t window_ = 0;
};

TEST_F(RelativeE2E, DrawsTheScriptedRaceAndItsScrollLineMovesTheRows) {
  write_settings(json::object());
  e2e::CoreRun core(dir_.path(), 0, scenario("race60.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  std::unique_ptr<e2e::OverlayRun> run;
  auto page = open(run);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->wait_eval(kRows, kAround));
  EXPECT_TRUE(run->wait_log("relative_view", {{"rows", 9}, {"cars", 8}, {"notice", "relative: 9 rows"}}));
  for (const char* c : {R"(id=10 name="GTP" slot=1)", R"(id=20 name="GT3" slot=2)", R"(id=30 name="GT4" slot=3)"}) {
    EXPECT_TRUE(run->wait_log("class_seen", {{"class", c}})) << c;
  }
  // The towed car ahead keeps its row, with its pill.
  EXPECT_TRUE(run->wait_log("note", {{"note", "relative: tow_pill shown car=38 col_status=true pit_status=tow"}}));

  ASSERT_TRUE(run->send("scroll down"));
  EXPECT_TRUE(run->wait_log("overlay_scroll", {{"dir", "down"}}));
  json down = json(kAround.begin() + 1, kAround.end());
  down.push_back("Ivo Abbott 8.3");
  EXPECT_TRUE(page->wait_eval(kRows, down));
  ASSERT_TRUE(run->send("scroll reset"));
  EXPECT_TRUE(page->wait_eval(kRows, kAround));
}

TEST_F(RelativeE2E, KeepsTheMonitorsRightEdgeWhenItWidensAndSavesThePlaceLater) {
  write_settings(json::object());
  e2e::CoreRun core(dir_.path(), 0, scenario("race60.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  std::unique_ptr<e2e::OverlayRun> run;
  auto page = open(run);
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->wait_eval(kRows, kAround));
  ASSERT_TRUE(e2e::wait_for([&] { return std::filesystem::exists(dir_ / "run/inset-relative.json"); }));

  // Put the panel's right edge on the monitor's (1280 wide): the window's right inset
  // lies beyond it. The first draws may still resize the window, so the move is made
  // again until the edge sits there.
  int x = 0;
  std::optional<e2e::Rect> before;
  ASSERT_TRUE(e2e::wait_for([&] {
    before = rect();
    if (!before) return false;
    const int inset = json::parse(testutil::read_file(dir_ / "run/inset-relative.json"))["r"].get<int>();
    x = 1280 + inset - before->w;
    if (before->x == x && before->y == 100) return true;
    run->send("move " + std::to_string(x) + " 100");
    return false;
  }));

  // Wider: the last and best lap columns switched on (the race has values for both).
  write_settings({{"features", {{"col_last_lap", true}, {"col_best_lap", true}}},
                  {"sessions", {{"col_last_lap", {{"race", true}}}, {"col_best_lap", {{"race", true}}}}}});
  // The table may widen in more than one step; each keeps the edge, and the place
  // saved last is where the window ends up.
  std::optional<json> saved;
  std::optional<e2e::Rect> now;
  EXPECT_TRUE(e2e::wait_for([&] {
    now = rect();
    saved.reset();
    for (const json& line : run->log()) {
      if (line.value("ev", "") == "position_anchor_saved") saved = line;
    }
    return now && saved && (*saved)["x"] == now->x && (*saved)["w"] == now->w && now->w > before->w;
  })) << "the last saved place is the window's";
  EXPECT_GE(run->count_log("position_anchor", {{"right", true}}), 1u);
  ASSERT_TRUE(now && saved);
  EXPECT_EQ(now->x + now->w, x + before->w) << "the right edge stays where it was";
  EXPECT_EQ((*saved)["written"], true);
  const json pos = json::parse(testutil::read_file(dir_ / "run/pos-relative.json"));
  EXPECT_EQ(pos["x"], now->x);
  EXPECT_EQ(pos["y"], 100);
}

TEST_F(RelativeE2E, ACornerDragInMoveModeChangesItsSizeInTheSettings) {
  write_settings(json::object(), 100, 80);
  e2e::CoreRun core(dir_.path(), 0, scenario("race60.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  std::unique_ptr<e2e::OverlayRun> run;
  auto page = open(run);
  ASSERT_TRUE(page);
  ASSERT_TRUE(run->send("edit on"));
  ASSERT_TRUE(run->wait_log("overlay_edit", {{"on", true}}));
  ASSERT_TRUE(page->wait_eval("document.body.classList.contains('editing')", true));
  const auto pct = e2e::drag_corner(*probe_, window_, *page, *run, 12, 6);
  ASSERT_TRUE(pct);
  EXPECT_GT(*pct, 100);

  // The shell's tick takes the size into settings.json.
  const json rel = e2e::saved_after_drop(dir_.path(), "relative");
  EXPECT_EQ(rel["size_pct"], *pct);
  EXPECT_EQ(rel["features"]["use_general_size"], false);
}

// With no core, move mode draws the sample; nothing else changes the picture after a
// corner drag, yet the window grows to the new size once the drag's hold is over.
TEST_F(RelativeE2E, AfterACornerDragWithTheSampleTheWindowFollowsTheNewSize) {
  write_settings(json::object(), 100, 80);
  std::unique_ptr<e2e::OverlayRun> run = start_overlay("relative", {}, kTitle, &window_);
  auto page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/relative.html");
  ASSERT_TRUE(page);
  ASSERT_TRUE(run->send("edit on"));
  ASSERT_TRUE(page->wait_eval(std::string(kRows) + ".length > 0", true)) << "the sample";
  // The panel's right edge on the page, in CSS px at the wrapper's zoom.
  const std::string panel_right =
      "(function () { var z = parseFloat(document.getElementById('wrap').style.zoom) || 1;"
      " return [z, Math.ceil(OmbrikOverlayResize.pageRect(document.getElementById('panel'), z).right)]; })()";
  // The width the sample needs at its first size; the window itself may not be fitted to
  // it yet on a busy machine.
  std::optional<json> first;
  ASSERT_TRUE(e2e::wait_for([&] {
    first = page->eval(panel_right);
    return first && (*first)[0] == 1.0;
  }));
  const int before_w = (*first)[1].get<int>();
  const auto dropped = e2e::drag_corner(*probe_, window_, *page, *run, 15, 5);
  ASSERT_TRUE(dropped);
  const int pct = *dropped;
  ASSERT_GT(pct, 110);

  // The shell's tick saves the size, so the page keeps it after its hold.
  ASSERT_EQ(e2e::saved_after_drop(dir_.path(), "relative")["size_pct"], pct);

  std::optional<json> drawn;
  std::optional<e2e::Rect> now;
  EXPECT_TRUE(e2e::wait_for([&] {
    drawn = page->eval(panel_right);
    now = rect();
    return drawn && now && (*drawn)[0] == pct / 100.0 && now->w >= (*drawn)[1].get<int>();
  })) << "window " << (now ? now->w : 0) << " px, panel " << (drawn ? drawn->dump() : "?");
  ASSERT_TRUE(now);
  EXPECT_GT(now->w, before_w);
}

// A whole shell whose core replays the race: the Relative draws it, and a section saved
// through the control window's bridge reaches the page (read in the overlay's log: under
// the shell only the control window has the DevTools port).
TEST_F(RelativeE2E, TheShellsCoreFeedsItAndASavedSettingReachesThePage) {
  const auto app = dir_.path() / "app";
  settings_with_core({{"shell",
                       {{"relative_enabled", true},
                        {"standings_enabled", false},
                        {"fuel_enabled", false},
                        {"flag_enabled", false},
                        {"trackmap_enabled", false},
                        {"test_overlay_enabled", false},
                        {"core_args", {"--live", "--script=" + scenario("race60.jsonl").string()}}}}},
                     app);
  const auto overlay_line = [&](const std::string& ev, const json& fields) {
    return e2e::wait_overlay_line(app, "relative", ev, fields);
  };

  e2e::ShellRun shell(*x_, app, {});
  ASSERT_TRUE(shell.started());
  ASSERT_TRUE(overlay_line("relative_view", {{"rows", 9}, {"cars", 8}, {"notice", "relative: 9 rows"}}));
  auto control = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
  ASSERT_TRUE(control);

  const auto saved_at = control->eval("Date.now()");
  ASSERT_TRUE(control->eval("window.OmbrikBridge.invoke('save_section', {name: 'relative', json: "
                            "JSON.stringify({rows_ahead: 1, rows_behind: 1})})"));
  EXPECT_TRUE(overlay_line("relative_view", {{"rows", 3}, {"cars", 2}, {"notice", "relative: 3 rows"}}));
  const auto applied = overlay_line("settings_applied", {{"source", "overlay"}});
  if (saved_at && applied) {
    std::printf("[ relative ] the page applied the saved setting %lld ms after the save\n",
                static_cast<long long>((*applied)["t_ms"].get<int64_t>() - static_cast<int64_t>(saved_at->get<double>())));
  }
}

// As an OBS browser source: the page from the core's port in a plain browser, with the
// stream ticks of the section, and nothing drawn once every column is off there.
TEST_F(RelativeE2E, AsABrowserSourceItDrawsWithTheStreamTicksAndNothingWithoutColumns) {
  // In the window the last-lap column is off; its stream tick is on.
  write_settings(
      {{"features", {{"col_last_lap", false}}}, {"sessions", {{"col_last_lap", {{"race", true}, {"stream", true}}}}}});
  e2e::CoreRun core(dir_.path(), 0, scenario("race60.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  const std::string url = "http://127.0.0.1:" + std::to_string(core.port()) + "/relative.html";
  e2e::ChromiumRun browser(dir_.path() / "chromium", url);
  ASSERT_TRUE(browser.started());
  auto page = e2e::CdpPage::connect(browser.devtools_port(), url);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->wait_eval(kRows, kAround));
  EXPECT_EQ(page->eval("document.documentElement.classList.contains('ombrik-obs')"), true);
  EXPECT_TRUE(page->wait_eval("document.querySelectorAll('#panel .rv-k-last_lap').length > 0", true))
      << "the stream tick switches the last-lap column on";

  // Every column off for the stream.
  json sessions = json::object();
  for (const char* col : {"pos", "class_color", "num", "logo", "name", "flag", "license", "irating", "gap", "status",
                          "pit_lap", "pit_time", "tyre", "pit_since", "last_lap", "best_lap", "pit_stops", "incidents",
                          "team", "interval", "gap_leader", "lap_delta", "lap_delta_3", "pos_gain", "ir_change",
                          "avg_five", "avg_ten", "pit_box", "push_pass", "joker"}) {
    sessions[std::string("col_") + col] = {{"race", true}, {"stream", false}};
  }
  write_settings({{"sessions", sessions}});
  EXPECT_TRUE(page->wait_eval("document.getElementById('wrap').style.display === 'none' && "
                              "document.getElementById('panel').childElementCount === 0",
                              true));
}

}  // namespace
