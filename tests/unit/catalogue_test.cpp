/*
 * Checks the lookups that turn an overlay's name into its page and window title, its registry row,
 * and its on or off state in a settings record. Each lookup has its own answer for a name it does
 * not know: the test overlay's entry, a null row, or `none`. The registry is also held against the
 * switch table and the written settings, matched by name, so titles and member names cannot drift
 * apart. To try a switch, the record is written to JSON, one member is changed, and the result is
 * read back into a record.
 */
#include "settings/catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/overlay_switch.h"
#include "settings/shell_settings.h"

namespace {

TEST(Catalogue, EntryForEveryKindOfName) {
  struct Case {
    std::string given;
    CatalogueEntry expected;
  };
  // The longest instance id accepted: `datablocks_` plus 24 characters keeps its name, and one
  // character more falls back to `test`. An empty id and one with a capital letter fall back too.
  const std::string id24(24, 'a');
  // Each entry is the name, the page and the window title. The name in the answer can differ from
  // the one given: `../relative` comes back as `test`, so the caller's text never reaches the page
  // name.
  const std::vector<Case> cases = {
      {"telemetry", {"telemetry", "telemetry.html", "Ombrik Telemetry"}},
      {"fuel", {"fuel", "fuel.html", "Ombrik Fuel Calculator"}},
      {"radio", {"radio", "radio.html", "Ombrik Who's Talking"}},
      {"alerts", {"alerts", "chat_alerts.html", "Ombrik Alert Sounds"}},
      {"test", {"test", "test_overlay.html", "Ombrik test overlay"}},
      {"datablocks_b1", {"datablocks_b1", "datablocks.html", "Ombrik Data Block"}},
      {"datablocks_" + id24, {"datablocks_" + id24, "datablocks.html", "Ombrik Data Block"}},
      // Anything else opens the test overlay under the name `test`.
      {"datablocks_" + id24 + "a", {"test", "test_overlay.html", "Ombrik test overlay"}},
      {"datablocks_", {"test", "test_overlay.html", "Ombrik test overlay"}},
      {"datablocks_B1", {"test", "test_overlay.html", "Ombrik test overlay"}},
      {"datablocks", {"test", "test_overlay.html", "Ombrik test overlay"}},
      {"Relative", {"test", "test_overlay.html", "Ombrik test overlay"}},
      {"../relative", {"test", "test_overlay.html", "Ombrik test overlay"}},
      {"", {"test", "test_overlay.html", "Ombrik test overlay"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(catalogue_entry(c.given), c.expected);
  }
}

TEST(Catalogue, RegistryRowsInOrderWithTheirFlags) {
  struct Row {
    const char* name;
    const char* display;
    bool own_place;
  };
  // 23 rows, the switch table's 24 less `datablocks`. The first eleven do not keep their own
  // place, and the twelve from `pitlimiter` on do.
  const std::vector<Row> expected = {
      {"relative", "Relative", false},
      {"standings", "Standings", false},
      {"fuel", "Fuel", false},
      {"flag", "Flag", false},
      {"chat", "Multi Chat", false},
      {"delta", "Delta", false},
      {"battle", "Battle", false},
      {"wind", "Wind", false},
      {"telemetry", "Telemetry", false},
      {"tiktok", "TikTok", false},
      {"stream_overlays", "Stream Overlays", false},
      {"pitlimiter", "Pit Limiter", true},
      {"incidents", "Incident tracker", true},
      {"ask_engineer", "Ask the Engineer", true},
      {"trackmap", "Track Map", true},
      {"rejoin", "Track Rejoin", true},
      {"blindspot", "Blind Spot", true},
      {"abs", "ABS", true},
      {"pitdash", "Pit Dash", true},
      {"trackstatus", "Track Status", true},
      {"radio", "Who's Talking", true},
      {"gforce", "G-Force", true},
      {"heartrate", "Heart Rate", true},
  };
  const auto& registry = overlay_registry();
  ASSERT_EQ(registry.size(), expected.size());
  // The default record as written out, used to show that each row's `enabled_key` names a real
  // boolean member; `at` throws on a key that is missing.
  const nlohmann::json written = settings_to_json(settings_default());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(registry[i].name, expected[i].name);
    EXPECT_EQ(registry[i].display_name, expected[i].display);
    EXPECT_EQ(registry[i].keeps_own_place, expected[i].own_place);
    // Compared on every row, so the flag must be set for `ask_engineer` and clear for all the
    // others.
    EXPECT_EQ(registry[i].needs_engineer_switch, registry[i].name == "ask_engineer");
    EXPECT_EQ(registry[i].enabled_key, std::string(expected[i].name) + "_enabled");
    EXPECT_TRUE(written.at(std::string(registry[i].enabled_key)).is_boolean());
    // The kinds that keep their place in the map are the ones the record lets in there.
    EXPECT_EQ(is_overlay_places_name(registry[i].name), expected[i].own_place);
    // The switch lookup shows the same titles.
    const OverlaySwitchRow* sw = nullptr;
    // Searched by name, not by index: the switch table's extra `datablocks` row shifts what
    // follows, so `pitlimiter` is at index 11 in the registry and 12 there.
    for (const OverlaySwitchRow& r : overlay_switch_table()) {
      if (r.name == registry[i].name) sw = &r;
    }
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->title, registry[i].display_name);
  }
  // `datablocks` has a switch but no registry row, so code that gets a row by name must be ready
  // for null.
  for (const char* outside : {"datablocks", "alerts", "test", "datablocks_b1"}) {
    EXPECT_EQ(registry_row(outside), nullptr) << outside;
  }
}

TEST(OverlaySwitch, AnswersFromTheRecordsMember) {
  ShellSettings s = settings_default();
  // Set by hand so that the `on` expected for `datablocks` comes from this record.
  s.datablocks_enabled = true;
  struct Case {
    const char* name;
    OverlaySwitch expected;
  };
  // `none` means the name has no switch, which differs from `off`. Names match exactly, so
  // `Relative` is unknown, and an instance such as `datablocks_b1` does not answer with its kind's
  // switch.
  const std::vector<Case> cases = {
      {"relative", OverlaySwitch::on},     {"delta", OverlaySwitch::off},
      {"datablocks", OverlaySwitch::on},   {"heartrate", OverlaySwitch::off},
      {"datablocks_b1", OverlaySwitch::none}, {"test", OverlaySwitch::none},
      {"alerts", OverlaySwitch::none},     {"Relative", OverlaySwitch::none},
      {"", OverlaySwitch::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(overlay_enabled_in_settings(s, c.name), c.expected);
  }
  ASSERT_EQ(overlay_switch_table().size(), 24u);
  // Every row's member flips with the record.
  const nlohmann::json written = settings_to_json(s);
  for (const OverlaySwitchRow& row : overlay_switch_table()) {
    SCOPED_TRACE(row.name);
    // Copied anew for each row, so exactly one member differs from `s` when the two answers are
    // compared.
    nlohmann::json flipped = written;
    flipped[std::string(row.member)] = !written.at(std::string(row.member)).get<bool>();
    const OverlaySwitch before = overlay_enabled_in_settings(s, row.name);
    // If a row named another overlay's member, the flip would leave this answer unchanged and the
    // comparison below would fail.
    const OverlaySwitch after = overlay_enabled_in_settings(settings_from_json(flipped), row.name);
    EXPECT_NE(before, OverlaySwitch::none);
    EXPECT_NE(before, after);
  }
}

}  // namespace
