// The Delta and the Battle Card end to end: their overlay windows drawing the stand-in
// core's scripted sessions, the Delta's recorded laps still stored after its process is
// started again, their log lines, and the Battle Card as an OBS browser source in
// headless Chromium.
#include <gtest/gtest.h>

#include "chromium_run.h"
#include "core_run.h"
#include "overlay_fixture.h"
#include "page_test.h"
#include "test_util.h"

using nlohmann::json;

namespace {

std::filesystem::path scenario(const std::string& name) { return e2e::source_dir() / "tests/e2e/scenarios" / name; }

// The Delta's number and tag as drawn; empty while hidden.
constexpr const char* kDeltaDrawn = R"JS((function () {
  var wrap = document.getElementById('wrap');
  var num = document.querySelector('#panel .dl-num');
  var tag = document.querySelector('#panel .dl-tag');
  if (!num || !tag || wrap.style.display === 'none') return '';
  return num.textContent + ' ' + tag.textContent;
})())JS";

constexpr const char* kStoredLaps = R"JS((function () {
  try { return Object.keys(JSON.parse(localStorage.getItem('ombrik-delta-alltime') || '{}')).join(','); }
  catch (e) { return 'unreadable'; }
})())JS";

// Whether a note line of the log, from line `from` on, is `text`.
bool has_note(const std::vector<json>& log, const std::string& text, size_t from = 0) {
  for (size_t i = from; i < log.size(); ++i) {
    if (log[i].value("ev", "") == "note" && log[i].value("note", "") == text) return true;
  }
  return false;
}

class LapInstrumentsE2E : public e2e::OverlayWindowTest {
 protected:
  // The settings file with the core's port and the sections given.
  uint16_t settings(json sections) {
    const uint16_t port = e2e::free_tcp_port();
    sections["core"] = {{"port", port}};
    testutil::write_file(dir_.path() / "settings/settings.json", sections.dump());
    return port;
  }
};

TEST_F(LapInstrumentsE2E, TheDeltaDrawsTheScriptedDeltaAndKeepsItsLapsOverARestart) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
  const uint16_t port = settings(json::object());
  uint64_t win = 0;
  {
    e2e::CoreRun core(dir_.path(), port, scenario("delta_laps.jsonl"));
    ASSERT_TRUE(core.wait_listening());
    auto run = start_overlay("delta", {}, "Ombrik Delta", &win);
    ASSERT_NE(win, 0u);
    auto page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/delta.html");
    ASSERT_TRUE(page);
    // The out lap, a clean lap whose time comes 3 s late, then the sim's delta to it.
    EXPECT_TRUE(page->wait_eval(kDeltaDrawn, std::string("\u22120.25 vs my best"), std::chrono::seconds(90)))
        << page->eval(kDeltaDrawn).value_or(json()).dump();
    EXPECT_TRUE(page->wait_eval(kStoredLaps, std::string("t1|gt3")));
    EXPECT_TRUE(run->wait_log("relative_view", {{"notice", "delta: best \u22120.25 speed 0 km/h ref=1:30.500 src=best_lap_s"}}));
  }
  // Started again with no session at all: the lap it recorded is still stored.
  auto again = start_overlay("delta", {}, "Ombrik Delta", &win);
  ASSERT_NE(win, 0u);
  auto page = e2e::CdpPage::connect(again->devtools_port(), "ombrik://localhost/delta.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->eval(kStoredLaps), json("t1|gt3"));
}

TEST_F(LapInstrumentsE2E, TheDeltaFallsBackToTheSessionBestInARaceWithoutABestLapAndSaysSo) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
  const uint16_t port = settings(json::object());
  e2e::CoreRun core(dir_.path(), port, scenario("delta_race.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  uint64_t win = 0;
  auto run = start_overlay("delta", {}, "Ombrik Delta", &win);
  ASSERT_NE(win, 0u);
  auto page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/delta.html");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->wait_eval(kDeltaDrawn, std::string("+0.45 vs session best (no reference lap)")))
      << page->eval(kDeltaDrawn).value_or(json()).dump();
  EXPECT_TRUE(e2e::wait_for([&] {
    return has_note(run->log(), "delta_auto_ref=on |session=Race |reason=no_reference_lap_using_session_best");
  }, std::chrono::seconds(20)));
}

TEST_F(LapInstrumentsE2E, TheBattleCardShowsTheScriptedCarsAndNeverInThePitsTheGarageOrAReplay) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
  // Classes shown off, same class: the car a lap down and the other class are left out.
  const uint16_t port = settings({{"battle", {{"features", {{"show_classes", false}}}}}});
  e2e::CoreRun core(dir_.path(), port, scenario("battle_race.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  uint64_t win = 0;
  auto run = start_overlay("battle", {}, "Ombrik Battle Card", &win);
  ASSERT_NE(win, 0u);
  const auto seconds = std::chrono::seconds(60);
  EXPECT_TRUE(run->wait_log("relative_view", {{"notice", "battle: ahead 2.90 - |skipped=4:1:-1.00:lapped"}}, seconds));
  EXPECT_TRUE(run->wait_log("relative_view",
                            {{"notice", "battle: ahead 2.90 -, behind 2.80 closing |skipped=4:1:-1.00:lapped"}}, seconds));
  EXPECT_TRUE(run->wait_log("relative_view", {{"notice", "battle: hidden (you are in the pits)"}}, seconds));
  EXPECT_TRUE(run->wait_log(
      "relative_view", {{"notice", "hidden: you are in the garage and Show in the garage is off"}}, seconds));
  EXPECT_TRUE(run->wait_log("relative_view", {{"notice", "battle: hidden (a replay is playing)"}}, seconds));
}

TEST(BattleBrowserSource, DrawsTheScriptedCardWithoutABridge) {
  // No window: a plain browser loads the page from the core's port, as OBS does.
  testutil::TempDir dir;
  e2e::CoreRun core(dir.path(), 0, scenario("battle_race.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  const std::string url = "http://127.0.0.1:" + std::to_string(core.port()) + "/battle.html";
  e2e::ChromiumRun browser(dir.path() / "chromium", url);
  ASSERT_TRUE(browser.started());
  auto page = e2e::CdpPage::connect(browser.devtools_port(), url, std::chrono::seconds(60));
  ASSERT_TRUE(page);
  const char* ahead = "(function () { var n = document.querySelector('#panel .bt-card:not(.bt-out) .bt-ahead .bt-gap-num');"
                      " return n ? n.textContent : ''; })()";
  EXPECT_TRUE(page->wait_eval(ahead, std::string("2.90"), std::chrono::seconds(60))) << page->eval(ahead).value_or(json()).dump();
}

}  // namespace
