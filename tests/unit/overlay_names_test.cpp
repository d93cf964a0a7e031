/*
 * Checks how block ids in the "datablocks" section become overlay names, and what is built on
 * those names. The section gives a capped list of instances, seeds places in the shell settings,
 * and, once read from the app folder, fills a process-wide list. The snapshot and the
 * known-overlay lookup answer from that list, so a read has to come before them and again after
 * the section changes. Availability also depends on the engineer switch, a small JSON file whose
 * accepted forms are checked at the end.
 */
#include "supervisor/overlay_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engineer/engineer_switch.h"
#include "settings/datablocks_section.h"
#include "settings/section_store.h"
#include "test_util.h"

using nlohmann::json;

namespace {

TEST(OverlayNames, DatablockNameRule) {
  struct Case {
    std::string name;
    bool expected;
  };
  // After the prefix come 1 to 24 characters; the cases accept lower-case letters and a digit, and
  // refuse capitals, punctuation and non-ASCII bytes. The lengths 24 and 25 pin the upper limit
  // from both sides.
  const std::vector<Case> cases = {
      {"datablocks_a1", true},
      {"datablocks_" + std::string(24, 'z'), true},
      {"datablocks_" + std::string(25, 'z'), false},
      {"datablocks_", false},
      {"datablocks", false},
      {"datablocks_B1", false},
      {"datablocks_a-1", false},
      {"datablocks_a/1", false},
      {"datablocks_\xC3\xA9", false},
      {"Datablocks_a1", false},
      {"xdatablocks_a1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_datablock_name(c.name), c.expected);
  }
}

TEST(OverlayNames, InstancesFromTheSection) {
  json many = json::array();
  // With 45 valid blocks the first 40 (b0 to b39) are kept in order, and the other 5 are reported
  // in not_loaded instead of being dropped silently.
  for (int i = 0; i < 45; ++i) many.push_back({{"id", "b" + std::to_string(i)}});
  const DatablockInstances capped = datablock_instances({{"blocks", many}});
  ASSERT_EQ(capped.instances.size(), 40u);
  EXPECT_EQ(capped.instances.front().name, "datablocks_b0");
  EXPECT_EQ(capped.instances.back().name, "datablocks_b39");
  EXPECT_EQ(capped.not_loaded, 5u);

  // The first block with an id wins, so "a" stays hidden although its second entry is shown. Only
  // the boolean false hides a block: 0 and "false" both count as shown.
  const json section = json::parse(R"({"blocks": [
      {"id": "a", "shown": false},
      {"id": "a", "shown": true},
      {"id": "b", "shown": 0},
      {"id": "c", "shown": "false"},
      {"id": 7},
      {"id": "Upper"},
      {},
      "d",
      {"id": "e"}
  ]})");
  const DatablockInstances found = datablock_instances(section);
  const std::vector<DatablockInstance> expected = {
      {"datablocks_a", false}, {"datablocks_b", true}, {"datablocks_c", true}, {"datablocks_e", true}};
  EXPECT_EQ(found.instances, expected);
  // Entries with a bad, missing or repeated id do not count as not loaded; that number is for
  // blocks over the limit.
  EXPECT_EQ(found.not_loaded, 0u);

  // A section without a "blocks" array, whatever else it is, gives no instances and is reported as
  // needing migration.
  for (const json& no_blocks : {json(), json("x"), json::object(), json{{"blocks", json::object()}}}) {
    EXPECT_TRUE(datablock_instances(no_blocks).instances.empty()) << no_blocks.dump();
    EXPECT_TRUE(datablocks_needs_migration(no_blocks)) << no_blocks.dump();
  }
  // An empty array is a valid state, a user with no blocks, and must not set off the migration
  // again.
  EXPECT_FALSE(datablocks_needs_migration(json{{"blocks", json::array()}}));
}

TEST(OverlayNames, PlacesSeededFromStart) {
  // Halves round away from zero (100.5 to 101, -2.5 to -3) and values are limited to the range, so
  // -30000 becomes -20000. A third number is ignored; a start that is too short or holds a text
  // seeds nothing.
  const json section = json::parse(R"({"blocks": [
      {"id": "a", "start": [100.5, -30000]},
      {"id": "b", "start": [-2.5, 2.5, 9]},
      {"id": "c", "start": [10]},
      {"id": "d", "start": ["1", 2]},
      {"id": "kept", "start": [1, 1]},
      {"id": "Bad", "start": [1, 1]},
      {"id": "e"}
  ]})");
  ShellSettings s = settings_default();
  // A place already stored must survive the refresh, although the section gives this block a start
  // of 1, 1.
  s.overlay_places["datablocks_kept"] = {500, 600};
  EXPECT_TRUE(refresh_datablock_names(s, section));
  const std::map<std::string, OverlayPlace> expected = {
      {"datablocks_a", {101, -20000}}, {"datablocks_b", {-3, 3}}, {"datablocks_kept", {500, 600}}};
  EXPECT_EQ(s.overlay_places, expected);
  // Nothing more to place the second time.
  EXPECT_FALSE(refresh_datablock_names(s, section));
  EXPECT_FALSE(refresh_datablock_names(s, json::object()));
}

TEST(OverlayNames, ProcessListAndLookups) {
  testutil::TempDir app;
  const auto settings = settings_dir_of(app.path());
  // 42 blocks in all, two over the limit of 40: x1, x2 and n0 to n37 are kept, n38 and n39 are
  // not.
  json many = json::array({{{"id", "x1"}, {"shown", false}}, {{"id", "x2"}}});
  for (int i = 0; i < 40; ++i) many.push_back({{"id", "n" + std::to_string(i)}});
  ASSERT_TRUE(save_settings_section(settings, "datablocks", {{"blocks", many}}).ok());

  // The return value is the number of blocks left out, not the number loaded.
  EXPECT_EQ(read_datablock_instances(app.path()), 2u);
  const std::vector<DatablockName> first = datablock_names_snapshot();
  ASSERT_EQ(first.size(), 40u);
  EXPECT_EQ(first[0].name, "datablocks_x1");
  EXPECT_FALSE(first[0].shown);
  // A refresh that finds the same ids shares the stored names.
  read_datablock_instances(app.path());
  // Equal data pointers show that both snapshots point at the same characters. Comparing the texts
  // would pass for a copy as well.
  EXPECT_EQ(datablock_names_snapshot()[0].name.data(), first[0].name.data());

  struct Case {
    const char* name;
    bool known;
    bool available;  // with the engineer switch off
  };
  // n37 is the 40th block and n38 the first one over the limit. The third column differs from the
  // second only for ask_engineer, whose switch file does not exist yet.
  const std::vector<Case> cases = {
      {"relative", true, true},          {"heartrate", true, true},
      {"ask_engineer", true, false},     {"datablocks_x1", true, true},
      {"datablocks_n37", true, true},    {"datablocks_n38", false, false},
      {"datablocks", false, false},      {"alerts", false, false},
      {"test", false, false},            {"Relative", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_known_overlay(c.name), c.known);
    EXPECT_EQ(is_available_overlay(app.path(), c.name), c.available);
  }
  testutil::write_file(app / "engineer/flag.json", R"({"on": true})");
  EXPECT_TRUE(is_available_overlay(app.path(), "ask_engineer"));

  // A section that goes away empties the list.
  ASSERT_TRUE(save_settings_section(settings, "datablocks", {{"blocks", json::array()}}).ok());
  EXPECT_EQ(read_datablock_instances(app.path()), 0u);
  EXPECT_TRUE(datablock_names_snapshot().empty());
  // The name was known a moment ago, so the lookup follows the latest read and not an earlier one.
  EXPECT_FALSE(is_known_overlay("datablocks_x1"));
}

TEST(EngineerSwitch, OnOnlyForTheBooleanTrue) {
  struct Case {
    const char* what;
    std::optional<std::string> bytes;
    bool expected;
  };
  // Anything but a readable object whose "on" is the boolean true leaves the switch off, a damaged
  // file included. A leading byte-order mark is accepted, and further keys do no harm.
  const std::vector<Case> cases = {
      {"missing", std::nullopt, false},
      {"on", R"({"on": true})", true},
      {"byte-order mark", "\xEF\xBB\xBF{\"on\": true, \"wanted\": true}", true},
      {"off", R"({"on": false})", false},
      {"text true", R"({"on": "true"})", false},
      {"number", R"({"on": 1})", false},
      {"not an object", "[true]", false},
      {"not JSON", "{on: true", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::TempDir app;
    // The missing case writes nothing, so the reader meets a folder without the file.
    if (c.bytes) testutil::write_file(engineer_flag_path(app.path()), *c.bytes);
    EXPECT_EQ(engineer_enabled(app.path()), c.expected);
  }
}

}  // namespace
