// The tick's periodic duties: size results, test commands, the show request, the
// performance usage object and the data-block rows.

#include "supervisor/tick_duties.h"

#include <gtest/gtest.h>

#include "settings/section_store.h"
#include "shell/shell_tick.h"
#include "supervisor/overlay_names.h"
#include "supervisor/run_files.h"
#include "supervisor_fixture.h"
#include "platform/files.h"

#include <functional>

using nlohmann::json;
using namespace testutil;

namespace {

std::filesystem::path run_file(const SupervisorFixture& f, const std::string& name) { return f.app() / "run" / name; }

TEST(TickDuties, SizeResultsAreClampedPerRowAndMergedIntoTheSection) {
  SupervisorFixture f;
  const auto dir = settings_dir_of(f.app());
  ASSERT_TRUE(save_settings_section(dir, "fuel", {{"features", {{"keep", 1}, {"use_general_size", true}}}}));
  ASSERT_TRUE(save_settings_section(
      dir, "datablocks",
      {{"blocks", json::array({{{"id", "b1"}, {"size_pct", 100}}, {{"id", "b2"}, {"size_pct", 100}}})}}));
  set_datablock_instances({{"datablocks_b1", true}, {"datablocks_b2", true}});
  write_file(run_file(f, "size-fuel.json"), R"({"size_pct":400,"use_general_size":false})");
  write_file(run_file(f, "size-tiktok.json"), R"({"size_pct":400})");
  write_file(run_file(f, "size-chat.json"), R"({"size_pct":120.5,"overlay_width_px":900})");
  write_file(run_file(f, "size-standings.json"), R"({"size_pct":100,"overlay_width_px":5000})");
  write_file(run_file(f, "size-datablocks_b1.json"), R"({"size_pct":400})");
  write_file(run_file(f, "size-wind.json"), "not json");
  write_file(run_file(f, "size-flag.json"), "{\"size_pct\":\"\xff\"}");  // not UTF-8
  // Looked at once the files are past the time their writers may still be at them.
  const RunListing later(f.app() / "run", std::chrono::system_clock::now() + kRunFileGrace);
  tick_size_results(*f.sh, later);
  set_datablock_instances({});

  for (const char* n : {"fuel", "tiktok", "chat", "standings", "datablocks_b1", "wind", "flag"}) {
    EXPECT_FALSE(std::filesystem::exists(run_file(f, std::string("size-") + n + ".json"))) << n;
  }
  EXPECT_EQ(read_settings_section(dir, "fuel"),
            (json{{"size_pct", 200}, {"features", {{"keep", 1}, {"use_general_size", false}}}}));
  EXPECT_EQ(read_settings_section(dir, "tiktok")["size_pct"], 100);
  EXPECT_FALSE(read_settings_section(dir, "chat").contains("overlay_width_px"));
  EXPECT_EQ(read_settings_section(dir, "standings")["overlay_width_px"], 3000);
  const json blocks = read_settings_section(dir, "datablocks")["blocks"];
  EXPECT_EQ(blocks[0]["size_pct"], 300);
  EXPECT_EQ(blocks[1]["size_pct"], 100);

  json widths = json::object();
  for (const json& e : f.events("overlay_resized")) widths[e["name"].get<std::string>()] = e["width_px"];
  EXPECT_EQ(widths, (json{{"fuel", -1}, {"tiktok", -1}, {"chat", -1}, {"standings", 3000}, {"datablocks_b1", -1}}));
  EXPECT_EQ(f.events("run_file_dropped").size(), 2u);  // wind and flag, once each
  tick_size_results(*f.sh, later);
  EXPECT_EQ(f.events("run_file_dropped").size(), 2u);
}

TEST(TickDuties, TestCommandLinesAreSplitAndTrimmed) {
  EXPECT_EQ(test_command_lines("show\r\n\n  edit on \n"), (std::vector<std::string>{"show", "", "edit on"}));
  EXPECT_EQ(test_command_lines("\xEF\xBB\xBFreset"), (std::vector<std::string>{"reset"}));
  EXPECT_TRUE(test_command_lines("").empty());
}

TEST(TickDuties, TestCommandsRunAndEveryLineIsLogged) {
  SupervisorFixture f;
  f.add_child("relative");
  f.plan("relative", {{"exit", 0}, {"after_ms", 60000}});
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "relative", true, f.env));
  write_file(run_file(f, "cmd.txt"), "show\n\nwhatever\nedit on\n");
  tick_test_commands(*f.sh);
  EXPECT_FALSE(std::filesystem::exists(run_file(f, "cmd.txt")));
  // The tick only queued them: they run on the test-command thread.
  EXPECT_TRUE(f.events("test_cmd").empty());
  std::stop_source stop;
  const std::optional<std::string> text = f.sh->test_commands.next(stop.get_token());
  ASSERT_TRUE(text);
  run_test_commands(*f.sh, *text, stop.get_token());

  std::vector<std::string> cmds;
  for (const json& e : f.events("test_cmd")) cmds.push_back(e["cmd"]);
  EXPECT_EQ(cmds, (std::vector<std::string>{"show", "", "whatever", "edit on"}));
  ASSERT_TRUE(wait_until([&] { return f.lines("relative").size() == 2; }));
  EXPECT_EQ(f.lines("relative"), (std::vector<std::string>{"show", "edit on"}));
  EXPECT_TRUE(f.with("relative", [](ChildRecord& r) { return r.edit; }));
}

TEST(TickDuties, ShowRequestIsTakenWithoutAControlWindow) {
  SupervisorFixture f;
  tick_show_request(*f.sh);
  EXPECT_TRUE(f.events("shown_for_second_start").empty());
  write_file(run_file(f, "show.request"), "");
  tick_show_request(*f.sh);
  EXPECT_FALSE(std::filesystem::exists(run_file(f, "show.request")));
  EXPECT_EQ(f.events("shown_for_second_start").size(), 1u);
}

// The files a tick takes (a dropped place, a size result, the show request) are found in
// one listing of the run folder a tick, four ticks a second.
TEST(TickDuties, ATickListsTheRunFolderOnceAndTakesWhatItHolds) {
  SupervisorFixture f;
  int listings = 0;
  TickContext ctx = f.ctx;
  ctx.list_run = [&](const std::filesystem::path& run) {
    ++listings;
    return RunListing(run);
  };
  write_file(run_file(f, "pos-fuel.json"), R"({"x":300,"y":200})");
  write_file(run_file(f, "size-fuel.json"), R"({"size_pct":120})");
  write_file(run_file(f, "show.request"), "");
  supervisor_tick(*f.sh, ctx);

  EXPECT_EQ(listings, 1);
  for (const char* n : {"pos-fuel.json", "size-fuel.json", "show.request"}) EXPECT_FALSE(std::filesystem::exists(run_file(f, n))) << n;
  EXPECT_EQ(f.events("overlay_resized").size(), 1u);
  EXPECT_EQ(f.events("shown_for_second_start").size(), 1u);
}

// The tick lists the run folder again only when it changed: whatever is made, renamed in
// or removed there is still seen by the next listing, whether the folder's last change is
// long settled or was made in the same tick of the file system's clock as the listing.
TEST(TickDuties, TheRunFolderGateSeesEveryChangeOfTheFolder) {
  SupervisorFixture f;
  const std::filesystem::path run = f.app() / "run";
  const std::filesystem::path elsewhere = f.app() / "elsewhere";
  std::filesystem::create_directories(run);
  std::filesystem::create_directories(elsewhere);
  const auto changed = [&] { return platform::file_version(run)->changed; };
  // Until the file system's clock has moved past the folder's last change, a new change
  // could leave the folder's version as it was.
  const auto clock_moved = [&] {
    const auto last = changed();
    return wait_until([&] {
      write_file(elsewhere / "clock", "x");
      return platform::file_version(elsewhere / "clock")->changed > last;
    });
  };
  struct Row {
    const char* what;
    std::function<void()> change;
    const char* name;
    bool there;
  };
  const std::vector<Row> rows = {
      {"made", [&] { write_file(run / "pos-fuel.json", "{}"); }, "pos-fuel.json", true},
      {"renamed in", [&] { write_file(elsewhere / "t", "{}"); std::filesystem::rename(elsewhere / "t", run / "size-fuel.json"); },
       "size-fuel.json", true},
      {"removed", [&] { std::filesystem::remove(run / "pos-fuel.json"); }, "pos-fuel.json", false},
  };
  for (const bool settled : {true, false}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (settled ? ", the folder settled" : ", right after the listing"));
      std::filesystem::remove(run / row.name);
      if (!row.there) write_file(run / row.name, "{}");
      RunFolderGate gate;
      // Listed once, then from memory while the folder stays as it is.
      const auto wall = [&] { return settled ? changed() + std::chrono::hours(1) : std::chrono::system_clock::now(); };
      gate.list(run, wall());
      EXPECT_EQ(gate.list(run, wall()).has(row.name), !row.there);
      if (settled) ASSERT_TRUE(clock_moved());
      row.change();
      EXPECT_EQ(gate.list(run, wall()).has(row.name), row.there);
    }
  }
}

TEST(TickDuties, PerfUsageObject) {
  TreeSample tree;
  tree.cores = 4;
  tree.samples = {{"ombrik", 1, 30000000, 10, 1, 100 << 20},
                  {"QtWebEngineProcess", 2, 20000000, 11, 10, 50 << 20},
                  {"ombrik-core", 3, 10000000, 12, 10, 30 << 20},
                  {"ombrik", 4, 5000000, 13, 10, 20 << 20}};
  const CpuMap previous = {{{10, 1}, 10000000}, {{11, 2}, 0}, {{12, 3}, 10000000}};  // 13 is new
  const json u = perf_overlay_usage({{"relative", 13}, {"gone", 99}}, tree, previous, 10.0, 10);
  ASSERT_EQ(u["overlays"].size(), 1u);
  EXPECT_EQ(u["overlays"][0]["name"], "relative");
  EXPECT_TRUE(u["overlays"][0]["cpu_pct"].is_null());
  EXPECT_EQ(u["webview2"]["processes"], 1);
  EXPECT_EQ(u["webview2"]["cpu_pct"], 5.0);  // 2 s of 10 s × 4 processors
  EXPECT_EQ(u["webview2"]["cores"], 0.2);
  EXPECT_EQ(u["core"]["cpu_pct"], 0.0);
  EXPECT_EQ(u["shell"]["pid"], 10);
  EXPECT_EQ(u["total"], (json{{"cpu_pct", 10.0}, {"cores", 0.4}, {"mb", 200}, {"processes", 4}}));
}

TEST(TickDuties, DataBlockRowsFollowTheSectionAndSwitchBlocksOnAfterTheFirstSync) {
  SupervisorFixture f;
  const auto dir = settings_dir_of(f.app());
  ASSERT_TRUE(save_settings_section(dir, "datablocks", {{"blocks", json::array()}}));
  const uint64_t rev = panel_revision(f.sh->tick);
  tick_datablock_rows(*f.sh, f.env);  // the first sync primes it
  EXPECT_EQ(panel_revision(f.sh->tick), rev + 1);
  tick_datablock_rows(*f.sh, f.env);  // nothing changed: no sync
  EXPECT_EQ(panel_revision(f.sh->tick), rev + 1);

  // A shown block added while blocks are off switches them on and starts its child.
  ASSERT_TRUE(save_settings_section(dir, "datablocks", {{"blocks", json::array({{{"id", "b1"}}})}}));
  tick_datablock_rows(*f.sh, f.env);
  EXPECT_TRUE(copy_settings(*f.sh).datablocks_enabled);
  ASSERT_EQ(f.events("datablocks_auto_on").size(), 1u);
  EXPECT_EQ(f.events("datablocks_auto_on")[0]["name"], "datablocks_b1");
  EXPECT_EQ(f.events("datablocks_auto_on")[0]["saved"], true);
  EXPECT_EQ(f.events("datablocks_block_added").size(), 1u);
  ASSERT_TRUE(f.tick_until([&] { return f.state("datablocks_b1") == ChildState::running; }));

  // A removed block's running child is asked to quit; its row goes on the first tick
  // after the exit, without waiting for another settings change.
  ASSERT_TRUE(save_settings_section(dir, "datablocks", {{"blocks", json::array({{{"id", "b2"}, {"shown", false}}})}}));
  tick_datablock_rows(*f.sh, f.env);
  EXPECT_EQ(f.events("datablocks_block_removed").size(), 1u);
  EXPECT_TRUE(wait_until([&] { return f.lines("datablocks_b1") == std::vector<std::string>{"quit"}; }));
  ASSERT_TRUE(f.tick_until([&] { return f.state("datablocks_b1") != ChildState::stopping; }));
  tick_datablock_rows(*f.sh, f.env);
  EXPECT_THROW(f.state("datablocks_b1"), std::runtime_error);
  EXPECT_EQ(f.state("datablocks_b2"), ChildState::stopped);  // hidden: its row waits, not started
  set_datablock_instances({});
}

}  // namespace
