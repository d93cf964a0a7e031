// Track Status and Who's Talking end to end: their overlay windows drawing the stand-in
// core's scripted sessions (the wetness going 2, 3, 2 with the rain starting and the
// field slower than its dry pace; the radio with the pace car, a spotter, the driver
// himself and a replay jump back), their report lines, and what the panels show.
#include <gtest/gtest.h>

#include "core_run.h"
#include "overlay_fixture.h"
#include "page_test.h"
#include "test_util.h"

using nlohmann::json;

namespace {

std::filesystem::path scenario(const std::string& name) { return e2e::source_dir() / "tests/e2e/scenarios" / name; }

// The Track Status panel as drawn: the word, the trend, the pills and the chips; empty while hidden.
constexpr const char* kTrackDrawn = R"JS((function () {
  var wrap = document.getElementById('wrap');
  var word = document.querySelector('#panel .ts-word');
  if (!word || wrap.style.display === 'none') return '';
  var all = function (s) { return Array.from(document.querySelectorAll(s)).map(function (n) { return n.textContent; }).join(','); };
  return [word.textContent, all('#panel .ts-trend-text'), all('#panel .ts-pill'), all('#panel .ts-chip')].join(' | ');
})())JS";

// Who's Talking as drawn: the talking row, the channel, and the last-spoke rows.
constexpr const char* kRadioDrawn = R"JS((function () {
  var wrap = document.getElementById('wrap');
  var row = document.querySelector('#panel .rd-talking');
  if (!row || wrap.style.display === 'none') return '';
  var all = function (s) { return Array.from(document.querySelectorAll(s)).map(function (n) { return n.textContent; }).join(','); };
  return [all('#panel .rd-talking .rd-badge'), all('#panel .rd-talking .rd-name'), all('#panel .rd-channel .rd-pill-value'),
          all('#panel .rd-last .rd-badge'), all('#panel .rd-last .rd-name')].join(' | ');
})())JS";

class TrackRadioE2E : public e2e::OverlayWindowTest {};

TEST_F(TrackRadioE2E, TrackStatusShowsTheScriptedWetnessTrendRainAndSlowerSectors) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
  const uint16_t port = settings_with_core();
  e2e::CoreRun core(dir_.path(), port, scenario("trackstatus_race.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  uint64_t win = 0;
  auto run = start_overlay("trackstatus", {}, "Ombrik Track Status", &win);
  ASSERT_NE(win, 0u);
  auto page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/trackstatus.html");
  ASSERT_TRUE(page);
  // Wetter once the 3 has held for 20 s of the session, then drying after the step back to 2.
  EXPECT_TRUE(run->wait_log("relative_view", {{"notice", "trackstatus: wetness 3 wetter"}}));
  EXPECT_TRUE(page->wait_eval(kTrackDrawn, std::string("Mostly dry | Drying | RAIN1% | S1Slower,S2Slower")))
      << page->eval(kTrackDrawn).value_or(json()).dump();
  EXPECT_TRUE(run->wait_log("relative_view", {{"notice", "trackstatus: wetness 2 drying"}}));
}

TEST_F(TrackRadioE2E, WhosTalkingShowsTheScriptedTalkerAndWhoSpokeSinceTheReplayJump) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
  const uint16_t port = settings_with_core();
  e2e::CoreRun core(dir_.path(), port, scenario("radio_race.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  uint64_t win = 0;
  auto run = start_overlay("radio", {}, "Ombrik Who's Talking", &win);
  ASSERT_NE(win, 0u);
  auto page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/radio.html");
  ASSERT_TRUE(page);
  EXPECT_TRUE(run->wait_log("relative_view", {{"notice", "radio: talking"}}));
  // The list before the jump back (car #44, the spotter) is gone; Race Control spoke since.
  EXPECT_TRUE(page->wait_eval(kRadioDrawn, std::string("#44 | Ann Lee | All drivers | RC | Race Control")))
      << page->eval(kRadioDrawn).value_or(json()).dump();
}

}  // namespace
