/*
 * Checks the conversion of a saved datablocks section from its old form, instances that each hold
 * blocks, into one flat list of blocks named b1, b2 and so on. One call of migrate_datablocks
 * returns the new section, the screen spots as separate places, and counts of what was dropped or
 * moved. The tests go from grid and single values through inheritance from the instance to the
 * limits on blocks, presets, texts and total size. Those that pass an empty monitor list see the
 * spots before any move onto a screen.
 */
#include "datablocks/datablocks_migrate.h"

#include <gtest/gtest.h>

#include "settings/section_store.h"

using nlohmann::json;

namespace {

const MonitorList kOneMonitor = {{0, 0, 1920, 1080, true}};

// Wraps the blocks in a section with a single instance. The extra keys are merged last, so they
// can add to the instance or replace its id and name.
json one_instance(json blocks, json extra = json::object()) {
  json inst = {{"id", "i1"}, {"name", "Main"}, {"blocks", std::move(blocks)}};
  inst.update(extra);
  return json{{"instances", json::array({inst})}};
}

}  // namespace

TEST(DatablocksMigrate, GridFlowsRowByRowWithSpans) {
  const json group = {{"x", 100}, {"y", 200}, {"cols", 3}, {"gap", 6}, {"cell_w", 128}, {"cell_h", 56}};
  json blocks = json::array();
  int i = 0;
  // Spans 1 and 2 fill the three columns of the first row, the second block starting at 100 + 128
  // + 6 = 234. The third opens a row at 200 + 56 + 6 = 262. The fourth needs three columns, finds
  // two left and opens another row at 324.
  for (int span : {1, 2, 1, 3}) blocks.push_back({{"id", "g" + std::to_string(++i)}, {"grouped", true}, {"span", span}});
  const DatablocksMigration m = migrate_datablocks(one_instance(blocks, {{"group", group}}), true, {});

  const std::vector<DatablockPlace> places = {{"datablocks_b1", 100, 200},
                                              {"datablocks_b2", 234, 200},
                                              {"datablocks_b3", 100, 262},
                                              {"datablocks_b4", 100, 324}};
  EXPECT_EQ(m.places, places);
  // Cell widths 128, 262 (two cells and a gap) and 396 over the card's 150.
  std::vector<int64_t> sizes;
  for (const json& b : m.section["blocks"]) sizes.push_back(b["size_pct"].get<int64_t>());
  // The percentage is cut, not rounded: 262 / 150 is 174.67 percent and gives 174.
  EXPECT_EQ(sizes, (std::vector<int64_t>{85, 174, 85, 264}));
}

TEST(DatablocksMigrate, OneBlockConversions) {
  struct Case {
    const char* name;
    json block;
    bool enabled;
    int64_t size_pct;
    bool shown;
    std::string style;
    // The name stays empty here because only x and y are compared below.
    DatablockPlace place;
  };
  // A card's size is its width over 150, held between 50 and 300 percent: w 300 gives 200, while w
  // 60 would give 40 and becomes 50. A chip is not measured against 150: w 190 at scale 150 gives
  // 150, where the card's sum gives 190. A block without a position goes to 40, 40. Half a pixel
  // rounds up, 12.5 to 13, and -30000 stops at -20000. An entry that is not an object still
  // becomes a block, with the defaults.
  const std::vector<Case> cases = {
      {"hand placed, w 300", {{"x", 10}, {"y", 20}, {"w", 300}, {"scale", 100}}, true, 200, true, "card", {"", 10, 20}},
      {"w 60 floors at 50", {{"w", 60}}, true, 50, true, "card", {"", 40, 40}},
      {"chip with scale", {{"style", "chip"}, {"w", 190}, {"scale", 150}}, true, 150, true, "chip", {"", 40, 40}},
      {"unknown style is a card", {{"style", "big"}, {"w", 120}}, true, 80, true, "card", {"", 40, 40}},
      {"grouped but hidden takes its own spot", {{"grouped", true}, {"hidden", true}}, true, 100, false, "card", {"", 40, 40}},
      {"group switched off", {{"x", 5}, {"y", 6}}, false, 100, false, "card", {"", 5, 6}},
      {"rounded and clamped spot", {{"x", 12.5}, {"y", -30000}, {"scale", 1e300}}, true, 300, true, "card", {"", 13, -20000}},
      {"not an object", "junk", true, 100, true, "card", {"", 40, 40}},
  };
  for (const Case& c : cases) {
    const DatablocksMigration m = migrate_datablocks(one_instance(json::array({c.block})), c.enabled, {});
    ASSERT_EQ(m.section["blocks"].size(), 1u) << c.name;
    const json& b = m.section["blocks"][0];
    EXPECT_EQ(b["size_pct"], c.size_pct) << c.name;
    EXPECT_EQ(b["shown"], c.shown) << c.name;
    EXPECT_EQ(b["style"], c.style) << c.name;
    ASSERT_EQ(m.places.size(), 1u) << c.name;
    EXPECT_EQ(m.places[0].x, c.place.x) << c.name;
    EXPECT_EQ(m.places[0].y, c.place.y) << c.name;
  }
}

TEST(DatablocksMigrate, ConvertedBlockHasExactlyTheNewKeys) {
  const json inst_extra = {{"colors", {{"value", "#FF0000"}, {"bg", "#000000"}}},
                           {"pill_shape", "square"},
                           {"when", {{"show_race", false}}}};
  // An empty or null colour counts as unset, so value and bg come from the instance while label
  // keeps the block's own. A field2 that is a number becomes empty text, and the unknown key extra
  // is dropped. Width 120 gives 100 percent in the value style, where a card would get 80.
  const json old_block = {{"id", "a"},       {"field", "lap"},   {"field2", 3},    {"units", "metric"},
                          {"icon", false},   {"label_text", "L"}, {"style", "value"}, {"w", 120},
                          {"colors", {{"value", ""}, {"bg", nullptr}, {"label", "#00FF00"}}},
                          {"extra", 1}};
  const DatablocksMigration m = migrate_datablocks(one_instance(json::array({old_block}), inst_extra), true, {});
  const json expected = {{"id", "b1"},
                         {"name", "Main"},
                         {"shown", true},
                         {"field", "lap"},
                         {"field2", ""},
                         {"fmt", ""},
                         {"units", "metric"},
                         {"icon", false},
                         {"label", true},
                         {"label_text", "L"},
                         {"style", "value"},
                         {"colors", {{"value", "#FF0000"}, {"bg", "#000000"}, {"label", "#00FF00"}}},
                         {"pill_shape", "square"},
                         {"size_pct", 100},
                         {"when", {{"show_race", false}}}};
  EXPECT_EQ(m.section["blocks"][0], expected);
  EXPECT_EQ(m.section["id_map"], json({{"i1/a", "b1"}}));
  EXPECT_FALSE(m.fresh);
}

TEST(DatablocksMigrate, FortyBlocksAtMostAcrossInstances) {
  json instances = json::array();
  for (int n = 0; n < 2; ++n) {
    json blocks = json::array();
    // Both instances use the ids k0, k1 and so on, which is why the map keys carry the instance id
    // in front. 25 + 20 = 45 blocks are offered, five over the cap.
    for (int k = 0; k < (n == 0 ? 25 : 20); ++k) blocks.push_back({{"id", "k" + std::to_string(k)}});
    instances.push_back({{"id", "i" + std::to_string(n)}, {"blocks", blocks}});
  }
  const DatablocksMigration m = migrate_datablocks(json{{"instances", instances}}, true, {});
  EXPECT_EQ(m.blocks, 40);
  EXPECT_EQ(m.dropped_over_cap, 5);
  ASSERT_EQ(m.section["blocks"].size(), 40u);
  EXPECT_EQ(m.section["blocks"][0]["id"], "b1");
  EXPECT_EQ(m.section["blocks"][39]["id"], "b40");
  // The first instance takes b1 to b25, so k0 of the second becomes b26 and k14 becomes b40, the
  // last that fits. A dropped block gets no map entry.
  EXPECT_EQ(m.section["id_map"]["i1/k14"], "b40");
  EXPECT_FALSE(m.section["id_map"].contains("i1/k15"));
  EXPECT_EQ(m.places.back().name, "datablocks_b40");
}

TEST(DatablocksMigrate, OffScreenSpotsMoveOntoAMonitor) {
  // The first spot is held at 1920 - 150 = 1770 and 1080 - 58 = 1022. The second hangs over the
  // edge, but its probe overlaps the screen by 20 pixels. The probe of the third spans x from -100
  // to -60 and misses, so the block moves although its width of 300 would reach the screen.
  const json blocks = {{{"x", 5000}, {"y", 5000}}, {{"x", 1900}, {"y", 100}}, {{"x", -100}, {"y", 10}, {"w", 300}}};
  const DatablocksMigration m = migrate_datablocks(one_instance(blocks), true, kOneMonitor);
  const std::vector<DatablockPlace> places = {
      {"datablocks_b1", 1770, 1022},  // clamped as 150 x 58
      {"datablocks_b2", 1900, 100},   // a 40 x 20 probe still touches the screen
      {"datablocks_b3", 0, 10}};
  EXPECT_EQ(m.places, places);
  EXPECT_EQ(m.moved_on_screen, 2);
}

TEST(DatablocksMigrate, SectionLevelKeys) {
  json old = one_instance(json::array());
  old["features"] = {{"use_general_opacity", false}, {"visible", true}};
  old["opacity_pct"] = 70;
  old["mine"] = json::array();
  // The old opacity moves to bg_opacity_pct, and use_shared_bg_opacity is written as false beside
  // it. The two old keys stay in the result as null instead of vanishing. Without an old opacity,
  // as below, neither the new value nor the switch is written.
  const json expected = {{"features", {{"use_general_opacity", false}, {"visible", true}, {"use_shared_bg_opacity", false}}},
                         {"blocks", json::array()},
                         {"mine", json::array()},
                         {"id_map", json::object()},
                         {"instances", nullptr},
                         {"opacity_pct", nullptr},
                         {"bg_opacity_pct", 70}};
  EXPECT_EQ(migrate_datablocks(old, true, {}).section, expected);

  old.erase("opacity_pct");
  const json section = migrate_datablocks(old, true, {}).section;
  EXPECT_FALSE(section.contains("bg_opacity_pct"));
  EXPECT_FALSE(section["features"].contains("use_shared_bg_opacity"));
}

TEST(DatablocksMigrate, LegacyPresets) {
  json mine = json::array();
  mine.push_back("not a preset");
  for (int n = 0; n < 7; ++n) mine.push_back({{"name", "P" + std::to_string(n)}, {"blocks", json::array()}});
  // Index 1 is P0, behind the text entry. Values equal to the defaults are left out of a converted
  // preset: an empty field2, the card style and a label that is on. The spot becomes start, with
  // 10.5 rounded to 11. The second block has no y and so gets no start.
  mine[1]["blocks"] = {{{"field", "lap"}, {"field2", ""}, {"fmt", "d1"}, {"style", "card"}, {"icon", false},
                        {"label", true}, {"x", 10.5}, {"y", 20}},
                       {{"field", "flag"}, {"style", "chip"}, {"x", 5}}};
  json old = one_instance(json::array());
  old["mine"] = mine;
  const json converted = migrate_datablocks(old, true, {}).section["mine"];
  // The text entry is skipped without using up one of the six places, so P0 to P5 stay and P6
  // goes.
  ASSERT_EQ(converted.size(), 6u);
  EXPECT_EQ(converted[0], json({{"name", "P0"},
                                {"blocks", {{{"field", "lap"}, {"fmt", "d1"}, {"icon", false}, {"start", {11, 20}}},
                                            {{"field", "flag"}, {"style", "chip"}}}}}));
  EXPECT_EQ(converted[5]["name"], "P5");

  // Presets give way from the end until the section fits.
  json big = one_instance(json::array());
  big["mine"] = json::array();
  for (int n = 0; n < 6; ++n) {
    json blocks = json::array();
    for (int k = 0; k < 40; ++k) blocks.push_back({{"field", std::string(150, 'a')}});
    big["mine"].push_back({{"name", "P" + std::to_string(n)}, {"blocks", blocks}});
  }
  const json trimmed = migrate_datablocks(big, true, {}).section;
  EXPECT_LE(trimmed.dump().size(), kConvertedSectionChars);
  ASSERT_FALSE(trimmed["mine"].empty());
  EXPECT_LT(trimmed["mine"].size(), 6u);
  EXPECT_EQ(trimmed["mine"][0]["name"], "P0");
}

TEST(DatablocksMigrate, FreshDefaultIsTheRacePreset) {
  // A section with neither blocks nor instances gets the default set. The false passed for the
  // enabled switch does not hide it: the visible feature and the block's shown value are still
  // true.
  const DatablocksMigration m = migrate_datablocks(json{{"something", 1}}, false, {{0, 0, 1280, 720, true}});
  EXPECT_TRUE(m.fresh);
  EXPECT_EQ(m.blocks, 10);
  EXPECT_EQ(m.section["features"], json({{"visible", true}}));
  EXPECT_EQ(m.section["mine"], json::array());
  ASSERT_EQ(m.section["blocks"].size(), 10u);
  const json& fuel = m.section["blocks"][4];
  EXPECT_EQ(fuel["id"], "b5");
  EXPECT_EQ(fuel["field"], "fuel_level");
  EXPECT_EQ(fuel["field2"], "fuel_laps");
  EXPECT_EQ(fuel["size_pct"], 126);
  EXPECT_EQ(fuel["shown"], true);
  EXPECT_EQ(m.section["blocks"][3]["label_text"], "Delta to best");
  EXPECT_EQ(m.section["blocks"][9]["style"], "chip");
  // Spots made for 1920 x 1080 are kept inside the smaller screen.
  EXPECT_EQ(m.places[0], (DatablockPlace{"datablocks_b1", 700, 70}));
  // The spot 1500, 820 is held at 1280 - 150 = 1130 and 720 - 58 = 662. The clamp uses the plain
  // card size although this block is sized at 126 percent.
  EXPECT_EQ(m.places[4], (DatablockPlace{"datablocks_b5", 1130, 662}));

  EXPECT_EQ(migrate_datablocks(json(nullptr), true, {}).places[4], (DatablockPlace{"datablocks_b5", 1500, 820}));
}

TEST(DatablocksMigrate, CurrentModelIsLeftAlone) {
  // A list under blocks marks the new form and wins over leftover instances, so converting a
  // section twice changes nothing the second time.
  const json current = {{"blocks", {{{"id", "b1"}}}}, {"instances", json::array({{{"id", "x"}}})}};
  const DatablocksMigration m = migrate_datablocks(current, true, kOneMonitor);
  EXPECT_EQ(m.section, current);
  EXPECT_TRUE(m.places.empty());
  EXPECT_FALSE(m.fresh);
}

TEST(DatablocksMigrate, TextsAreCutToTheBlockModelSoALongNonAsciiNameStillFits) {
  // Forty blocks under a name of 4000 characters of three bytes each, with a control
  // character, long texts and colours of other forms.
  std::string name = "\x07";
  // Copied whole to forty blocks, the name would take about 480000 bytes. Cut to forty characters
  // it takes 120 bytes a block, 4800 in all. The control character is removed and does not use up
  // a place.
  for (int i = 0; i < 4000; ++i) name += "\xE2\x82\xAC";  // the euro sign
  json blocks = json::array();
  for (int i = 0; i < 40; ++i) {
    blocks.push_back({{"id", std::string(70, 'k') + std::to_string(i)},
                      {"field", "lap"},
                      {"fmt", "d1-and-more-than-twelve"},
                      {"label_text", std::string("a\nb") + std::string(60, 'c')},
                      {"colors", {{"value", "#ab12cd"}, {"label", "red"}, {"bg_opacity", 140.4}, {"shadow", "#000000"}}}});
  }
  json old = one_instance(blocks);
  old["instances"][0]["name"] = name;
  old["instances"][0]["id"] = "i1";
  old["instances"][0]["blocks"][0]["id"] = "short";
  const DatablocksMigration m = migrate_datablocks(old, true, {});
  const std::string text = m.section.dump();
  EXPECT_LE(text.size(), kSectionSaveCap);
  ASSERT_EQ(m.section["blocks"].size(), 40u);
  const json& b = m.section["blocks"][1];
  std::string euros;
  for (int i = 0; i < 40; ++i) euros += "\xE2\x82\xAC";
  EXPECT_EQ(b["name"], euros);
  EXPECT_EQ(b["fmt"], "d1-and-more-");
  // The line feed goes before the cut, so the 32 characters kept are a, b and thirty times c.
  EXPECT_EQ(b["label_text"], "ab" + std::string(30, 'c'));
  // Hex colours are put in capitals, a colour word and an unknown key are dropped, and 140.4 is
  // held at 100.
  EXPECT_EQ(b["colors"], json({{"value", "#AB12CD"}, {"bg_opacity", 100}}));
  // Only the legacy ids short enough for the stream boxes' lookup are kept.
  EXPECT_EQ(m.section["id_map"], json({{"i1/short", "b1"}}));
}

TEST(DatablocksMigrate, OnlyValuesOfTheKindsTheBlockModelReadsAreCopied) {
  struct Case {
    const char* name;
    json inst_extra;
    json block;
    const char* key;
    json expected;
  };
  // The fallback depends on the key: null for rules and pill shape, "app" for units, empty text
  // for a field. Icon and label go off only for a real false, so a text, or a list that contains
  // false, reads as on. Within the rules, a switch that is not boolean and an unknown key are both
  // dropped.
  const std::vector<Case> cases = {
      {"rules keep their boolean switches", {{"when", {{"show_race", false}, {"show_garage", "yes"}, {"other", true}}}},
       json::object(), "when", {{"show_race", false}}},
      {"rules as text", {{"when", std::string(700, 'w')}}, json::object(), "when", nullptr},
      {"no rules", json::object(), json::object(), "when", nullptr},
      {"a pill shape of the model", {{"pill_shape", "round"}}, json::object(), "pill_shape", "round"},
      {"another pill shape", {{"pill_shape", std::string(300, 's')}}, json::object(), "pill_shape", nullptr},
      {"units of the model", json::object(), {{"units", "imperial"}}, "units", "imperial"},
      {"other units", json::object(), {{"units", {{"a", std::string(300, 'u')}}}}, "units", "app"},
      {"icon off", json::object(), {{"icon", false}}, "icon", false},
      {"icon as text reads as on", json::object(), {{"icon", std::string(300, 'i')}}, "icon", true},
      {"label as a list reads as on", json::object(), {{"label", json::array({false})}}, "label", true},
      {"a field id", json::object(), {{"field", "fuel_laps"}}, "field", "fuel_laps"},
      {"a field no block shows", json::object(), {{"field", std::string(300, 'f')}}, "field", ""},
      {"a second field with capitals", json::object(), {{"field2", "Lap"}}, "field2", ""},
  };
  for (const Case& c : cases) {
    const DatablocksMigration m = migrate_datablocks(one_instance(json::array({c.block}), c.inst_extra), true, {});
    ASSERT_EQ(m.section["blocks"].size(), 1u) << c.name;
    EXPECT_EQ(m.section["blocks"][0][c.key], c.expected) << c.name;
  }
}

TEST(DatablocksMigrate, ALongRuleTextOnFortyBlocksStillFitsTheStore) {
  json blocks = json::array();
  for (int i = 0; i < 40; ++i) blocks.push_back({{"id", "k" + std::to_string(i)}, {"field", "lap"}});
  // Copied to each block, the text would add 40 x 700 = 28000 characters. Rules that are not an
  // object are dropped instead, so no block has to go.
  const DatablocksMigration m =
      migrate_datablocks(one_instance(blocks, {{"when", std::string(700, 'w')}}), true, kOneMonitor);
  EXPECT_TRUE(section_within_save_cap("datablocks", m.section));
  EXPECT_EQ(m.section["blocks"].size(), 40u);
  EXPECT_EQ(m.dropped_over_cap, 0);
}

TEST(DatablocksMigrate, BlocksGiveWayFromTheEndWhenEvenTheirOwnValuesDoNotFit) {
  // Forty blocks of the longest texts the model keeps, in four-byte characters, with
  // the longest map keys: too big even without names.
  std::string wide;
  for (int i = 0; i < 60; ++i) wide += "\xF0\x9F\x98\x80";
  json blocks = json::array();
  for (int i = 0; i < 40; ++i) {
    blocks.push_back({{"id", std::to_string(i) + wide},
                      {"field", std::string(48, 'a')},
                      {"field2", std::string(48, 'b')},
                      {"fmt", wide},
                      {"label_text", wide},
                      {"x", 5000},
                      {"y", 5000},
                      {"colors", {{"value", "#112233"}, {"label", "#112233"}, {"bg", "#112233"}, {"bg_opacity", 50}}}});
  }
  json rules = json::object();
  for (const char* k : {"show_in_car", "show_spotting", "show_garage", "show_spectating", "show_practice",
                        "show_qualifying", "show_race", "show_other"}) {
    rules[k] = false;
  }
  json old = one_instance(blocks, {{"id", "i"}, {"name", wide}, {"when", rules}, {"pill_shape", "square"}});
  const DatablocksMigration m = migrate_datablocks(old, true, kOneMonitor);

  EXPECT_TRUE(section_within_save_cap("datablocks", m.section));
  const size_t kept = m.section["blocks"].size();
  ASSERT_GT(kept, 0u);
  ASSERT_LT(kept, 40u);
  // How many blocks fit is left open; the checks demand that the counts agree with it. All blocks
  // start at 5000, 5000, so each kept one is moved, and a dropped one must not be counted as
  // moved.
  EXPECT_EQ(m.blocks, static_cast<int64_t>(kept));
  EXPECT_EQ(m.dropped_over_cap, static_cast<int64_t>(40 - kept));
  EXPECT_EQ(m.places.size(), kept);
  EXPECT_EQ(m.moved_on_screen, static_cast<int64_t>(kept));
  // The map names only blocks that were kept.
  EXPECT_EQ(m.section["id_map"].size(), kept);
  for (const auto& [k, v] : m.section["id_map"].items()) EXPECT_LE(std::stoi(v.get<std::string>().substr(1)), static_cast<int>(kept)) << k;
}
