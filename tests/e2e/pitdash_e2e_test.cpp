// The Pit Dash end to end: keys written to its overlay process, and a key bound to a
// Pit Dash action pressed through XTest, reach the stand-in core's pit-dash command route
// as the wanted pit states, and the Pit view's badge follows the core's job.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core_run.h"
#include "overlay_fixture.h"
#include "page_test.h"
#include "shell_run.h"
#include "test_util.h"

// Last: the key names only.
#include <X11/keysym.h>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = "Ombrik Pit Dash";
constexpr const char* kPageUrl = "ombrik://localhost/pitdash.html";

fs::path scenario() { return e2e::source_dir() / "tests/e2e/scenarios/pitdash_visit.jsonl"; }

// The wants the core's command route took, in order.
std::vector<json> wants(const fs::path& app) {
  std::vector<json> out;
  std::istringstream lines(testutil::read_file(app / "logs/core.log"));
  std::string line;
  while (std::getline(lines, line)) {
    const json l = json::parse(line, nullptr, false);
    if (l.is_object() && l.value("ev", "") == "pitdash_cmd") out.push_back(json::parse(l.value("want", "null")));
  }
  return out;
}

// Until the page has the scripted state (gallons) and has drawn from it.
constexpr const char* kHasState =
    "(function () { var p = window.PitDashView && PitDashView.page; var s = p && p.poll.state();"
    " return !!s && s.units === 0 && p.model() !== null && p.model().pit.fuel > 9.9; })()";
constexpr const char* kBadge = "(document.querySelector('.pd-badge') || {}).textContent || ''";

class PitDashE2E : public e2e::OverlayWindowTest {};

TEST_F(PitDashE2E, KeysOnItsLineReachTheCoreAndTheBadgeFollowsTheJob) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  const uint16_t port = settings_with_core();
  e2e::CoreRun core(dir_.path(), port, scenario());
  ASSERT_TRUE(core.wait_listening());
  uint64_t win = 0;
  auto run = start_overlay("pitdash", {"--x", "100", "--y", "100"}, kTitle, &win);
  ASSERT_NE(win, 0u);
  auto page = e2e::CdpPage::connect(run->devtools_port(), kPageUrl);
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->wait_eval(kHasState, true));

  // 10.0 gal dialled: one more gallon, then the Fuel view's 8 L to the flag as 2.1 gal.
  run->send("pitdash inc");
  ASSERT_TRUE(e2e::wait_for([&] { return wants(dir_.path()).size() == 1; }));
  EXPECT_EQ(wants(dir_.path())[0], json::parse(R"({"refuel":true,"fuel":11})"));
  // The job settles a second later; the sim's menu holds whole litres (42 L, 11.1 gal).
  EXPECT_TRUE(page->wait_eval(kBadge, "\u2713 iRacing 11.1 gal"));

  run->send("pitdash use_finish");
  ASSERT_TRUE(e2e::wait_for([&] { return wants(dir_.path()).size() == 2; }));
  EXPECT_EQ(wants(dir_.path())[1], json::parse(R"({"refuel":true,"fuel":2.1})"));
  EXPECT_TRUE(page->wait_eval(kBadge, "\u2713 iRacing 2.1 gal"));
}

TEST_F(PitDashE2E, AKeyBoundToAPitDashActionDoesTheSame) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  const json shell = {{"pitdash_enabled", true},   {"relative_enabled", false}, {"standings_enabled", false},
                      {"fuel_enabled", false},     {"flag_enabled", false},     {"trackmap_enabled", false},
                      {"panel_at_start", false},   {"hotkey_hide_all", "Ctrl+Shift+H"},
                      {"action_keys", {{"pitdash_inc", "Ctrl+Shift+F7"}}}};
  const uint16_t port =
      settings_with_core({{"shell", shell}, {"theme", {{"language", "en"}, {"setup_v1_done", true}}}});
  e2e::CoreRun core(dir_.path(), port, scenario());
  ASSERT_TRUE(core.wait_listening());
  e2e::ShellRun app(*x_, dir_.path(), {"--no-core"});
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(e2e::wait_overlay_line(dir_.path(), "pitdash", "overlay_ready", {{"name", "pitdash"}}));
  // The key is taken once the shell has registered it.
  auto home = e2e::CdpPage::connect(app.devtools_port(), "ombrik://localhost/index.html");
  ASSERT_TRUE(home);
  ASSERT_TRUE(e2e::wait_for([&] { return e2e::shell_hotkeys(*home)["actions"]["pitdash_inc"] == "on"; }));

  // Pressed until the first want arrives: until the page has the core's state the key
  // is "in car only" and sends nothing.
  ASSERT_TRUE(e2e::wait_for([&] {
    probe_->key_chord({XK_Control_L, XK_Shift_L, XK_F7});
    return e2e::wait_for([&] { return !wants(dir_.path()).empty(); }, std::chrono::seconds(2));
  }));
  EXPECT_TRUE(e2e::wait_overlay_line(dir_.path(), "pitdash", "overlay_pitdash_key", {{"op", "inc"}}));
  EXPECT_EQ(wants(dir_.path()).at(0), json::parse(R"({"refuel":true,"fuel":11})"));
}

}  // namespace
