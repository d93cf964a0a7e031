// Every table derived from the overlay catalogue, written out as the program has it.
// A kind added or changed in the catalogue must show up here on purpose.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "overlay/overlay_process.h"
#include "overlay/overlay_window.h"
#include "overlay/size_file.h"
#include "settings/catalogue.h"
#include "settings/overlay_switch.h"
#include "settings/presets.h"
#include "settings/section_store.h"
#include "settings/shell_settings.h"
#include "shell/crash_records.h"
#include "supervisor/child_table.h"
#include "test_util.h"

namespace {

using Names = std::vector<std::string>;

// Builds an owned list from any range whose elements can construct a `std::string`, so a table of
// string views is compared with, and printed beside, the expected names. The comparison is by
// position: two swapped names fail as surely as a missing one.
template <typename List>
Names names(const List& list) {
  return Names(list.begin(), list.end());
}

// Pins the 26 fixed child names in order, then switches the overlays on one at a time to show that
// no switch starts a second child. Data blocks are absent from this list although they have a
// switch and a settings section.
TEST(CatalogueTables, ChildTableStartList) {
  const Names expected = {
      "core",      "test",       "relative",     "standings",  "fuel",   "flag",    "tiktok",   "chat",
      "stream_overlays", "delta", "battle",      "wind",       "telemetry", "pitlimiter", "incidents", "trackmap",
      "rejoin",    "blindspot",  "abs",          "pitdash",    "trackstatus", "radio", "gforce",  "heartrate",
      "alerts",    "ask_engineer"};
  EXPECT_EQ(names(fixed_child_names()), expected);
  // The constant must move together with the list, so adding a child means changing both.
  EXPECT_EQ(kFixedChildCount, expected.size());

  // Each plain overlay row starts by its own `<name>_enabled` member and no other.
  testutil::TempDir dir;
  // Going through JSON lets the test reach a member by a name built at run time, which the struct
  // itself cannot offer.
  nlohmann::json all_off = settings_to_json(settings_default());
  // Some overlays are on by default, `relative` among them, so everything is cleared first;
  // otherwise those would be wanted in every round below.
  for (const std::string& name : expected) {
    // `find` rather than `[]`, because indexing with a missing key would add a member the record
    // does not have.
    if (auto it = all_off.find(name + "_enabled"); it != all_off.end()) *it = false;
  }
  for (const std::string& name : expected) {
    // These four get no round of their own, yet they stay in the inner loop as `other`. So when
    // `chat_enabled` alone is on, `chat` must be wanted while `alerts`, `core` and the rest must
    // not.
    if (name == "core" || name == "test" || name == "alerts" || name == "ask_engineer") continue;
    SCOPED_TRACE(name);
    // A fresh copy each round keeps one round's switch from leaking into the next.
    nlohmann::json on = all_off;
    on[name + "_enabled"] = true;
    for (const std::string& other : expected) {
      // `no_core` is set so that `core` answers false here like any other child that was not
      // switched on. The temporary folder stands in for the application folder.
      const bool wanted = fixed_child_wanted(other, settings_from_json(on), RunOptions{.no_core = true}, dir.path());
      EXPECT_EQ(wanted, other == name) << other;
    }
  }
}

TEST(CatalogueTables, OverlaySwitchTable) {
  struct Row {
    std::string name, member, title;
  };
  // The 24 rows in table order. `datablocks` has a row here under its bare name, while `alerts`,
  // `core` and `test` have none and so cannot be switched through this table.
  const std::vector<Row> expected = {
      {"relative", "relative_enabled", "Relative"},
      {"standings", "standings_enabled", "Standings"},
      {"fuel", "fuel_enabled", "Fuel"},
      {"flag", "flag_enabled", "Flag"},
      {"chat", "chat_enabled", "Multi Chat"},
      {"delta", "delta_enabled", "Delta"},
      {"battle", "battle_enabled", "Battle"},
      {"wind", "wind_enabled", "Wind"},
      {"telemetry", "telemetry_enabled", "Telemetry"},
      {"tiktok", "tiktok_enabled", "TikTok"},
      {"stream_overlays", "stream_overlays_enabled", "Stream Overlays"},
      {"datablocks", "datablocks_enabled", "Data Blocks"},
      {"pitlimiter", "pitlimiter_enabled", "Pit Limiter"},
      {"incidents", "incidents_enabled", "Incident tracker"},
      {"ask_engineer", "ask_engineer_enabled", "Ask the Engineer"},
      {"trackmap", "trackmap_enabled", "Track Map"},
      {"rejoin", "rejoin_enabled", "Track Rejoin"},
      {"blindspot", "blindspot_enabled", "Blind Spot"},
      {"abs", "abs_enabled", "ABS"},
      {"pitdash", "pitdash_enabled", "Pit Dash"},
      {"trackstatus", "trackstatus_enabled", "Track Status"},
      {"radio", "radio_enabled", "Who's Talking"},
      {"gforce", "gforce_enabled", "G-Force"},
      {"heartrate", "heartrate_enabled", "Heart Rate"},
  };
  const auto& table = overlay_switch_table();
  // Stops the test on a length mismatch, since the loop indexes `table` by the expected length and
  // would read past the end of a shorter one.
  ASSERT_EQ(table.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(table[i].name, expected[i].name);
    EXPECT_EQ(table[i].member, expected[i].member);
    EXPECT_EQ(table[i].title, expected[i].title);
  }
}

TEST(CatalogueTables, SizeRangesAndWidthCaps) {
  struct Row {
    std::string name;
    int32_t min, max;
  };
  // Three groups of limits: the first five rows run from 50 to 200, the two stream pages from 20
  // to 100, and the others from 50 to 250.
  const std::vector<Row> expected = {
      {"relative", 50, 200},     {"standings", 50, 200},   {"fuel", 50, 200},        {"flag", 50, 200},
      {"chat", 50, 200},         {"delta", 50, 250},       {"battle", 50, 250},      {"wind", 50, 250},
      {"telemetry", 50, 250},    {"pitlimiter", 50, 250},  {"incidents", 50, 250},   {"ask_engineer", 50, 250},
      {"trackmap", 50, 250},     {"rejoin", 50, 250},      {"abs", 50, 250},         {"pitdash", 50, 250},
      {"trackstatus", 50, 250},  {"radio", 50, 250},       {"gforce", 50, 250},      {"heartrate", 50, 250},
      {"stream_overlays", 20, 100}, {"tiktok", 20, 100},
  };
  const auto& rows = size_rows();
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(rows[i].name, expected[i].name);
    EXPECT_EQ(rows[i].range.min, expected[i].min);
    EXPECT_EQ(rows[i].range.max, expected[i].max);
  }
  // A data-block instance is in none of the rows above, but the lookup still answers for it, with
  // a wider range of its own.
  const auto block = size_range("datablocks_b1");
  // Must stop the test when empty, because the next lines dereference the optional.
  ASSERT_TRUE(block);
  EXPECT_EQ(block->min, 50);
  EXPECT_EQ(block->max, 300);
  // Having a switch does not imply having a size: `blindspot` can be turned on but has no range.
  // Bare `datablocks` has none either; only its instances do.
  for (const char* none : {"blindspot", "alerts", "test", "datablocks", "core"}) {
    EXPECT_FALSE(size_range(none)) << none;
  }

  // Only these two kinds carry a width.
  Names capped;
  // Walks the whole catalogue instead of a chosen few names, so a kind that newly gains a cap
  // makes the list longer and fails.
  for (const OverlayKind& k : overlay_kinds()) {
    if (has_width_cap(k.name)) capped.emplace_back(k.name);
  }
  // The parentheses around the braced list keep its comma from splitting the macro's arguments.
  EXPECT_EQ(capped, (Names{"relative", "standings"}));
  EXPECT_FALSE(has_width_cap("datablocks_b1"));
}

TEST(CatalogueTables, SettingsSections) {
  // 29 sections in order. Besides the overlays' own, they include `core`, `theme`, `beta`,
  // `newview` and `datablocks_legacy`, while `alerts` and `test` have no section to read.
  const Names expected = {"core",      "theme",      "relative",     "standings",    "fuel",
                          "flag",      "beta",       "tiktok",       "chat",         "stream_overlays",
                          "delta",     "battle",     "wind",         "telemetry",    "datablocks",
                          "datablocks_legacy",       "pitlimiter",   "incidents",    "ask_engineer",
                          "trackmap",  "newview",    "rejoin",       "blindspot",    "abs",
                          "pitdash",   "trackstatus", "radio",       "gforce",       "heartrate"};
  EXPECT_EQ(names(readable_sections()), expected);
}

TEST(CatalogueTables, PresetSectionsAndPlaces) {
  EXPECT_EQ(names(preset_section_names()), (Names{"theme", "relative", "standings", "fuel", "flag", "delta", "battle",
                                                   "wind", "telemetry", "stream_overlays", "tiktok"}));
  // The places are the preset sections above, in the same order, less `theme`, `stream_overlays`
  // and `tiktok`: a preset carries those three sections without a place.
  EXPECT_EQ(names(preset_place_names()),
            (Names{"relative", "standings", "fuel", "flag", "delta", "battle", "wind", "telemetry"}));
}

TEST(CatalogueTables, CrashReportLogs) {
  // The shell and the core log under their plain names, the others under `overlay-<name>.log`. Not
  // every overlay is listed: `pitlimiter` and `radio`, for example, are not.
  const Names expected = {"shell.log",
                          "core.log",
                          "overlay-relative.log",
                          "overlay-standings.log",
                          "overlay-fuel.log",
                          "overlay-flag.log",
                          "overlay-tiktok.log",
                          "overlay-chat.log",
                          "overlay-stream_overlays.log",
                          "overlay-delta.log",
                          "overlay-battle.log",
                          "overlay-wind.log",
                          "overlay-telemetry.log",
                          "overlay-datablocks.log",
                          "overlay-alerts.log",
                          "overlay-trackmap.log"};
  EXPECT_EQ(names(crash_report_logs()), expected);
}

// Which windows take the mouse outside move mode: the incident list alone. A data-block
// instance and a name of no kind let clicks through.
TEST(CatalogueTables, WindowsThatTakeClicks) {
  // First the flag is read from every kind, then the lookup by name is asked, since only the
  // lookup meets names that are no kind.
  Names taking;
  for (const OverlayKind& k : overlay_kinds()) {
    if (k.takes_clicks) taking.emplace_back(k.name);
  }
  EXPECT_EQ(taking, Names{"incidents"});
  for (const char* name : {"incidents", "relative", "datablocks_b1", "test", "no_such_kind"}) {
    // The view makes this a comparison of text; `==` between two `const char*` would compare
    // addresses.
    EXPECT_EQ(overlay_takes_clicks(name), std::string_view(name) == "incidents") << name;
  }
}

// Which windows keep their page's storage across runs, each in a folder of its own under
// the application folder: the Delta's laps, the Pit Limiter's learned points, and the
// Stream Overlays' Pit Limiter box's own (`OmbrikPitBox.STORE_KEY`). A data-block
// instance and a name of no kind keep nothing.
TEST(CatalogueTables, WindowsThatKeepPageStorage) {
  Names keeping;
  for (const OverlayKind& k : overlay_kinds()) {
    if (k.page_storage) keeping.emplace_back(k.name);
  }
  // In catalogue order, which is why `pitlimiter` comes last here though the rows below list it
  // second.
  EXPECT_EQ(keeping, (Names{"delta", "tiktok", "stream_overlays", "pitlimiter"}));
  const std::filesystem::path root = "/app";
  // The folder is named after the kind, so two windows never share one. No storage is an empty
  // optional, not an empty path.
  const std::vector<std::pair<std::string, std::optional<std::filesystem::path>>> rows = {
      {"stream_overlays", root / "page_storage" / "stream_overlays"},
      {"pitlimiter", root / "page_storage" / "pitlimiter"},
      {"delta", root / "page_storage" / "delta"},
      {"tiktok", root / "page_storage" / "tiktok"},
      {"relative", std::nullopt},
      {"datablocks_b1", std::nullopt},
      {"no_such_kind", std::nullopt},
  };
  for (const auto& [name, dir] : rows) EXPECT_EQ(overlay_storage_dir(root, name), dir) << name;
}

// Which overlay processes run the web engine in one process when asked to: all but the
// kinds whose pages show outside content, whether or not a page keeps its storage in a
// profile of its own. The shell and every name that opens no kind of its own
// are written out too.
TEST(CatalogueTables, EngineProcessesByKind) {
  // A made-up environment in which only this variable is set, so the result does not depend on how
  // the machine running the test is configured.
  const platform::EnvLookup env = [](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "OMBRIK_SINGLE_PROCESS") return "1";
    return std::nullopt;
  };
  // The path under test: a name becomes an engine user, and that user together with the
  // environment decides the process model.
  auto processes = [&](std::string_view name) { return webview::engine_processes(env, overlay_engine_user(name)); };
  const Names separate = {"chat", "tiktok", "stream_overlays", "alerts"};
  Names got_separate;
  size_t single = 0;
  for (const OverlayKind& k : overlay_kinds()) {
    // The per-instance kind is asked for by an instance's name, because its bare name is not a
    // window and would be judged as the test overlay. The instance name is fixed, so another
    // per-instance kind would need its own here.
    const std::string name = k.per_instance ? "datablocks_b1" : std::string(k.name);
    if (processes(name) == webview::EngineProcesses::separate) {
      got_separate.push_back(name);
    } else {
      ++single;
    }
  }
  EXPECT_EQ(got_separate, separate);
  // Each kind lands in exactly one of the two tallies, so the single ones are all kinds less the
  // four separate ones.
  EXPECT_EQ(single, overlay_kinds().size() - separate.size());

  // A name of no kind opens the test overlay, in one process.
  EXPECT_EQ(processes("no_such_kind"), webview::EngineProcesses::single);
  EXPECT_EQ(processes("datablocks"), webview::EngineProcesses::single);
  // A default engine user is the shell's: it stays with separate processes even though the
  // variable asks for one.
  EXPECT_EQ(webview::engine_processes(env, webview::EngineUser{}), webview::EngineProcesses::separate);
}

}  // namespace
