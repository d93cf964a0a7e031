// The Delta and the Battle Card end to end: their overlay windows drawing the stand-in
// core's scripted sessions, the Delta's recorded laps still stored after its process is
// started again, its reference key pressed through the shell, their log lines, and the
// Battle Card as an OBS browser source in headless Chromium.
#include <gtest/gtest.h>

#include <string>

#include "chromium_run.h"
#include "core_run.h"
#include "overlay_fixture.h"
#include "page_test.h"
#include "shell_run.h"
#include "test_util.h"

// Last: the key names only.
#include <X11/keysym.h>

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

// Every reference toast the Delta draws, as its texts and the page's clock when it came,
// kept by a watch on the page: a toast shown between two looks of the test is not missed.
constexpr const char* kWatchToasts = R"JS((function () {
  window.__toasts = [];
  window.__toastAt = [];
  var last = '';
  new MutationObserver(function () {
    var t = document.querySelector('#panel .dl-toast-on');
    var text = t ? Array.prototype.map.call(t.children, function (s) { return s.textContent; }).join(' ') : '';
    if (text && text !== last) {
      window.__toasts.push(text);
      window.__toastAt.push(Date.now());
    }
    last = text;
  }).observe(document.body, { childList: true, subtree: true, characterData: true });
  return true;
})())JS";

// Whether a line of event `ev` in the log has its field `key` beginning with `text`.
bool has_line(const std::vector<json>& log, const std::string& ev, const std::string& key, const std::string& text) {
  for (const json& l : log) {
    if (l.value("ev", "") == ev && l.value(key, "").rfind(text, 0) == 0) return true;
  }
  return false;
}

class LapInstrumentsE2E : public e2e::OverlayWindowTest {
 protected:
  // The Delta's overlay with its window on screen and its page reached; no page when
  // either failed.
  struct Delta {
    std::unique_ptr<e2e::OverlayRun> run;
    std::unique_ptr<e2e::CdpPage> page;
  };
  Delta start_delta() {
    uint64_t win = 0;
    Delta d;
    d.run = start_overlay("delta", {}, "Ombrik Delta", &win);
    if (win != 0) d.page = e2e::CdpPage::connect(d.run->devtools_port(), "ombrik://localhost/delta.html");
    return d;
  }
};

// The Delta on delta_race: the sim keeps no best lap of the driver's, so it falls back.
constexpr const char* kRaceDrawn = "+0.45 vs session best (no reference lap)";

TEST_F(LapInstrumentsE2E, TheDeltaDrawsTheScriptedDeltaAndKeepsItsLapsOverARestart) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
  const uint16_t port = settings_with_core();
  {
    e2e::CoreRun core(dir_.path(), port, scenario("delta_laps.jsonl"));
    ASSERT_TRUE(core.wait_listening());
    auto [run, page] = start_delta();
    ASSERT_TRUE(page);
    // The out lap, a clean lap whose time comes 3 s late, then the sim's delta to it.
    EXPECT_TRUE(page->wait_eval(kDeltaDrawn, std::string("\u22120.25 vs my best")))
        << page->eval(kDeltaDrawn).value_or(json()).dump();
    EXPECT_TRUE(page->wait_eval(kStoredLaps, std::string("t1|gt3")));
    EXPECT_TRUE(run->wait_log("relative_view", {{"notice", "delta: best \u22120.25 speed 0 km/h ref=1:30.500 src=best_lap_s"}}));
  }
  // Started again with no session at all: the lap it recorded is still stored.
  auto [again, page] = start_delta();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->eval(kStoredLaps), json("t1|gt3"));
}

TEST_F(LapInstrumentsE2E, TheDeltaFallsBackToTheSessionBestInARaceWithoutABestLapAndSaysSo) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
  const uint16_t port = settings_with_core();
  e2e::CoreRun core(dir_.path(), port, scenario("delta_race.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  auto [run, page] = start_delta();
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->wait_eval(kDeltaDrawn, std::string(kRaceDrawn))) << page->eval(kDeltaDrawn).value_or(json()).dump();
  EXPECT_TRUE(e2e::wait_for([&] {
    return has_line(run->log(), "note", "note",
                    "delta_auto_ref=on |session=Race |reason=no_reference_lap_using_session_best");
  }));
}

TEST_F(LapInstrumentsE2E, TheReferenceKeyPressedThroughTheShellMovesTheDeltaOnWithItsToast) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
  const json shell = {{"relative_enabled", false}, {"standings_enabled", false}, {"fuel_enabled", false},
                      {"flag_enabled", false},     {"trackmap_enabled", false},  {"panel_at_start", false},
                      {"hotkey_delta_cycle", "Ctrl+Shift+D"}};
  const uint16_t port = settings_with_core({{"shell", shell}, {"theme", {{"language", "en"}, {"setup_v1_done", true}}}});
  e2e::CoreRun core(dir_.path(), port, scenario("delta_race.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  // The Delta runs in a process of its own here, for its page's DevTools port; it reads
  // the section the shell's key writes in the same folder.
  auto [run, page] = start_delta();
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->wait_eval(kDeltaDrawn, std::string(kRaceDrawn))) << page->eval(kDeltaDrawn).value_or(json()).dump();
  ASSERT_EQ(page->eval(kWatchToasts), json(true));

  e2e::ShellRun app(*x_, dir_.path(), {"--no-core"});
  ASSERT_TRUE(app.started());
  auto home = e2e::CdpPage::connect(app.devtools_port(), "ombrik://localhost/index.html");
  ASSERT_TRUE(home);
  ASSERT_TRUE(
      e2e::wait_for([&] { return e2e::shell_hotkeys(*home)["delta_cycle"] == "on"; }));

  // Each press moves the reference one on: My optimal (not valid, so dashes), then the
  // session best (the sim's valid delta, now as the chosen reference), each with its toast
  // and the report's notice.
  struct Press {
    const char* drawn;
    const char* toasts;
    const char* notice;
  };
  const Press presses[] = {
      {"-.-- vs my optimal", "Ref MY OPTIMAL Ctrl+Shift+D", "delta: optimal not valid"},
      {"+0.45 vs sess best", "Ref MY OPTIMAL Ctrl+Shift+D|Ref SESSION BEST Ctrl+Shift+D", "delta: session_best +0.45"}};
  for (size_t i = 0; i < std::size(presses); ++i) {
    SCOPED_TRACE(presses[i].drawn);
    const auto pressed_at = page->eval("Date.now()");
    probe_->key_chord({XK_Control_L, XK_Shift_L, XK_d});
    EXPECT_TRUE(page->wait_eval(kDeltaDrawn, std::string(presses[i].drawn)))
        << page->eval(kDeltaDrawn).value_or(json()).dump();
    EXPECT_TRUE(page->wait_eval("window.__toasts.join('|')", std::string(presses[i].toasts)))
        << page->eval("window.__toasts.join('|')").value_or(json()).dump();
    EXPECT_TRUE(e2e::wait_for([&] { return has_line(run->log(), "relative_view", "notice", presses[i].notice); }));
    // How long the toast took to come (the page's clock), for the record.
    const auto came = page->eval("window.__toastAt[" + std::to_string(i) + "]");
    if (pressed_at && pressed_at->is_number() && came && came->is_number()) {
      RecordProperty("toast_ms_" + std::to_string(i + 1),
                     std::to_string(came->get<int64_t>() - pressed_at->get<int64_t>()));
    }
  }
}

TEST_F(LapInstrumentsE2E, TheBattleCardShowsTheScriptedCarsAndNeverInThePitsTheGarageOrAReplay) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
  // Classes shown off, same class: the car a lap down and the other class are left out.
  const uint16_t port = settings_with_core({{"battle", {{"features", {{"show_classes", false}}}}}});
  e2e::CoreRun core(dir_.path(), port, scenario("battle_race.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  uint64_t win = 0;
  auto run = start_overlay("battle", {}, "Ombrik Battle Card", &win);
  ASSERT_NE(win, 0u);
  EXPECT_TRUE(run->wait_log("relative_view", {{"notice", "battle: ahead 2.90 - |skipped=4:1:-1.00:lapped"}}));
  EXPECT_TRUE(run->wait_log("relative_view",
                            {{"notice", "battle: ahead 2.90 -, behind 2.80 closing |skipped=4:1:-1.00:lapped"}}));
  EXPECT_TRUE(run->wait_log("relative_view", {{"notice", "battle: hidden (you are in the pits)"}}));
  EXPECT_TRUE(run->wait_log(
      "relative_view", {{"notice", "hidden: you are in the garage and Show in the garage is off"}}));
  EXPECT_TRUE(run->wait_log("relative_view", {{"notice", "battle: hidden (a replay is playing)"}}));
}

TEST(BattleBrowserSource, DrawsTheScriptedCardWithoutABridge) {
  // No window: a plain browser loads the page from the core's port, as OBS does.
  testutil::TempDir dir;
  e2e::CoreRun core(dir.path(), 0, scenario("battle_race.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  const std::string url = "http://127.0.0.1:" + std::to_string(core.port()) + "/battle.html";
  e2e::ChromiumRun browser(dir.path() / "chromium", url);
  ASSERT_TRUE(browser.started());
  auto page = e2e::CdpPage::connect(browser.devtools_port(), url);
  ASSERT_TRUE(page);
  const char* ahead = "(function () { var n = document.querySelector('#panel .bt-card:not(.bt-out) .bt-ahead .bt-gap-num');"
                      " return n ? n.textContent : ''; })()";
  EXPECT_TRUE(page->wait_eval(ahead, std::string("2.90"))) << page->eval(ahead).value_or(json()).dump();
}

}  // namespace
