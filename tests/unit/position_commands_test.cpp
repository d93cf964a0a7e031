// The shell's side of overlay places: moving, resetting, and collecting dropped places.

#include "panel/position_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "panel/edit_mode.h"
#include "settings/section_store.h"
#include "supervisor/overlay_names.h"
#include "supervisor/run_files.h"
#include "supervisor_fixture.h"
#include "webview/commands.h"

using nlohmann::json;
using namespace testutil;

namespace {

const PositionEnv kEnv{[] {
                         return MonitorList{{0, 0, 1920, 1080, true}};
                       },
                       [] {
                         return MonitorList{{0, 0, 1920, 1040, true}};
                       }};

json stored_shell(const std::filesystem::path& app) {
  return json::parse(read_file(app / "settings" / "settings.json"))["shell"];
}

void drop_file(const std::filesystem::path& app, const std::string& name, const std::string& text) {
  write_file(app / "run" / ("pos-" + name + ".json"), text);
}

TEST(PositionCommands, MoveStoresTheCorrectedPlaceAndTellsTheOverlay) {
  SupervisorFixture f;
  f.add_child("flag");
  EXPECT_EQ(move_overlay(*f.sh, "nosuch", 1, 2, kEnv), (json{{"ok", false}, {"error", "unknown overlay"}}));
  EXPECT_FALSE(std::filesystem::exists(f.app() / "settings" / "settings.json"));

  // Not running: stored all the same, `live` false.
  EXPECT_EQ(move_overlay(*f.sh, "flag", 100, 200, kEnv), (json{{"ok", true}, {"live", false}, {"x", 100}, {"y", 200}}));
  json shell = stored_shell(f.app());
  EXPECT_EQ(shell["flag_x"], 100);
  EXPECT_EQ(shell["flag_y"], 200);
  EXPECT_EQ(shell["flag_placed"], true);
  EXPECT_EQ(copy_settings(*f.sh).flag_x, 100);

  // Running: the line reaches it; a place far off the monitor is pulled back on.
  f.plan("flag", {{"exit", 0}, {"after_ms", 60000}});
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "flag", true, f.env));
  const json far = move_overlay(*f.sh, "flag", 25000, 300, kEnv);
  EXPECT_EQ(far["live"], true);
  EXPECT_LT(far["x"].get<int>(), 1920);
  EXPECT_EQ(stored_shell(f.app())["flag_x"], far["x"]);
  ASSERT_TRUE(wait_until([&] { return f.lines("flag").size() == 1; }));
  EXPECT_EQ(f.lines("flag")[0], "move " + far["x"].dump() + " 300");
}

TEST(PositionCommands, ResetGoesFortyPixelsIntoThePrimaryWorkArea) {
  SupervisorFixture f;
  const json answer = reset_overlay_position(*f.sh, "relative", kEnv);
  EXPECT_EQ(answer, (json{{"ok", true}, {"live", false}, {"x", 40}, {"y", 40}}));
  EXPECT_EQ(stored_shell(f.app())["relative_x"], 40);
  EXPECT_EQ(f.events("position_reset").size(), 1u);

  // A window wider than the room left is pulled to the left.
  const PositionEnv narrow{kEnv.full_rects, [] { return MonitorList{{100, 0, 900, 1040, false}}; }};
  EXPECT_EQ(reset_overlay_position(*f.sh, "relative", narrow)["x"], 120);  // 900 - 780
}

TEST(PositionCommands, DroppedPlacesAreStoredOnceAndBadFilesAreDropped) {
  SupervisorFixture f;
  drop_file(f.app(), "flag", R"({"x":300})");                                        // no y: nothing stored
  drop_file(f.app(), "fuel", "\xEF\xBB\xBF{\"x\":500,\"y\":600,\"w\":0,\"h\":50}");  // size not real
  drop_file(f.app(), "delta", "not json");
  // Looked at once the files are past the time their writers may still be at them.
  const RunListing later(f.app() / "run", std::chrono::system_clock::now() + kRunFileGrace);
  collect_dropped_positions(*f.sh, kEnv, later);

  for (const char* n : {"flag", "fuel", "delta"})
    EXPECT_FALSE(std::filesystem::exists(f.app() / "run" / (std::string("pos-") + n + ".json"))) << n;
  const json shell = stored_shell(f.app());
  EXPECT_EQ(shell["fuel_x"], 500);
  EXPECT_EQ(shell["fuel_y"], 600);
  EXPECT_NE(shell["flag_x"], 300);
  const auto saved = f.events("position_saved");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["name"], "fuel");
  EXPECT_EQ(saved[0]["real_size"], false);
  EXPECT_EQ(saved[0]["real_w"], shell["fuel_w"]);
  ASSERT_EQ(f.events("run_file_dropped").size(), 1u);
  EXPECT_EQ(f.events("run_file_dropped")[0]["file"], "pos-delta.json");

  // Nothing left: a second collection changes nothing.
  collect_dropped_positions(*f.sh, kEnv, later);
  EXPECT_EQ(f.events("position_saved").size(), 1u);
}

// A place is logged as it was read or asked; only the stored place is limited. A
// non-negative integer comes out of the JSON reader unsigned, which must not be what
// limits it.
TEST(PositionCommands, PlacesAreLoggedAsReadAndLimitedOnlyWhereStored) {
  constexpr int64_t kTop = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* x;      // as written in the file or the page's arguments
    int64_t read;       // dropped_x / asked_x
    bool page_accepts;  // the bridge refuses integers beyond 64 bits signed
  };
  const Case cases[] = {
      {"25000", 25000, true},
      {"-25000", -25000, true},
      {"9223372036854775808", kTop, false},   // 2^63
      {"18446744073709551615", kTop, false},  // 2^64 - 1
  };
  // The monitor ends at 1920 and the dropped Wind is 400 px wide: what stays on it.
  const auto kept_on_monitor = [](int64_t x) { return x < 0 ? 0 : 1920 - 400; };
  for (const Case& c : cases) {
    SupervisorFixture f;
    drop_file(f.app(), "wind", std::string(R"({"x":)") + c.x + R"(,"y":40,"w":400,"h":100})");
    collect_dropped_positions(*f.sh, kEnv);
    const auto saved = f.events("position_saved");
    ASSERT_EQ(saved.size(), 1u) << c.x;
    EXPECT_EQ(saved[0]["dropped_x"].get<int64_t>(), c.read) << c.x;
    EXPECT_EQ(saved[0]["x"].get<int64_t>(), kept_on_monitor(c.read)) << c.x;
    EXPECT_EQ(stored_shell(f.app())["wind_x"].get<int64_t>(), kept_on_monitor(c.read)) << c.x;

    // The page's command, through the shell's table and its argument checks. No
    // monitor is known here, so the stored place is the asked one limited to +-20000.
    webview::CommandTable table;
    add_position_commands(table, f.sh);
    const auto answer =
        webview::dispatch_command(table, "overlay_move", std::string(R"({"name":"wind","x":)") + c.x + R"(,"y":40})");
    ASSERT_EQ(answer.ok(), c.page_accepts) << c.x;
    if (!c.page_accepts) {
      EXPECT_NE(answer.error().find("invalid args `x` for command `overlay_move`"), std::string::npos) << answer.error();
      continue;
    }
    const auto set = f.events("position_set");
    ASSERT_EQ(set.size(), 1u) << c.x;
    EXPECT_EQ(set[0]["asked_x"].get<int64_t>(), c.read) << c.x;
    const int64_t limited = std::clamp<int64_t>(c.read, -20000, 20000);
    EXPECT_EQ(set[0]["x"].get<int64_t>(), limited) << c.x;
    EXPECT_EQ(stored_shell(f.app())["wind_x"].get<int64_t>(), limited) << c.x;
  }
}

TEST(PositionCommands, GroupMoveShiftsEveryBlockByTheLargestPercentThatFits) {
  struct Case {
    int32_t c_x;
    bool resize;
    std::vector<int32_t> want_x;  // a, b, c
  };
  const Case cases[] = {
      {1500, false, {200, 500, 1600}},  // the whole 100 px
      {1590, false, {190, 490, 1680}},  // c would stick out by 10 px: 90 %
      {1500, true, {200, 400, 1500}},   // a resize from a left corner moves only itself
  };
  for (const Case& c : cases) {
    ShellSettings s = settings_default();
    s.overlay_places["datablocks_a"] = {100, 100};
    s.overlay_places["datablocks_b"] = {400, 100};
    s.overlay_places["datablocks_c"] = {c.c_x, 100};
    SupervisorFixture f(s);
    set_datablock_instances({{"datablocks_a", true}, {"datablocks_b", true}, {"datablocks_c", true}});
    set_datablocks_group_move(*f.sh, true);
    drop_file(f.app(), "datablocks_a", json{{"x", 200}, {"y", 100}, {"resize", c.resize}}.dump());
    collect_dropped_positions(*f.sh, kEnv);
    set_datablocks_group_move(*f.sh, false);

    const ShellSettings now = copy_settings(*f.sh);
    std::vector<int32_t> got;
    for (const char* n : {"datablocks_a", "datablocks_b", "datablocks_c"}) got.push_back(now.overlay_places.at(n).x);
    EXPECT_EQ(got, c.want_x) << c.c_x << " resize " << c.resize;
    EXPECT_EQ(f.events("datablocks_group_move").size(), c.resize ? 0u : 1u);
  }
  set_datablock_instances({});
}

TEST(PositionCommands, GroupOffsetShrinksToZeroWhenNothingFits) {
  const MonitorList one = {{0, 0, 1000, 1000, true}};
  EXPECT_EQ(group_move_offset({{0, 0, 100, 100}}, 50, -30, {}), (GroupOffset{50, -30}));
  EXPECT_EQ(group_move_offset({{890, 0, 100, 100}}, 15, 3, one), (GroupOffset{10, 2}));  // 69 %: 10.35 -> 10, 2.07 -> 2
  EXPECT_EQ(group_move_offset({{-5, 0, 100, 100}}, -100, 0, one), (GroupOffset{0, 0}));  // never back on
}

}  // namespace
