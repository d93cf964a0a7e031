// The Track Map end to end: its overlay window with the scripted core draws the core's
// learned outline and reports the core's car messages while they come; a picture
// uploaded on its settings page (under the shell, handed in as a file the way a file
// dialog would) is stored in trackmap/ and becomes the driver's marker, and Remove
// brings the Dot back.
#include <gtest/gtest.h>

#include "core_run.h"
#include "overlay_fixture.h"
#include "page_test.h"
#include "shell_run.h"
#include "test_util.h"

using nlohmann::json;

namespace {

constexpr const char* kTitle = "Ombrik Track Map";
// The smallest PNG: one transparent pixel.
constexpr unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00,
    0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// What the overlay's page last painted: the outline's state and the driver's marker.
constexpr const char* kDrawn = R"JS((function () {
  var g = window.TrackMapView && TrackMapView.page && TrackMapView.page.state().lastGood;
  if (!g) return null;
  var v = g.view;
  return { learned: v.learned, key: v.trackKey, pit: !!v.pit, marker: v.marker,
    logo: typeof v.logo === 'string' ? v.logo.slice(0, 22) : null };
})())JS";

std::filesystem::path scenario(const std::string& name) { return e2e::source_dir() / "tests/e2e/scenarios" / name; }

bool reported(const e2e::OverlayRun& run, const std::string& start) {
  for (const json& l : run.log()) {
    if (l.value("ev", "") == "relative_view" && l.value("notice", "").rfind(start, 0) == 0) return true;
  }
  return false;
}

class TrackMapE2E : public e2e::OverlayWindowTest {
 protected:
  // The overlay alone with the dot marker; answers the core's port.
  uint16_t settings() {
    return settings_with_core({{"shell", others_off()},
                               {"theme", {{"setup_v1_done", true}}},
                               {"trackmap", {{"marker", "dot"}}}});
  }
};

TEST_F(TrackMapE2E, TheLearnedMapWithTheCarsAndAnUploadedMarkerUntilItIsRemoved) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
  const uint16_t port = settings();
  e2e::CoreRun core(dir_.path(), port, scenario("trackmap_cars.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  uint64_t win = 0;
  auto run = start_overlay("trackmap", {}, kTitle, &win);
  ASSERT_NE(win, 0u);
  auto page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/trackmap.html");
  ASSERT_TRUE(page);
  const json learned = {{"learned", true}, {"key", "tm1"}, {"pit", true}, {"marker", "dot"}, {"logo", nullptr}};
  EXPECT_TRUE(page->wait_eval(kDrawn, learned)) << page->eval(kDrawn).value_or(json()).dump();
  EXPECT_TRUE(e2e::wait_for([&] { return reported(*run, "trackmap: 3 cars+cars60 labels re-solved "); }));

  // The settings page under the shell (which starts no core and no overlay of its own).
  e2e::ShellRun shell(*x_, dir_.path(), {"--no-core"});
  ASSERT_TRUE(shell.started());
  auto control = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
  ASSERT_TRUE(control);
  control->call("Page.navigate", {{"url", "ombrik://localhost/trackmap_settings.html"}});
  ASSERT_TRUE(control->wait_eval("!!(window.TrackMapSettings && TrackMapSettings.api && document.getElementById('tm-logo-file'))",
                                 true));
  const auto picture = dir_.path() / "pictures" / "My Helmet.png";
  testutil::write_file(picture, std::string(reinterpret_cast<const char*>(kPng), sizeof(kPng)));
  const auto doc = control->call("DOM.getDocument", json::object());
  ASSERT_TRUE(doc && (*doc)["result"].contains("root")) << (doc ? doc->dump() : "no document");
  const auto input =
      control->call("DOM.querySelector", {{"nodeId", (*doc)["result"]["root"]["nodeId"]}, {"selector", "#tm-logo-file"}});
  ASSERT_TRUE(input && (*input)["result"].value("nodeId", 0) > 0) << (input ? input->dump() : "no answer");
  const auto set = control->call("DOM.setFileInputFiles",
                                 {{"nodeId", (*input)["result"]["nodeId"]}, {"files", {picture.string()}}});
  ASSERT_TRUE(set && set->contains("result")) << (set ? set->dump() : "no answer");

  const auto stored = dir_.path() / "trackmap" / "My Helmet.png.dataurl";
  ASSERT_TRUE(e2e::wait_for([&] { return std::filesystem::exists(stored); }));
  EXPECT_EQ(testutil::read_file(stored).rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "trackmap" / "My Helmet.png.tmp"));
  EXPECT_TRUE(shell.wait_event("trackmap_logo_saved"));
  EXPECT_TRUE(control->wait_eval("document.querySelector('.rs-message').textContent", "Logo saved. It is your marker on the map."));
  json marker = learned;
  marker["marker"] = "logo";
  marker["logo"] = "data:image/png;base64,";
  EXPECT_TRUE(page->wait_eval(kDrawn, marker)) << page->eval(kDrawn).value_or(json()).dump();

  ASSERT_TRUE(control->eval("document.getElementById('tm-logo-remove').click(), true"));
  EXPECT_TRUE(e2e::wait_for([&] { return !std::filesystem::exists(stored); }));
  EXPECT_TRUE(page->wait_eval(kDrawn, learned)) << page->eval(kDrawn).value_or(json()).dump();
}

}  // namespace
