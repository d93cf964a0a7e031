/*
 * Checks the reader and the writer of the shell's settings record against a table of its members.
 * Each row gives a name, a kind and a default; the kind selects a set of probes, and each probe
 * goes through settings_from_json and back through settings_to_json before it is compared. The
 * table also fixes the order of the members. Rules that do not fit one row have tests of their
 * own: hotkeys that depend on whether anything is stored, the two backoff delays, and the two
 * maps. The last test closes the circle by writing whole records and reading them back.
 */
#include "settings/shell_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nlohmann::json;

namespace {

// The kinds differ in what they do with a bad value, as probes_for spells out. B is a boolean, C a
// whole number with bounds of its own, and P a signed position held within 20000 either way. T is
// a trimmed text of at most 120 characters, F a text of up to 260 that is kept as it stands, and L
// a list of at most 16 such texts.
enum class Kind { B, C, P, T, F, L };

struct KeyRow {
  const char* key;
  Kind kind;
  json def;  // the default as written back
  // The bounds are read for C rows only; the other kinds leave them at 0.
  int64_t lo = 0;
  int64_t hi = 0;
};

// Every member of the record in its own order, with its default and bounds.
const std::vector<KeyRow>& key_rows() {
  using K = Kind;
  // Built once and shared by reference. The order is part of the test, so a new member has to be
  // entered at its place in the record, not at the end. Adding one ahead of alerts_enabled also
  // shifts the position at which overlay_places is inserted further down.
  static const std::vector<KeyRow> rows = {
      {"auto_restart", K::B, true},
      {"max_restarts", K::C, 5, 0, 20},
      {"restart_window_secs", K::C, 120, 10, 3600},
      {"backoff_initial_ms", K::C, 500, 100, 10000},
      {"backoff_max_ms", K::C, 30000, 100, 120000},
      {"test_overlay_enabled", K::B, false},
      {"test_overlay_x", K::P, 40},
      {"test_overlay_y", K::P, 40},
      {"test_overlay_w", K::C, 340, 100, 2000},
      {"test_overlay_h", K::C, 190, 50, 1200},
      {"relative_enabled", K::B, true},
      {"relative_x", K::P, 1160},
      {"relative_y", K::P, 40},
      {"relative_w", K::C, 780, 100, 2000},
      {"relative_h", K::C, 420, 50, 1200},
      {"standings_enabled", K::B, true},
      {"standings_x", K::P, 1160},
      {"standings_y", K::P, 480},
      {"standings_w", K::C, 780, 100, 3000},
      {"standings_h", K::C, 520, 50, 3000},
      {"fuel_enabled", K::B, true},
      {"fuel_x", K::P, 40},
      {"fuel_y", K::P, 480},
      {"fuel_w", K::C, 420, 100, 3000},
      {"fuel_h", K::C, 360, 50, 3000},
      {"flag_enabled", K::B, true},
      {"flag_placed", K::B, false},
      {"flag_x", K::P, 0},
      {"flag_y", K::P, 0},
      {"flag_w", K::C, 300, 100, 3000},
      {"flag_h", K::C, 260, 50, 3000},
      {"tiktok_enabled", K::B, false},
      {"tiktok_x", K::P, 40},
      {"tiktok_y", K::P, 40},
      {"tiktok_w", K::C, 540, 100, 3000},
      {"tiktok_h", K::C, 960, 50, 3000},
      {"chat_enabled", K::B, false},
      {"chat_x", K::P, 40},
      {"chat_y", K::P, 300},
      {"chat_w", K::C, 420, 100, 3000},
      {"chat_h", K::C, 400, 40, 3000},
      {"stream_overlays_enabled", K::B, false},
      {"stream_overlays_x", K::P, 40},
      {"stream_overlays_y", K::P, 40},
      {"stream_overlays_w", K::C, 960, 100, 6000},
      {"stream_overlays_h", K::C, 540, 50, 3000},
      {"delta_enabled", K::B, false},
      {"delta_placed", K::B, false},
      {"delta_x", K::P, 0},
      {"delta_y", K::P, 0},
      {"delta_w", K::C, 640, 100, 3000},
      {"delta_h", K::C, 110, 30, 3000},
      {"battle_enabled", K::B, false},
      {"battle_placed", K::B, false},
      {"battle_x", K::P, 0},
      {"battle_y", K::P, 0},
      {"battle_w", K::C, 320, 60, 3000},
      {"battle_h", K::C, 90, 20, 3000},
      {"wind_enabled", K::B, false},
      {"wind_placed", K::B, false},
      {"wind_x", K::P, 0},
      {"wind_y", K::P, 0},
      {"wind_w", K::C, 380, 60, 3000},
      {"wind_h", K::C, 230, 20, 3000},
      {"telemetry_enabled", K::B, false},
      {"telemetry_placed", K::B, false},
      {"telemetry_x", K::P, 0},
      {"telemetry_y", K::P, 0},
      {"telemetry_w", K::C, 520, 60, 4000},
      {"telemetry_h", K::C, 320, 20, 3000},
      {"datablocks_enabled", K::B, false},
      {"pitlimiter_enabled", K::B, false},
      {"rejoin_enabled", K::B, false},
      {"blindspot_enabled", K::B, false},
      {"abs_enabled", K::B, false},
      {"pitdash_enabled", K::B, false},
      {"trackstatus_enabled", K::B, false},
      {"radio_enabled", K::B, false},
      {"gforce_enabled", K::B, false},
      {"heartrate_enabled", K::B, false},
      {"incidents_enabled", K::B, false},
      {"trackmap_enabled", K::B, true},
      {"ask_engineer_enabled", K::B, true},
      // overlay_places has its own test
      {"alerts_enabled", K::B, true},
      // With a stored record that has members, as every probe here has.
      {"hotkey_hide_all", K::T, "Ctrl+Shift+H"},
      {"hotkey_move_all", K::T, "Ctrl+Shift+M"},
      {"hotkey_iracing_ui", K::T, "Ctrl+Shift+U"},
      {"hotkey_delta_cycle", K::T, "Ctrl+Shift+D"},
      {"hotkey_telemetry_view", K::T, "Ctrl+Shift+G"},
      {"hotkey_alerts_mute", K::T, "Ctrl+Alt+M"},
      {"control_saved", K::B, false},
      {"control_x", K::P, 0},
      {"control_y", K::P, 0},
      {"control_w", K::C, 0, 0, 8000},
      {"control_h", K::C, 0, 0, 8000},
      {"control_on_top", K::B, false},
      {"control_max", K::B, false},
      {"panel_at_start", K::B, true},
      {"panel_auto_hide", K::B, true},
      {"minimize_to_tray", K::B, false},
      {"core_enabled", K::B, true},
      {"core_python", K::F, "python"},
      {"core_dir", K::F, ""},
      {"core_args", K::L, json::array({"--live"})},
      {"locked_overlays", K::L, json::array()},
      // action_keys has its own test
  };
  return rows;
}

// One stored value and what the record must write back for it.
struct Probe {
  std::string stored;  // JSON text, so numbers keep the kind they have in a file
  json expected;       // `def` stands for the row's default
};

// Passes one member through the reader and the writer, so what is compared is the written form.
// For backoff_max_ms the initial delay is set to its lowest value: with the default of 500, the
// probe for the lower bound of 100 would come back as 500.
json read_back(const char* key, const json& value) {
  json stored = {{key, value}};
  // backoff_max_ms is raised to backoff_initial_ms; keep that out of the way here.
  if (std::string(key) == "backoff_max_ms") stored["backoff_initial_ms"] = 100;
  return settings_to_json(settings_from_json(stored))[key];
}

std::vector<Probe> probes_for(const KeyRow& r) {
  const json def = r.def;
  // One character over the limit for T; a text of 120 still passes.
  const std::string long_text(121, 'a');
  // Exactly at the limit for F and for list entries. The probes add a `q` to get 261 characters.
  const std::string path_260(260, 'p');
  switch (r.kind) {
    case Kind::B:
      return {{"true", true}, {"false", false}, {"1", def}, {"\"true\"", def}, {"null", def}};
    // Too large or too small a number is clamped, but a negative one gives the default instead of
    // the lower bound. For max_restarts, with default 5 and bounds 0 to 20, 21 becomes 20 while -1
    // becomes 5. `100.0` and `1e2` are whole in value, but JSON reads them as floating-point
    // numbers, and those give the default.
    case Kind::C: {
      std::vector<Probe> p = {
          {std::to_string(r.lo), r.lo},
          {std::to_string(r.hi), r.hi},
          {std::to_string(r.hi + 1), r.hi},
          {"18446744073709551615", r.hi},  // the largest unsigned 64-bit value still clamps
          {"-1", def},
          {"2.5", def},
          {"100.0", def},
          {"1e2", def},
          {"\"7\"", def},
          {"[]", def},
      };
      // With a lower bound of 0 the next value down would be -1, which gives the default rather
      // than the bound and already has its probe.
      if (r.lo > 0) p.push_back({std::to_string(r.lo - 1), r.lo});
      return p;
    }
    // Negative numbers are valid here and clamp like positive ones. 9223372036854775808 is one
    // more than a signed 64-bit number can hold and gives the default, while the smallest such
    // number still fits and clamps to -20000.
    case Kind::P:
      return {{"-30000", -20000}, {"30000", 20000},        {"-20000", -20000},
              {"-5", -5},         {"100.5", def},          {"-0.0", def},
              {"\"5\"", def},     {"9223372036854775808", def}, {"-9223372036854775808", -20000}};
    // Trimming covers the no-break space and the ideographic space as well as ASCII blanks. A
    // blank text becomes an empty one, which counts as a value and does not bring the default
    // back; a text that is too long does.
    case Kind::T:
      return {{"\"  Ctrl+K \\t\"", "Ctrl+K"},
              {"\"   \"", ""},
              {"\"\"", ""},
              {"\"" + long_text + "\"", def},
              {"\"\\u00a0Alt+X\\u3000\"", "Alt+X"},
              {"5", def}};
    // Nothing is trimmed, since blanks can be part of a path. A text with a NUL character in it
    // gives the default.
    case Kind::F:
      return {{"\" C:/x y \"", " C:/x y "},
              {"\"\"", ""},
              {"\"" + path_260 + "\"", path_260},
              {"\"" + path_260 + "q\"", def},
              {"\"a\\u0000b\"", def},
              {"false", def}};
    // A list is taken whole or not at all: one entry of the wrong kind, with a NUL or over 260
    // characters gives the default for the entire list.
    case Kind::L: {
      json sixteen = json::array();
      // The leading blank shows that entries are not trimmed.
      for (int i = 0; i < 16; ++i) sixteen.push_back(" a" + std::to_string(i));
      json seventeen = sixteen;
      seventeen.push_back("x");
      return {{"[]", json::array()},
              {sixteen.dump(), sixteen},
              {seventeen.dump(), def},
              {"[\"a\", 1]", def},
              {"[\"a\", \"b\\u0000\"]", def},
              {"[\"" + path_260 + "q\"]", def},
              {"\"--live\"", def}};
    }
  }
  return {};
}

TEST(ShellSettings, EveryMemberReadsWithItsDefaultKindAndBounds) {
  // The unknown member is there so that the stored object is not empty. With an empty one,
  // hotkey_hide_all and hotkey_move_all would come out empty and not match their rows.
  const json defaults = settings_to_json(settings_from_json(json::object({{"x", 1}})));
  for (const KeyRow& r : key_rows()) {
    SCOPED_TRACE(r.key);
    // A missing member takes its default.
    EXPECT_EQ(defaults.at(r.key), r.def);
    for (const Probe& p : probes_for(r)) {
      SCOPED_TRACE(p.stored);
      EXPECT_EQ(read_back(r.key, json::parse(p.stored)), p.expected);
    }
  }
}

TEST(ShellSettings, MembersAreTheTableInOrder) {
  std::vector<std::string> expected;
  for (const KeyRow& r : key_rows()) expected.push_back(r.key);
  // 83 rows come before alerts_enabled, so this puts overlay_places between ask_engineer_enabled
  // and alerts_enabled. The two maps are missing from the table because they have their own tests,
  // and must be added to get the full list.
  expected.insert(expected.begin() + 83, "overlay_places");
  expected.push_back("action_keys");
  const auto& names = shell_settings_member_names();
  ASSERT_EQ(names.size(), kShellSettingsMemberCount);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), expected);

  // The written object holds every member but an empty overlay_places.
  json written = settings_to_json(settings_default());
  // Only overlay_places is left out when empty; an empty action_keys is still written, as an empty
  // object.
  EXPECT_EQ(written.size(), kShellSettingsMemberCount - 1);
  EXPECT_FALSE(written.contains("overlay_places"));
  EXPECT_EQ(written.at("action_keys"), json::object());
}

// These hotkeys get their defaults only if the stored value is an object with at least one member.
// That member may be unknown or of the wrong kind. A stored empty text is a choice and stays
// empty, while the other hotkey still gets its default.
TEST(ShellSettings, ConditionalHotkeysDependOnWhetherAnythingIsStored) {
  struct Case {
    json stored;
    std::string hide_all, move_all;
  };
  const std::vector<Case> cases = {
      {json(), "", ""},
      {json("shell"), "", ""},
      {json::array({1}), "", ""},
      {json::object(), "", ""},
      {json{{"auto_restart", false}}, "Ctrl+Shift+H", "Ctrl+Shift+M"},
      {json{{"unknown_member", 1}}, "Ctrl+Shift+H", "Ctrl+Shift+M"},
      {json{{"hotkey_hide_all", 7}}, "Ctrl+Shift+H", "Ctrl+Shift+M"},
      {json{{"hotkey_hide_all", ""}}, "", "Ctrl+Shift+M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.dump());
    const ShellSettings s = settings_from_json(c.stored);
    EXPECT_EQ(s.hotkey_hide_all, c.hide_all);
    EXPECT_EQ(s.hotkey_move_all, c.move_all);
  }
  // Reading nothing gives exactly the default record, so that record has these two hotkeys empty
  // as well.
  EXPECT_EQ(settings_from_json(json()), settings_default());
}

TEST(ShellSettings, BackoffMaxIsRaisedToTheInitialDelay) {
  struct Case {
    json stored;
    uint64_t initial, max;
  };
  // The bounds and the raise work together. An initial delay of 20000 is clamped to 10000, below
  // the default maximum of 30000, so nothing is raised. A maximum of 50 is under both its own
  // bound of 100 and the initial 9000, and ends at 9000.
  const std::vector<Case> cases = {
      {{{"backoff_initial_ms", 8000}, {"backoff_max_ms", 1000}}, 8000, 8000},
      {{{"backoff_initial_ms", 20000}}, 10000, 30000},
      {{{"backoff_initial_ms", 9000}, {"backoff_max_ms", 50}}, 9000, 9000},
      {{{"backoff_initial_ms", 200}, {"backoff_max_ms", 300}}, 200, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.dump());
    const ShellSettings s = settings_from_json(c.stored);
    EXPECT_EQ(s.backoff_initial_ms, c.initial);
    EXPECT_EQ(s.backoff_max_ms, c.max);
  }
}

// An entry that breaks a rule is dropped by itself, without harm to its neighbours. Unlike the
// position members, a value out of range is not clamped: `pitdash` with 30000 disappears.
// `relative` is dropped in spite of its valid pair, as its position has members of its own. Block
// ids must be lower case, not empty and shorter than 25 characters.
TEST(ShellSettings, OverlayPlacesKeepOnlyValidEntries) {
  const json stored = json::parse(R"({"overlay_places": {
      "relative": [1, 2],
      "trackmap": [-20000, 20000],
      "heartrate": [5, 6, 7],
      "datablocks_b1": [10, 20],
      "datablocks_B1": [10, 20],
      "datablocks_": [10, 20],
      "datablocks_abcdefghijklmnopqrstuvwxy": [1, 1],
      "pitdash": [30000, 0],
      "abs": [1.5, 2],
      "radio": [1],
      "gforce": "1,2",
      "rejoin": [1, "2"],
      "Trackmap": [3, 4]
  }})");
  const ShellSettings s = settings_from_json(stored);
  // Of the three numbers stored for `heartrate` the first two are taken.
  const std::map<std::string, OverlayPlace> expected = {
      {"datablocks_b1", {10, 20}}, {"heartrate", {5, 6}}, {"trackmap", {-20000, 20000}}};
  EXPECT_EQ(s.overlay_places, expected);
  EXPECT_EQ(settings_to_json(s).at("overlay_places"),
            json::parse(R"({"datablocks_b1": [10, 20], "heartrate": [5, 6], "trackmap": [-20000, 20000]})"));
  // A value that is no object gives an empty map, not an error.
  EXPECT_TRUE(settings_from_json(json{{"overlay_places", json::array({1, 2})}}).overlay_places.empty());
}

// Names must match exactly, including case. The length is measured after trimming: `toggle_wind`
// is stored with 122 characters and kept with 120, while `toggle_delta` has 121 without any blanks
// and is dropped. Unlike the hotkey members, an empty or blank text removes the entry instead of
// being kept.
TEST(ShellSettings, ActionKeysKeepKnownNamesWithUsableTexts) {
  const json stored = {{"action_keys",
                        {{"toggle_relative", "  Ctrl+1  "},
                         {"pitdash_clear", "Joy1 B3 [ab12]"},
                         {"toggle_nothing", "Ctrl+2"},
                         {"TOGGLE_FUEL", "Ctrl+3"},
                         {"toggle_fuel", 3},
                         {"toggle_flag", ""},
                         {"toggle_chat", " \t "},
                         {"toggle_delta", std::string(121, 'k')},
                         {"toggle_wind", " " + std::string(120, 'w') + " "}}}};
  const ShellSettings s = settings_from_json(stored);
  const std::map<std::string, std::string> expected = {{"pitdash_clear", "Joy1 B3 [ab12]"},
                                                       {"toggle_relative", "Ctrl+1"},
                                                       {"toggle_wind", std::string(120, 'w')}};
  EXPECT_EQ(s.action_keys, expected);
}

TEST(ShellSettings, RecordSurvivesAWriteAndARead) {
  // Starting from an object with a member gives the hotkeys their defaults, so the empty
  // hotkey_hide_all set below differs from what a missing member would give.
  ShellSettings s = settings_from_json(json{{"auto_restart", false}});
  // Many of the values from here on sit exactly on a bound, where a reader that clamps one step
  // too early would change them.
  s.max_restarts = 0;
  s.restart_window_secs = 3600;
  s.backoff_initial_ms = 900;
  // Equal to the initial delay, the lowest maximum that is not raised.
  s.backoff_max_ms = 900;
  s.relative_x = -20000;
  s.relative_y = 20000;
  s.relative_w = 2000;
  s.stream_overlays_w = 6000;
  s.flag_placed = true;
  s.flag_x = -1;
  s.chat_h = 40;
  s.control_w = 0;
  s.control_saved = true;
  s.overlay_places = {{"trackmap", {-5, 7}}, {"datablocks_z9", {0, 0}}};
  s.hotkey_hide_all = "";
  s.hotkey_alerts_mute = "Ctrl+Alt+Ñ";
  s.core_python = " /usr/bin/python3 ";
  s.core_dir = "";
  s.core_args = {};
  // The empty entry has to survive: in a list it is a valid text, unlike in action_keys.
  s.locked_overlays = {"relative", "datablocks_z9", ""};
  s.action_keys = {{"panel", "F9"}, {"ask_engineer", "Joy2 B1 [x]"}};

  // The last two records have empty hotkeys. They survive because the writer stores them as empty
  // texts; if it left them out, the next read would find an object with members and fill in the
  // defaults.
  for (const ShellSettings& record : {s, settings_default(), settings_from_json(json::object())}) {
    const json written = settings_to_json(record);
    EXPECT_EQ(settings_from_json(written), record);
    // Through the file's text too, where numbers come back as unsigned or signed.
    EXPECT_EQ(settings_from_json(json::parse(written.dump(2))), record);
  }
}

}  // namespace
