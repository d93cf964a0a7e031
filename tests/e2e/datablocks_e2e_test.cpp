// Data blocks in real windows, reading a scripted race from the stand-in core: each
// window shows the block its name gives, in the units the sim reports, and reports it;
// and in a whole shell, a fresh install's Race preset opening ten windows, one block's
// eye closing only its own, and one block's settings opening the Data Blocks page on it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core_run.h"
#include "desktop_test.h"
#include "overlay_fixture.h"
#include "shell_run.h"
#include "test_util.h"
#include "x_session.h"

using nlohmann::json;

namespace {

constexpr const char* kTitle = "Ombrik Data Block";
constexpr int kPlayer = 11;

// 60 cars; the driver is 12th with 40 L of fuel in a sim that shows gallons.
json race_frame(double t) {
  json cars = json::array();
  for (int idx = 0; idx < 60; ++idx) {
    cars.push_back({{"idx", idx},
                    {"class_id", 4},
                    {"position", idx + 1},
                    {"live_position", idx + 1},
                    {"class_position", idx + 1},
                    {"lap", 12},
                    {"pit_status", "track"},
                    {"number", std::to_string(100 + idx)},
                    {"name", "Driver " + std::to_string(idx)}});
  }
  return {{"type", "frame"},
          {"delay_ms", 200},
          {"repeat", 150},
          {"t", t},
          {"player_idx", kPlayer},
          {"player_mode", "in_car"},
          {"session", {{"session_type", "Race"}, {"session_id", 5}, {"session_num", 1}, {"state", "racing"}}},
          {"fuel", {{"level_l", 40.0}, {"laps_remaining", 12.5}, {"display_units", "imperial"}}},
          {"cars", cars}};
}

// The block as drawn: value, unit, "of" text and second value, joined by "|".
constexpr const char* kDrawn = R"JS((function () {
  var q = function (c) { var n = document.querySelector('#panel .' + c); return n ? n.textContent : '?'; };
  return [q('db-text'), q('db-unit'), q('db-of'), q('db-second')].join('|');
})())JS";

class DataBlocksE2E : public e2e::OverlayWindowTest {
 protected:
  std::filesystem::path write_race() {
    const json blocks = json::array({{{"id", "b1"}, {"field", "position"}},
                                     {{"id", "b2"}, {"field", "fuel_level"}, {"field2", "fuel_laps"}}});
    testutil::write_file(dir_.path() / "settings/settings.json", json{{"datablocks", {{"blocks", blocks}}}}.dump());
    const auto script = dir_.path() / "race.jsonl";
    std::ofstream out(script);
    out << race_frame(600.0).dump() << "\n";
    return script;
  }
};

TEST_F(DataBlocksE2E, EachWindowDrawsItsOwnBlockOfTheScriptedRace) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  e2e::CoreRun core(dir_.path(), 0, write_race());
  ASSERT_TRUE(core.wait_listening());

  uint64_t fuel_win = 0;
  auto fuel = start_overlay("datablocks_b2", {}, kTitle, &fuel_win);
  ASSERT_NE(fuel_win, 0u);
  auto fuel_page = e2e::CdpPage::connect(fuel->devtools_port(), "ombrik://localhost/datablocks.html");
  ASSERT_TRUE(fuel_page);
  // 40 L in gallons, with the laps of fuel after it.
  EXPECT_TRUE(fuel_page->wait_eval(kDrawn, std::string("10.6|gal||12.5 laps"))) << fuel_page->eval(kDrawn).value_or(json()).dump();
  EXPECT_TRUE(fuel->wait_log("relative_view", {{"rows", 1}, {"cars", 0}, {"notice", "datablocks: fuel_level"}}));

  uint64_t pos_win = 0;
  auto pos = start_overlay("datablocks_b1", {}, kTitle, &pos_win);
  ASSERT_NE(pos_win, 0u);
  auto pos_page = e2e::CdpPage::connect(pos->devtools_port(), "ombrik://localhost/datablocks.html");
  ASSERT_TRUE(pos_page);
  EXPECT_TRUE(pos_page->wait_eval(kDrawn, std::string("P12||/ 60|"))) << pos_page->eval(kDrawn).value_or(json()).dump();

  // Each window is fitted to its block: 150 x 58 with 4 px in and 12 px around.
  const auto rect = probe_->rect(pos_win);
  ASSERT_TRUE(rect);
  EXPECT_TRUE(e2e::wait_for([&] {
    const auto r = probe_->rect(pos_win);
    return r && r->w == 170 && r->h == 78;
  })) << probe_->rect(pos_win)->w << "x" << probe_->rect(pos_win)->h;
}

}  // namespace

namespace {

// A whole shell: a fresh install with Data Blocks switched on.
class DataBlocksShellE2E : public e2e::DesktopTest {
 protected:
  std::vector<json> overlay_events(const std::string& name, const std::string& ev) const {
    std::vector<json> out;
    std::istringstream lines(testutil::read_file(app() / ("logs/overlay-" + name + ".log")));
    for (std::string line; std::getline(lines, line);) {
      json j = json::parse(line, nullptr, false);
      if (j.is_object() && j.value("ev", "") == ev) out.push_back(std::move(j));
    }
    return out;
  }

  bool running(const json& state, const std::string& name) {
    for (const json& r : state.value("overlays", json::array())) {
      if (r.value("name", "") == name) return r.value("state", "") == "running";
    }
    return false;
  }
};

TEST_F(DataBlocksShellE2E, TheRacePresetsTenBlocksOpenAndOneEyeClosesOnlyItsWindow) {
  write_settings({{"datablocks_enabled", true}});
  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  ASSERT_TRUE(shell.started());
  for (int n = 1; n <= 10; ++n) {
    const std::string name = "datablocks_b" + std::to_string(n);
    ASSERT_TRUE(e2e::wait_for([&] { return !overlay_events(name, "overlay_ready").empty(); }))
        << name;
  }
  // The first block at its first spot.
  const auto first = overlay_events("datablocks_b1", "position_restore");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front().value("x", -1), 700);
  EXPECT_EQ(first.front().value("y", -1), 70);

  auto page = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
  ASSERT_TRUE(page);
  // Block b3's eye: its window goes, the others stay.
  EXPECT_TRUE(invoke(*page, "panel_set", {{"name", "datablocks_b3"}, {"on", false}}));
  ASSERT_TRUE(e2e::wait_for([&] { return !overlay_events("datablocks_b3", "overlay_quit").empty(); }));
  const auto state = invoke(*page, "get_state");
  ASSERT_TRUE(state);
  const json st = state->is_string() ? json::parse(state->get<std::string>()) : *state;
  for (int n = 1; n <= 10; ++n) {
    const std::string name = "datablocks_b" + std::to_string(n);
    if (n != 3) EXPECT_TRUE(running(st, name)) << name;
  }
  EXPECT_TRUE(overlay_events("datablocks_b2", "overlay_quit").empty());
  const json doc = json::parse(testutil::read_file(app() / "settings/settings.json"));
  EXPECT_EQ(doc["datablocks"]["blocks"][2]["shown"], false);
  EXPECT_EQ(doc["datablocks"]["blocks"][1].value("shown", true), true);
}

TEST_F(DataBlocksShellE2E, OpeningOneBlocksSettingsSelectsThatBlockOnTheDataBlocksPage) {
  write_settings({{"datablocks_enabled", false}});
  json doc = json::parse(testutil::read_file(app() / "settings/settings.json"));
  doc["theme"] = {{"setup_v1_done", true}};
  doc["datablocks"] = {{"blocks", json::array({{{"id", "b1"}, {"field", "lap"}},
                                               {{"id", "b2"}, {"field", "flag"}},
                                               {{"id", "b4"}, {"field", "fuel_level"}, {"label_text", "Tank"}}})}};
  testutil::write_file(app() / "settings/settings.json", doc.dump());

  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  ASSERT_TRUE(shell.started());
  auto page = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
  ASSERT_TRUE(page);
  // As the panel's gear of block b4 asks; the control window leaves the page.
  ASSERT_TRUE(page->eval("window.OmbrikBridge.invoke('open_settings_page', { name: 'datablocks_b4' }), true"));
  EXPECT_TRUE(page->wait_eval("!!(window.DataBlocksSettings && document.querySelector('#db-block-b4.selected'))", true));
  EXPECT_EQ(page->eval("/\\/datablocks_settings\\.html$/.test(location.href)"), true);
  EXPECT_EQ(page->eval("document.querySelector('#db-col-selected h3').textContent"), "Selected block \u00b7 Tank");
  // The pick was taken once.
  EXPECT_EQ(invoke(*page, "datablocks_pick_take"), "");
  // Asked again while the page is open (another block's gear): the page, which asks on no
  // timer, takes the pick at the shell's signal.
  ASSERT_TRUE(page->eval("window.OmbrikBridge.invoke('open_settings_page', { name: 'datablocks_b2' }), true"));
  EXPECT_TRUE(page->wait_eval("!!document.querySelector('#db-block-b2.selected')", true));
}

TEST_F(DataBlocksShellE2E, ALegacyBlockFarOffScreenOpensOnTheMonitorAndThatPlaceIsSaved) {
  // No monitor is known when the settings are converted at start: the overlay's own start
  // puts the converted block on a monitor and saves that place.
  write_settings({{"datablocks_enabled", true}});
  json doc = json::parse(testutil::read_file(app() / "settings/settings.json"));
  doc["datablocks"] = {{"instances", json::array({{{"id", "i1"},
                                                   {"name", "Old"},
                                                   {"blocks", json::array({{{"id", "x"},
                                                                            {"field", "lap"},
                                                                            {"x", -5000},
                                                                            {"y", -5000}}})}}})}};
  testutil::write_file(app() / "settings/settings.json", doc.dump());

  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  ASSERT_TRUE(shell.started());
  const auto migrated = shell.wait_event("datablocks_migrated");
  ASSERT_TRUE(migrated);
  EXPECT_EQ((*migrated)["blocks"], 1);
  EXPECT_EQ((*migrated)["moved_on_screen"], 0);
  ASSERT_TRUE(e2e::wait_for([&] { return !overlay_events("datablocks_b1", "position_clamped").empty(); }));
  const json clamped = overlay_events("datablocks_b1", "position_clamped").front();
  EXPECT_EQ(clamped["from_x"], -5000);
  EXPECT_EQ(clamped["written"], true);
  const int x = clamped["x"].get<int>();
  const int y = clamped["y"].get<int>();
  EXPECT_GE(x, 0);
  EXPECT_GE(y, 0);
  // The shell takes the written place into the settings.
  EXPECT_TRUE(e2e::wait_for([&] {
    const json d = json::parse(testutil::read_file(app() / "settings/settings.json"), nullptr, false);
    const json places = d.is_object() ? d["shell"].value("overlay_places", json::object()) : json::object();
    return places.value("datablocks_b1", json()) == json::array({x, y});
  }));
}

}  // namespace
