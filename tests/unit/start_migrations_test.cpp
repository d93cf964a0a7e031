/*
 * Runs the settings migrations of a shell start on real files and compares settings.json, the
 * working settings and the log afterwards. Two are covered: the stream overlays' full-view look is
 * backed up and its layout reset to classic, and the old datablocks instances become one block
 * list with overlay places. The number passed after the folder tells how the settings were loaded;
 * just 1, the normal load, lets a migration write settings.json. What one start leaves behind
 * steers the next: an existing backup, a block list or an already refused section keeps that part
 * from being done again.
 */
#include "shell/start_migrations.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "build_info.h"
#include "shell_fixture.h"
#include "stream/stream_migrate.h"
#include "supervisor/overlay_names.h"

using nlohmann::json;
using testutil::read_file;
using testutil::ShellFixture;

namespace {

// A fixed time makes the `ts` in the backup predictable, so the file can be compared as a whole.
constexpr int64_t kStart = 1714586829;  // 2024-05-01T18:07:09Z

// A fixed screen list keeps the results independent of the monitors of the machine that runs the
// tests.
MonitorSource one_monitor() {
  return [] { return MonitorList{{0, 0, 1920, 1080, true}}; };
}

}  // namespace

// A layout counts as full-view from the prefix `fv_` on, so plain `fv` is left alone. An `fv` key
// is enough by itself to trigger the backup, and had_fv is true even when its value is null. The
// layout is reset only if it was a full-view one.
TEST(StreamFullview, BackupAndLayoutReset) {
  struct Case {
    const char* name;
    json section;  // null: no section
    bool backup_there;
    std::optional<json> backup;       // the backup written, when one is
    std::string layout_after;
    std::optional<json> line;         // the log fields, when logged
  };
  // Of the three strip positions only `fv_wide` belongs in the backup; `fv` and `classic` lack the
  // `fv_` prefix. The missing `fv` key is written to the backup as null.
  const json fv_section = {{"layout", "fv_wide"},
                           {"other", 1},
                           {"brand_strip_xy", {{"fv_wide", {1, 2}}, {"fv", {3, 4}}, {"classic", {5, 6}}}}};
  const std::vector<Case> cases = {
      {"full-view look in use",
       fv_section,
       false,
       json{{"brand_strip_xy_fv", {{"fv_wide", {1, 2}}}},
            {"from_version", build_info::version},
            {"fv", nullptr},
            {"layout", "fv_wide"},
            {"ts", "2024-05-01T18:07:09Z"}},
       "classic",
       json{{"had_layout", "fv_wide"}, {"had_fv", false}, {"backup", "ok"}, {"layout_reset", true}}},
      {"classic look with old data",
       {{"layout", "classic"}, {"fv", {{"a", 1}}}, {"brand_strip_xy", 5}},
       false,
       json{{"brand_strip_xy_fv", json::object()},
            {"from_version", build_info::version},
            {"fv", {{"a", 1}}},
            {"layout", "classic"},
            {"ts", "2024-05-01T18:07:09Z"}},
       "classic",
       json{{"had_layout", "classic"}, {"had_fv", true}, {"backup", "ok"}, {"layout_reset", false}}},
      {"backup already made",
       {{"layout", "fv_x"}, {"fv", nullptr}},
       true,
       std::nullopt,
       "classic",
       json{{"had_layout", "fv_x"}, {"had_fv", true}, {"backup", "exists"}, {"layout_reset", true}}},
      {"two letters only", {{"layout", "fv"}}, false, std::nullopt, "fv", std::nullopt},
      {"no layout, no fv", {{"other", 1}}, false, std::nullopt, "", std::nullopt},
      {"no section", nullptr, false, std::nullopt, "", std::nullopt},
  };
  for (const Case& c : cases) {
    ShellFixture f;
    json doc = {{"schema_version", 1}};
    if (!c.section.is_null()) doc["stream_overlays"] = c.section;
    f.put_settings(doc);
    const auto backup_file = f.settings_dir() / "stream_overlays_fullview_backup.json";
    // The content `{}` differs from a real backup, so an overwrite would show.
    if (c.backup_there) testutil::write_file(backup_file, "{}");

    ShellSettings working = settings_default();
    run_start_migrations(f.app(), 1, working, f.sh->log, one_monitor(), kStart);

    if (c.backup) {
      // Compared as text, so the two-space indent and the key order count too.
      EXPECT_EQ(read_file(backup_file), c.backup->dump(2)) << c.name;
    } else {
      // Without an expected backup, either the planted `{}` is still there or no file exists,
      // which is read here as an empty string.
      EXPECT_EQ(std::filesystem::exists(backup_file) ? read_file(backup_file) : "", c.backup_there ? "{}" : "")
          << c.name;
    }
    const json after = f.settings_doc().value("stream_overlays", json::object());
    EXPECT_EQ(after.value("layout", ""), c.layout_after) << c.name;
    if (!c.section.is_null() && c.section.contains("brand_strip_xy")) {
      EXPECT_EQ(after["brand_strip_xy"], c.section["brand_strip_xy"]) << c.name;  // full-view spots stay
    }
    const auto lines = f.events("stream_fullview_removed");
    if (c.line) {
      ASSERT_EQ(lines.size(), 1u) << c.name;
      EXPECT_EQ(testutil::log_fields(lines[0]), *c.line) << c.name;
    } else {
      EXPECT_TRUE(lines.empty()) << c.name;
    }
  }
}

// With the other load results the section in the file may not be what the shell is working with,
// so neither the file nor the log may change, even for a layout that would otherwise be reset.
TEST(StreamFullview, OnlyAtANormalLoad) {
  for (int code : {0, 2, 3, 4}) {
    ShellFixture f;
    f.put_settings({{"stream_overlays", {{"layout", "fv_a"}}}});
    ShellSettings working = settings_default();
    run_start_migrations(f.app(), code, working, f.sh->log, one_monitor(), kStart);
    EXPECT_EQ(f.settings_doc()["stream_overlays"]["layout"], "fv_a") << code;
    EXPECT_TRUE(f.events("stream_fullview_removed").empty()) << code;
  }
}

TEST(StreamFullview, LaterStartsFindTheBackup) {
  ShellFixture f;
  f.put_settings({{"stream_overlays", {{"layout", "classic"}, {"fv", 1}}}});
  ShellSettings working = settings_default();
  run_start_migrations(f.app(), 1, working, f.sh->log, one_monitor(), kStart);
  // The old `fv` key stays in the settings, so the second start finds it again and logs again, but
  // must keep the first backup. It runs 60 s later and would have written 18:08:09Z, which the
  // search below would not match.
  run_start_migrations(f.app(), 1, working, f.sh->log, one_monitor(), kStart + 60);
  const auto lines = f.events("stream_fullview_removed");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["backup"], "ok");
  EXPECT_EQ(lines[1]["backup"], "exists");
  EXPECT_NE(read_file(f.settings_dir() / "stream_overlays_fullview_backup.json").find("18:07:09Z"), std::string::npos);
}

TEST(DatablocksAtStart, ConvertsOldModelOnce) {
  ShellFixture f;
  // One instance with two blocks. Block `a` at 100,50 becomes datablocks_b1, and block `c` at
  // 300,60 would become datablocks_b2 if that place were not already taken.
  const json old = {{"instances", {{{"id", "i"}, {"name", "Old"}, {"blocks", {{{"id", "a"}, {"x", 100}, {"y", 50}},
                                                                            {{"id", "c"}, {"x", 300}, {"y", 60}}}}}}},
                    {"opacity_pct", 40},
                    {"keep", true}};
  f.put_settings({{"datablocks", old}, {"shell", {{"datablocks_enabled", true}}}});
  // Mirrors the shell section just written to the file, because the migration updates the working
  // settings and the file together.
  ShellSettings working = settings_from_json(json{{"datablocks_enabled", true}});
  working.overlay_places["datablocks_b2"] = {7, 8};  // a place the user already has stays

  const DatablocksStartOutcome out = migrate_datablocks_at_start(f.app(), 1, working, f.sh->log, one_monitor());
  EXPECT_TRUE(out.saved);
  EXPECT_TRUE(out.legacy_kept);

  const json doc = f.settings_doc();
  // The complete old section is kept under another key, so nothing the conversion drops is lost.
  EXPECT_EQ(doc["datablocks_legacy"], old);
  const json& now = doc["datablocks"];
  EXPECT_EQ(now["blocks"].size(), 2u);
  EXPECT_FALSE(now.contains("instances"));
  EXPECT_FALSE(now.contains("opacity_pct"));
  // The old `opacity_pct` lives on under this new name with its value, and a key the conversion
  // does not know, like `keep`, is carried over unchanged.
  EXPECT_EQ(now["bg_opacity_pct"], 40);
  EXPECT_EQ(now["keep"], true);
  EXPECT_EQ(working.overlay_places["datablocks_b1"], (OverlayPlace{100, 50}));
  EXPECT_EQ(working.overlay_places["datablocks_b2"], (OverlayPlace{7, 8}));
  // The place also has to reach the file, where it is an x, y pair in the shell section; otherwise
  // the next start would not have it.
  EXPECT_EQ(doc["shell"]["overlay_places"]["datablocks_b1"], json({100, 50}));

  const auto lines = f.events("datablocks_migrated");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(testutil::log_fields(lines[0]),
            json({{"blocks", 2}, {"dropped_over_cap", 0}, {"moved_on_screen", 0}, {"fresh", false}, {"saved", true},
                  {"legacy_kept", true}}));
  // The fields come in the documented order.
  const std::string raw = read_file(f.app() / "logs/shell.log");
  // Searched in the raw text, because a parsed nlohmann::json object sorts its keys and would hide
  // a wrong order.
  EXPECT_NE(raw.find("\"blocks\":2,\"dropped_over_cap\":0,\"moved_on_screen\":0,\"fresh\":false,\"saved\":true,"
                     "\"legacy_kept\":true"),
            std::string::npos);

  // The next start finds the block list and converts nothing.
  migrate_datablocks_at_start(f.app(), 1, working, f.sh->log, one_monitor());
  EXPECT_EQ(f.events("datablocks_migrated").size(), 1u);
}

// Each case gives a load result and a file, and states the log line and which of the two sections
// may end up on disk. A start that may not write logs why; a section that already has a block list
// logs nothing.
TEST(DatablocksAtStart, Outcomes) {
  struct Case {
    const char* name;
    int code;
    std::optional<json> doc;  // settings.json, none: no file
    bool read_only;
    std::optional<json> line;  // datablocks_migrated fields
    bool datablocks_written;
    bool legacy_written;
  };
  // The same line is expected for a missing file, a newer file and a read-only one: nothing is
  // converted, and the old data waits for a normal start.
  const json why = {{"saved", false}, {"why", "settings not loaded this run; left for the next normal start"}};
  const json old = {{"instances", {{{"id", "i"}, {"blocks", {{{"id", "a"}}}}}}}};
  // With no section at all, a fresh list of ten blocks is saved; legacy_kept is then true although
  // no copy is written, as there was nothing to keep. In the oversized case the 600,000 characters
  // of padding get the copy refused, and then the converted block is not saved either: the old
  // section must not be replaced without its copy.
  const std::vector<Case> cases = {
      {"first start without a file", 0, std::nullopt, false, why, false, false},
      {"newer file", 4, json{{"schema_version", 1}, {"datablocks", old}}, false, why, false, false},
      {"read-only file", 1, json{{"schema_version", 1}, {"datablocks", old}}, true, why, false, false},
      {"no section at a normal start", 1, json{{"schema_version", 1}}, false,
       json{{"blocks", 10}, {"dropped_over_cap", 0}, {"moved_on_screen", 0}, {"fresh", true}, {"saved", true},
            {"legacy_kept", true}},
       true, false},
      {"legacy copy refused as too large", 1,
       json{{"schema_version", 1}, {"datablocks", {{"instances", old["instances"]}, {"pad", std::string(600000, 'x')}}}},
       false,
       json{{"blocks", 1}, {"dropped_over_cap", 0}, {"moved_on_screen", 0}, {"fresh", false}, {"saved", false},
            {"legacy_kept", false}},
       false, false},
      {"current model", 1, json{{"schema_version", 1}, {"datablocks", {{"blocks", json::array()}}}}, false,
       std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    ShellFixture f;
    std::string before;
    if (c.doc) {
      f.put_settings(*c.doc);
      before = read_file(f.settings_file());
    }
    // Done after put_settings, which still has to be able to write the file.
    if (c.read_only) std::filesystem::permissions(f.settings_file(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    ShellSettings working = settings_default();
    const DatablocksStartOutcome out = migrate_datablocks_at_start(f.app(), c.code, working, f.sh->log, one_monitor());

    const auto lines = f.events("datablocks_migrated");
    if (c.line) {
      ASSERT_EQ(lines.size(), 1u) << c.name;
      EXPECT_EQ(testutil::log_fields(lines[0]), *c.line) << c.name;
    } else {
      EXPECT_TRUE(lines.empty()) << c.name;
    }
    if (!c.doc) {
      // A first start must not create the settings file just to migrate nothing.
      EXPECT_FALSE(std::filesystem::exists(f.settings_file())) << c.name;
    } else if (!c.datablocks_written && !c.legacy_written) {
      // Byte for byte, so even a rewrite with the same content but other formatting would fail.
      EXPECT_EQ(read_file(f.settings_file()), before) << c.name;
    } else {
      const json doc = f.settings_doc();
      EXPECT_EQ(doc.contains("datablocks_legacy"), c.legacy_written) << c.name;
      EXPECT_TRUE(doc["datablocks"].contains("blocks")) << c.name;
    }
    // A start that may not write remembers the file's time, so the tick reacts only to later changes.
    const bool allowed = c.code == 1 && !c.read_only;
    // Both conditions are needed: a normal load of a file that cannot be written is not allowed to
    // migrate either.
    EXPECT_EQ(out.allowed, allowed) << c.name;
    if (allowed) {
      // A start that may write reports no stamp.
      EXPECT_EQ(out.seen_settings_stamp, std::nullopt) << c.name;
    } else {
      EXPECT_EQ(out.seen_settings_stamp, settings_file_stamp(f.app())) << c.name;
    }
  }
}

// Uses the new block model, so nothing is converted here; what is tested is how places are filled
// in from each block's `start` and how blocks beyond the cap are reported.
TEST(DatablocksAtStart, FillsFirstPlacesAndChecksTheCap) {
  json blocks = json::array();
  // 41 blocks, one more than the cap of 40, which gives the `not_loaded` of 1 and the 40 names
  // below.
  for (int n = 1; n <= 41; ++n) blocks.push_back({{"id", "b" + std::to_string(n)}});
  // Covers rounding and range: 100.5 becomes 101 while -20 stays negative, and the 30000 of the
  // next block is cut to 20000.
  blocks[0]["start"] = {100.5, -20};
  blocks[1]["start"] = {30000, 5};

  // Both load results must give the same places in the working settings; they differ only in
  // whether the places are written to the file.
  for (int code : {1, 2}) {
    ShellFixture f;
    f.put_settings({{"schema_version", 1}, {"datablocks", {{"blocks", blocks}}}});
    ShellSettings working = settings_default();
    const DatablocksStartOutcome out = migrate_datablocks_at_start(f.app(), code, working, f.sh->log, one_monitor());
    EXPECT_TRUE(out.places_added) << code;
    EXPECT_EQ(working.overlay_places["datablocks_b1"], (OverlayPlace{101, -20})) << code;
    EXPECT_EQ(working.overlay_places["datablocks_b2"], (OverlayPlace{20000, 5})) << code;
    // Saved only when the settings were loaded normally; otherwise for this run only.
    EXPECT_EQ(f.settings_doc().value("shell", json::object()).contains("overlay_places"), code == 1) << code;

    const auto over = f.events("datablocks_over_cap");
    ASSERT_EQ(over.size(), 1u) << code;
    EXPECT_EQ(over[0]["level"], "warn");
    EXPECT_EQ(testutil::log_fields(over[0]), json({{"max", 40}, {"not_loaded", 1}})) << code;
    EXPECT_EQ(datablock_names_snapshot().size(), 40u);
  }
}

// A conversion is tried until it is saved, and one that can never be saved is tried once
// for the same old section: the conversion of a long rule text on forty blocks is saved,
// an old section too large to keep as its copy is left alone until it changes.
TEST(DatablocksAtStart, EachOldSectionIsConvertedOrRefusedOnce) {
  // Forty is exactly the cap, so this conversion loses no block to it and tests the size of the
  // text alone.
  json forty = json::array();
  for (int i = 0; i < 40; ++i) forty.push_back({{"id", "k" + std::to_string(i)}, {"field", "lap"}});
  const json long_rules = {{"instances", {{{"id", "i"}, {"when", std::string(700, 'w')}, {"blocks", forty}}}}};
  const json too_large = {{"instances", {{{"id", "i"}, {"blocks", {{{"id", "a"}}}}}}},
                          {"pad", std::string(600000, 'x')}};
  struct Case {
    const char* name;
    json old;
    bool saved;
    // Null means there is no second phase: once saved, the old section is gone and there is
    // nothing left to edit.
    json changed;  // the old section as the user then edits it
  };
  const std::vector<Case> cases = {
      {"long rule text", long_rules, true, nullptr},
      {"too large to keep", too_large, false, {{"instances", too_large["instances"]}, {"pad", std::string(600001, 'x')}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFixture f;
    f.put_settings({{"schema_version", 1}, {"datablocks", c.old}});
    ShellSettings working = settings_default();
    // Three starts must give one log line. After a saved conversion the next start finds the block
    // list; after a refused one it must recognise the same old section and not try again.
    for (int start = 0; start < 3; ++start) {
      (void)migrate_datablocks_at_start(f.app(), 1, working, f.sh->log, one_monitor());
    }
    const auto lines = f.events("datablocks_migrated");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["saved"], c.saved);
    // A refused section stays in its old form, without a block list, so the user's data is still
    // there to be edited.
    EXPECT_EQ(f.settings_doc()["datablocks"].contains("blocks"), c.saved);
    if (c.changed.is_null()) continue;

    json doc = f.settings_doc();
    // The padding is one character longer, 600,001 instead of 600,000. It is still too large to
    // keep, but the changed content alone has to earn a new try, which brings the log to two
    // lines.
    doc["datablocks"] = c.changed;
    f.put_settings(doc);
    (void)migrate_datablocks_at_start(f.app(), 1, working, f.sh->log, one_monitor());
    EXPECT_EQ(f.events("datablocks_migrated").size(), 2u);
  }
}
