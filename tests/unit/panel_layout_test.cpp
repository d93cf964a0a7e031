// The overlay panel's layout file: the page's patches, what the file holds after each,
// and the one lock that keeps a drop and a page patch from losing each other.
#include <gtest/gtest.h>

#include <thread>

#include "common/files.h"
#include "panel/panel_layout.h"
#include "supervisor/tick_duties.h"
#include "supervisor_fixture.h"

using nlohmann::json;
using testutil::SupervisorFixture;

// Runs the patch rules on values in memory, with no file or fixture. A patch may hold both
// `remove` and `add`. With order fuel, flag and both keys naming fuel, the result is flag, fuel
// and an empty `removed`, so the add wins and the name goes to the end.
TEST(PanelLayout, PatchesAsOneTable) {
  json long_order = json::array();
  // Six names past the limit of 64: n0 to n63 must stay and n64 to n69 must go, so the cut is at
  // the end of the list.
  for (int i = 0; i < 70; ++i) long_order.push_back("n" + std::to_string(i));
  json first64 = json::array();
  for (int i = 0; i < 64; ++i) first64.push_back("n" + std::to_string(i));

  struct Case {
    const char* what;
    json before;
    json patch;
    json after;
  };
  const std::vector<Case> cases = {
      {"add moves the name to the end and out of removed",
       {{"order", {"fuel", "relative"}}, {"removed", {"fuel"}}},
       {{"add", "fuel"}},
       {{"order", {"relative", "fuel"}}, {"removed", json::array()}}},
      {"a remove with a blank changes nothing", {{"removed", {"fuel"}}}, {{"remove", "fu el"}}, {{"removed", {"fuel"}}}},
      {"order keeps valid names only, unknown ones too",
       json::object(),
       {{"order", {1, "relative", "", "x"}}},
       {{"order", {"relative", "x"}}}},
      {"remove and add of one name: added", {{"order", {"fuel", "flag"}}}, {{"remove", "fuel"}, {"add", "fuel"}},
       {{"order", {"flag", "fuel"}}, {"removed", json::array()}}},
      {"a second remove is not listed twice", {{"removed", {"chat"}}}, {{"remove", "chat"}}, {{"removed", {"chat"}}}},
      {"old data-block entries are layout names", json::object(), {{"remove", "datablocks:b1"}},
       {{"removed", {"datablocks:b1"}}}},
      {"names longer than 40 are refused", json::object(), {{"add", std::string(41, 'a')}}, json::object()},
      {"at most 64 names are kept", json::object(), {{"order", long_order}}, {{"order", first64}}},
      {"collapse and unknown keys kept", {{"x", 5}, {"mine", "kept"}}, {{"collapsed", true}},
       {{"x", 5}, {"mine", "kept"}, {"collapsed", true}}},
      {"a collapse that is no boolean is ignored", {{"collapsed", true}}, {{"collapsed", "no"}}, {{"collapsed", true}}},
      {"a patch that is no object changes nothing", {{"order", {"fuel"}}}, json::array({1}), {{"order", {"fuel"}}}},
  };
  for (const Case& c : cases) {
    // The whole layout is compared, so a key that the patch should not have created or dropped
    // fails the case too.
    EXPECT_EQ(apply_panel_layout_patch(c.before, c.patch), c.after) << c.what;
  }
}

TEST(PanelLayout, SetWritesTheFileLogsAndAdvancesTheCounter) {
  SupervisorFixture f;
  // The stored text starts with a UTF-8 byte order mark and has no `order` key. The read has to
  // get past the mark, and the add has to create the list.
  testutil::write_file(panel_layout_path(f.app()), "\xEF\xBB\xBF{\"y\":3,\"removed\":[\"wind\"]}");
  const uint64_t rev = panel_revision(f.sh->tick);

  const json out = panel_layout_set(*f.sh, R"({"add":"wind","collapsed":true})").value();
  const json want = {{"y", 3}, {"removed", json::array()}, {"order", {"wind"}}, {"collapsed", true}};
  EXPECT_EQ(out, want);
  // Compared byte for byte: the file is rewritten in compact form, without the mark.
  EXPECT_EQ(testutil::read_file(panel_layout_path(f.app())), want.dump());
  // One patch is one step of the counter, though it changed three keys.
  EXPECT_EQ(panel_revision(f.sh->tick), rev + 1);
  EXPECT_EQ(testutil::log_fields(f.events("panel_layout").at(0)), json({{"ok", true}}));
  EXPECT_FALSE(std::filesystem::exists(panel_layout_path(f.app()).string() + ".tmp"));

  // JSON that is no object leaves the layout as it was, still written.
  EXPECT_EQ(panel_layout_set(*f.sh, "[1]").value(), want);
  EXPECT_EQ(read_panel_layout(f.app()), want);
}

TEST(PanelLayout, TextThatDoesNotParseIsRefusedAndNothingIsWritten) {
  SupervisorFixture f;
  const std::string stored = R"({"collapsed":true,"order":["fuel"]})";
  testutil::write_file(panel_layout_path(f.app()), stored);
  // The object plus 100 arrays makes 101 levels. The brackets balance, so depth is the only reason
  // to refuse this text.
  const std::string deep = R"({"order":)" + std::string(100, '[') + std::string(100, ']') + "}";
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"not json", "the panel layout patch is not valid JSON"},
      {"", "the panel layout patch is not valid JSON"},
      {deep, "the panel layout patch is nested deeper than 64 levels"},
  };
  for (const Case& c : cases) {
    const uint64_t rev = panel_revision(f.sh->tick);
    const Result<json> out = panel_layout_set(*f.sh, c.text);
    ASSERT_FALSE(out.ok()) << c.text.substr(0, 20);
    EXPECT_EQ(out.error(), c.error);
    // A refusal has to come before the write and before the counter moves, so both are checked for
    // each text.
    EXPECT_EQ(testutil::read_file(panel_layout_path(f.app())), stored);
    EXPECT_EQ(panel_revision(f.sh->tick), rev);
  }
  EXPECT_TRUE(f.events("panel_layout").empty());
}

TEST(PanelLayout, AFailedWriteKeepsTheOldFile) {
  SupervisorFixture f;
  ASSERT_TRUE(write_panel_layout(f.app(), {{"collapsed", true}}));
  // A folder where the temporary file goes makes the write fail.
  const FixedTempTag fixed(1);
  // The tag 1 matches the fixed one above, so the folder has the very name the write will pick for
  // its temporary file.
  std::filesystem::create_directories(temp_name_beside(panel_layout_path(f.app()), 1));
  // The call still succeeds, since the patch itself was valid; the failed write shows only in the
  // logged `ok`.
  ASSERT_TRUE(panel_layout_set(*f.sh, R"({"collapsed":false})").ok());
  EXPECT_EQ(testutil::log_fields(f.events("panel_layout").at(0)), json({{"ok", false}}));
  EXPECT_EQ(read_panel_layout(f.app()), json({{"collapsed", true}}));
}

// A missing file, JSON of another type and broken text all read as an empty object, so callers can
// look up keys without checking the type first.
TEST(PanelLayout, ReadGivesAnObjectWhateverTheFileHolds) {
  SupervisorFixture f;
  EXPECT_EQ(read_panel_layout(f.app()), json::object());
  testutil::write_file(panel_layout_path(f.app()), "[1,2]");
  EXPECT_EQ(read_panel_layout(f.app()), json::object());
  testutil::write_file(panel_layout_path(f.app()), "{broken");
  EXPECT_EQ(read_panel_layout(f.app()), json::object());
}

// Both sides read the file, change it and write it back. Without one lock around all three steps,
// one side could write back a copy read before the other's change and so drop it.
TEST(PanelLayout, DropsAndPagePatchesAtOnceLoseNothing) {
  SupervisorFixture f;
  // The 150 adds also pass 64, so the limit on an `order` patch does not cap a list grown by
  // single adds.
  constexpr int kRounds = 150;
  std::thread drops([&] {
    for (int i = 0; i < kRounds; ++i) {
      update_panel_layout(*f.sh, [&](json& layout) {
        layout["x"] = i;
        return true;
      });
    }
  });
  // Each round adds a different name, so a lost patch leaves the final list short.
  for (int i = 0; i < kRounds; ++i) (void)panel_layout_set(*f.sh, json({{"add", "n" + std::to_string(i)}}).dump());
  // The last drop must be written before the file is read, and the thread uses `f` by reference.
  drops.join();
  const json layout = read_panel_layout(f.app());
  // Only the drop thread sets `x`, so its last value, 149, must be the one left.
  EXPECT_EQ(layout["x"], kRounds - 1);
  EXPECT_EQ(layout["order"].size(), static_cast<size_t>(kRounds));
}
