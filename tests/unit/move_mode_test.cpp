// Move all, hide all and the group move against real child processes (the stand-in
// records every line it gets): the order of the lines and log events, and the state
// file the Stream Deck reads.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "common/files.h"
#include "panel/edit_mode.h"
#include "panel/move_mode.h"
#include "supervisor/overlay_names.h"
#include "supervisor/tick_duties.h"
#include "supervisor_fixture.h"

using nlohmann::json;
using testutil::SupervisorFixture;

namespace {

// Relative and Standings running and waiting for lines.
void start_two(SupervisorFixture& f) {
  // ASSERT_TRUE can be used here because the function returns void; when it fails it leaves this
  // helper, not the calling test.
  for (const char* name : {"relative", "standings"}) {
    f.add_child(name);
    // Two minutes keep the child alive well past the test, so it does not exit while lines are
    // still being sent to it.
    f.plan(name, {{"exit", 0}, {"after_ms", 120000}});
    ASSERT_TRUE(set_overlay_wanted(*f.sh, name, true, f.env));
  }
}

// Reduces the shell's log to short texts such as "edit_mode:relative on", in file order and
// limited to the given event names, so that a test can compare the order across different kinds of
// event.
std::vector<std::string> events_in_order(const SupervisorFixture& f, const std::set<std::string>& names) {
  std::vector<std::string> out;
  std::istringstream lines(testutil::read_file(f.app() / "logs/shell.log"));
  for (std::string line; std::getline(lines, line);) {
    const json j = json::parse(line, nullptr, false);
    // The object check must come first: value() throws on anything that is not an object,
    // including the discarded result of a line that did not parse.
    if (!j.is_object() || !names.count(j.value("ev", ""))) continue;
    std::string ev = j["ev"];
    if (j.contains("name")) ev += ":" + j["name"].get<std::string>();
    if (j.contains("on")) ev += j["on"].get<bool>() ? " on" : " off";
    out.push_back(ev);
  }
  return out;
}

// Waits, because the child writes down its lines in its own process some time after the shell sent
// them. The whole list is compared, so a surplus or misplaced line keeps it from matching.
bool lines_are(SupervisorFixture& f, const std::string& name, const std::vector<std::string>& want) {
  return testutil::wait_until([&] { return f.lines(name) == want; });
}

}  // namespace

TEST(MoveMode, HideAllTakesAMovingOverlayOutOfMoveModeFirst) {
  SupervisorFixture f;
  start_two(f);
  ASSERT_TRUE(set_overlay_edit_mode(*f.sh, "relative", true));

  // With nothing hidden the toggle means on, and the call returns the new state.
  EXPECT_TRUE(set_hide_all(*f.sh, SwitchMode::toggle));
  EXPECT_TRUE(lines_are(f, "relative", {"edit on", "edit off", "hide on"}));
  EXPECT_TRUE(lines_are(f, "standings", {"hide on"}));
  // The log has to show the same order as the child's lines: move mode ends before the hide is
  // recorded.
  EXPECT_EQ(events_in_order(f, {"edit_mode", "hide_all"}),
            (std::vector<std::string>{"edit_mode:relative on", "edit_mode:relative off", "hide_all on"}));
  EXPECT_EQ(testutil::log_fields(f.events("hide_all").at(0)), json({{"on", true}, {"overlays", 2}, {"blocks", 0}}));
  EXPECT_FALSE(f.with("relative", [](ChildRecord& r) { return r.edit; }));
}

TEST(MoveMode, MoveAllOnShowsEverythingFirst) {
  SupervisorFixture f;
  start_two(f);
  ASSERT_TRUE(set_hide_all(*f.sh, SwitchMode::on));

  EXPECT_TRUE(set_move_all(*f.sh, SwitchMode::on));
  // Each overlay has to get "hide off" before "edit on", or it would be in move mode while still
  // hidden.
  EXPECT_TRUE(lines_are(f, "relative", {"hide on", "hide off", "edit on"}));
  EXPECT_TRUE(lines_are(f, "standings", {"hide on", "hide off", "edit on"}));
  EXPECT_EQ(events_in_order(f, {"hide_all", "move_all"}),
            (std::vector<std::string>{"hide_all on", "hide_all off", "move_all on"}));
  EXPECT_FALSE(f.sh->hide_all.load());
}

TEST(MoveMode, ToggleWhileOneOverlayMovesEndsItForEveryOne) {
  SupervisorFixture f;
  start_two(f);
  ASSERT_TRUE(set_overlay_edit_mode(*f.sh, "standings", true));

  // One moving overlay is enough for the toggle to mean off. The line goes to both children, so
  // relative gets "edit off" without ever having been told "edit on".
  EXPECT_FALSE(set_move_all(*f.sh, SwitchMode::toggle));
  EXPECT_TRUE(lines_are(f, "relative", {"edit off"}));
  EXPECT_TRUE(lines_are(f, "standings", {"edit on", "edit off"}));
  EXPECT_EQ(testutil::log_fields(f.events("move_all").at(0)), json({{"on", false}, {"overlays", 2}, {"blocks", 0}}));
  EXPECT_FALSE(any_overlay_moving(*f.sh));
  // A toggle with nobody moving turns it on.
  EXPECT_TRUE(set_move_all(*f.sh, SwitchMode::toggle));
  EXPECT_TRUE(any_overlay_moving(*f.sh));
}

TEST(MoveMode, StateFileHoldsBothFlagsAndTheTime) {
  SupervisorFixture f;
  start_two(f);
  const std::filesystem::path file = f.app() / "settings/shell-state.json";
  const int64_t before = unix_ms_now();
  set_move_all(*f.sh, SwitchMode::on);
  const std::string moving = testutil::read_file(file);
  std::smatch m;
  // The match results point into `moving`, so that text needs a variable that outlives them; the
  // check further down captures nothing and can take a temporary. The pattern must fit the whole
  // file, which also pins the key order and the absence of spaces.
  ASSERT_TRUE(std::regex_match(moving, m, std::regex(R"(\{"hidden_all":false,"moving":true,"ts":(\d+)\})"))) << moving;
  const int64_t ts = std::stoll(m[1]);
  // The written time is bracketed by clock readings from before and after the call, so no exact
  // value is needed.
  EXPECT_GE(ts, before);
  EXPECT_LE(ts, unix_ms_now());

  set_hide_all(*f.sh, SwitchMode::on);
  // Hiding everything also ended the move, so both flags change in one write.
  EXPECT_TRUE(std::regex_match(testutil::read_file(file), std::regex(R"(\{"hidden_all":true,"moving":false,"ts":\d+\})")));
  EXPECT_EQ(shell_state_text(true, false, 0), R"({"hidden_all":true,"moving":false,"ts":0})");
}

TEST(MoveMode, NothingChangesWhileTheShellShutsDown) {
  SupervisorFixture f;
  start_two(f);
  ASSERT_TRUE(set_hide_all(*f.sh, SwitchMode::on));
  f.sh->shutting_down.store(true);
  // During shutdown each call answers with the state as it stands: move all is still off, and hide
  // all stays on although off was asked for.
  EXPECT_FALSE(set_move_all(*f.sh, SwitchMode::on));
  EXPECT_TRUE(set_hide_all(*f.sh, SwitchMode::off));
  EXPECT_FALSE(set_overlay_edit_mode(*f.sh, "relative", true));
  EXPECT_EQ(f.events("move_all").size(), 0u);
  // The one event is from the hide before the shutdown began.
  EXPECT_EQ(f.events("hide_all").size(), 1u);
}

TEST(MoveMode, EditModeOnlyForKnownOverlays) {
  SupervisorFixture f;
  f.add_child("test");
  f.plan("test", {{"exit", 0}, {"after_ms", 120000}});
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "test", true, f.env));
  // This child is running and is refused all the same: the name decides, not whether there is a
  // process. Refused names leave no event.
  EXPECT_FALSE(set_overlay_edit_mode(*f.sh, "test", true));
  EXPECT_FALSE(set_overlay_edit_mode(*f.sh, "core", true));
  EXPECT_FALSE(set_overlay_edit_mode(*f.sh, "../x", true));
  EXPECT_TRUE(f.events("edit_mode").empty());
  // A known overlay without a process: not sent, logged as such.
  EXPECT_FALSE(set_overlay_edit_mode(*f.sh, "fuel", true));
  EXPECT_EQ(testutil::log_fields(f.events("edit_mode").at(0)), json({{"name", "fuel"}, {"on", true}, {"sent", false}}));
}

TEST(MoveMode, GroupMoveOfDataBlocks) {
  SupervisorFixture f;
  // The list of blocks belongs to the process, not to the fixture, so it is emptied here and again
  // at the end to keep tests from affecting one another.
  set_datablock_instances({});
  EXPECT_FALSE(datablocks_group_move(*f.sh, true)) << "no blocks: the flag stays off";
  EXPECT_FALSE(f.sh->datablocks_group_move.load());

  set_datablock_instances({{"datablocks_a1", true}, {"datablocks_b2", true}});
  start_two(f);
  for (const char* name : {"datablocks_a1", "datablocks_b2"}) {
    f.add_child(name);
    f.plan(name, {{"exit", 0}, {"after_ms", 120000}});
    ASSERT_TRUE(set_overlay_wanted(*f.sh, name, true, f.env));
  }
  // Read after the children are started, so that the rise by exactly one comes from the group move
  // alone.
  const uint64_t rev = panel_revision(f.sh->tick);
  EXPECT_TRUE(datablocks_group_move(*f.sh, true));
  EXPECT_EQ(panel_revision(f.sh->tick), rev + 1);
  EXPECT_TRUE(lines_are(f, "datablocks_a1", {"edit on"}));
  EXPECT_EQ(testutil::log_fields(f.events("datablocks_group_move").back()),
            json({{"on", true}, {"blocks", 2}, {"reached", 2}, {"why", "panel"}}));

  // During move all, switching the group off leaves the blocks in move mode.
  ASSERT_TRUE(set_move_all(*f.sh, SwitchMode::on));
  // The blocks are counted among the overlays too: relative, standings and two blocks make 4.
  EXPECT_EQ(testutil::log_fields(f.events("move_all").back()), json({{"on", true}, {"overlays", 4}, {"blocks", 2}}));
  EXPECT_FALSE(datablocks_group_move(*f.sh, false));
  // Reached is 0 because no block was sent a line, and the block's own record still says it is
  // moving.
  EXPECT_EQ(testutil::log_fields(f.events("datablocks_group_move").back()),
            json({{"on", false}, {"blocks", 2}, {"reached", 0}, {"why", "panel"}}));
  EXPECT_TRUE(f.with("datablocks_b2", [](ChildRecord& r) { return r.edit; }));

  // Move all off clears the group flag after the dropped positions are collected.
  ASSERT_TRUE(datablocks_group_move(*f.sh, true));
  EXPECT_FALSE(set_move_all(*f.sh, SwitchMode::off));
  EXPECT_FALSE(f.sh->datablocks_group_move.load());
  EXPECT_EQ(testutil::log_fields(f.events("datablocks_group_move").back()), json({{"on", false}, {"why", "move_all off"}}));
  set_datablock_instances({});
}
