// The Standings overlay in a real window, reading a scripted race from the stand-in
// core: the class blocks, their row order and the gap texts as drawn (read through the
// DevTools port), the scroll line of the overlay process moving the window round the
// driver's car, and the report line; and the same page as an OBS browser source in
// headless Chromium.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "chromium_run.h"
#include "core_run.h"
#include "overlay_fixture.h"
#include "test_util.h"
#include "x_session.h"

using nlohmann::json;

namespace {

constexpr const char* kTitle = "Ombrik Standings";
constexpr int kPlayer = 11;  // 12th of the 20 cars of the fastest class

// 60 cars in three classes of 20; places run class by class, and each class's gap to
// its leader grows by 1.5 s a place.
json race_frame(double t) {
  const struct {
    int id;
    const char* name;
    double ref;
  } classes[] = {{4, "GTP", 92.0}, {7, "LMP2", 97.0}, {9, "GT3", 104.0}};
  json cars = json::array();
  int idx = 0;
  for (const auto& c : classes) {
    for (int k = 1; k <= 20; ++k, ++idx) {
      cars.push_back({{"idx", idx},
                      {"class_id", c.id},
                      {"class_name", c.name},
                      {"class_position", k},
                      {"position", idx + 1},
                      {"live_position", idx + 1},
                      {"live_class_position", k},
                      {"live_gap_to_class_leader_s", (k - 1) * 1.5},
                      {"live_class_interval_s", k == 1 ? 0.0 : 1.5},
                      {"lap", 12},
                      {"completed_laps", 11},
                      {"lap_dist_pct", 0.95 - k * 0.04},
                      {"ref_lap_s", c.ref},
                      {"pit_status", "track"},
                      {"number", std::to_string(100 + idx)},
                      {"name", "Driver " + std::to_string(idx)}});
    }
  }
  return {{"type", "frame"},
          {"delay_ms", 200},
          {"t", t},
          {"player_idx", kPlayer},
          {"player_mode", "in_car"},
          {"session", {{"session_type", "Race"}, {"session_id", 5}, {"session_num", 1}, {"state", "racing"}, {"laps_total", 30}}},
          {"cars", cars}};
}

// What the page drew: "[class]" per header, "--" per divider, then each car row's place
// and gap to its class leader, "*" on the driver's row.
constexpr const char* kDrawn = R"JS((function () {
  var out = [];
  document.querySelectorAll('#panel .rv-classhdr, #panel .rv-sep, #panel .rv-row:not(.rv-sizer)').forEach(function (n) {
    if (n.classList.contains('rv-classhdr')) out.push('[' + n.querySelector('.rv-ch-title').textContent + ']');
    else if (n.classList.contains('rv-sep')) out.push('--');
    else out.push(n.querySelector('.rv-k-pos').textContent + (n.classList.contains('rv-me') ? '*' : '') + ' ' +
      n.querySelector('.rv-k-gap_leader').textContent);
  });
  return out.join(' | ');
})())JS";

// The driver's class window (leaders, a divider, three places each side) and the top
// three of the other classes.
constexpr const char* kFirst =
    "[GTP] | 1 Leader | 2 1.5 | 3 3.0 | -- | 9 12.0 | 10 13.5 | 11 15.0 | 12* 16.5 | 13 18.0 | 14 19.5 | 15 21.0 | "
    "[LMP2] | 1 Leader | 2 1.5 | 3 3.0 | [GT3] | 1 Leader | 2 1.5 | 3 3.0";

class StandingsE2E : public e2e::OverlayWindowTest {
 protected:
  // Half a minute of the same race: the page drops a frame older than 3 s.
  std::filesystem::path write_race() {
    testutil::write_file(dir_.path() / "settings/settings.json",
                         json{{"standings", {{"layout_v", 127}, {"features", {{"combine_pos_num", false}}}}}}.dump());
    const auto script = dir_.path() / "race.jsonl";
    std::ofstream out(script);
    for (int i = 0; i < 150; ++i) out << race_frame(600.0 + i * 0.2).dump() << "\n";
    return script;
  }
};

TEST_F(StandingsE2E, DrawsTheScriptedRaceInClassBlocksAndScrollsOnItsLine) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  e2e::CoreRun core(dir_.path(), 0, write_race());
  ASSERT_TRUE(core.wait_listening());
  uint64_t win = 0;
  auto run = start_overlay("standings", {}, kTitle, &win);
  ASSERT_NE(win, 0u);
  auto page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/standings.html");
  ASSERT_TRUE(page);

  const std::string first = kFirst;
  EXPECT_TRUE(page->wait_eval(kDrawn, first)) << page->eval(kDrawn).value_or(json()).dump();
  EXPECT_TRUE(run->wait_log("relative_view", {{"rows", 20}, {"cars", 16}, {"notice", "standings: 20 rows"}}))
      << [&] {
           std::string seen;
           for (const auto& l : run->log()) {
             if (l.value("ev", "") == "relative_view") seen += l.dump() + "\n";
           }
           return seen;
         }();

  // Two rows down: the leaders stay, the window moves on round the driver's place.
  ASSERT_TRUE(run->send("scroll down"));
  ASSERT_TRUE(run->send("scroll down"));
  const std::string scrolled =
      "[GTP] | 1 Leader | 2 1.5 | 3 3.0 | -- | 11 15.0 | 12* 16.5 | 13 18.0 | 14 19.5 | 15 21.0 | 16 22.5 | 17 24.0 | "
      "[LMP2] | 1 Leader | 2 1.5 | 3 3.0 | [GT3] | 1 Leader | 2 1.5 | 3 3.0";
  EXPECT_TRUE(page->wait_eval(kDrawn, scrolled)) << page->eval(kDrawn).value_or(json()).dump();
  ASSERT_TRUE(run->send("scroll reset"));
  EXPECT_TRUE(page->wait_eval(kDrawn, first)) << page->eval(kDrawn).value_or(json()).dump();
}

TEST_F(StandingsE2E, AsABrowserSourceItDrawsTheSameClassBlocks) {
  // No window: a plain browser loads the page from the core's port, as OBS does.
  e2e::CoreRun core(dir_.path(), 0, write_race());
  ASSERT_TRUE(core.wait_listening());
  const std::string url = "http://127.0.0.1:" + std::to_string(core.port()) + "/standings.html";
  e2e::ChromiumRun browser(dir_.path() / "chromium", url);
  ASSERT_TRUE(browser.started());
  auto page = e2e::CdpPage::connect(browser.devtools_port(), url);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->wait_eval(kDrawn, kFirst)) << page->eval(kDrawn).value_or(json()).dump();
  EXPECT_EQ(page->eval("document.documentElement.classList.contains('ombrik-obs')"), true);
}

}  // namespace
