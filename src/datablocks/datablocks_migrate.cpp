/*
 * Turns an old datablocks section, where instances each hold their own blocks, into one flat list
 * of blocks with new ids and a screen place for each. A section that needs no migration passes
 * through unchanged, and one without an instance list gets the built-in Race preset. Otherwise
 * each block takes over its instance's name, colours, pill shape and rules, its size becomes a
 * percentage and its place is checked against the monitors. Last, the section is cut down until it
 * fits the size limits, with the places, counters and id map kept in step.
 */
#include "common/json_int.h"
#include "common/saturate.h"
#include "common/text.h"
#include "datablocks/datablocks_migrate.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string_view>

#include "overlay/placement.h"
#include "settings/datablocks_section.h"
#include "settings/section_store.h"

using nlohmann::json;

namespace {

constexpr int64_t kPlaceLimit = 20000;
// The size of the rectangle at a block's top-left corner that is tested against the monitors; a
// block whose probe fails is moved.
constexpr int32_t kProbeW = 40;
constexpr int32_t kProbeH = 20;
constexpr int32_t kBlockH = 58;
// What the block model keeps (the page reads the same lengths).
constexpr size_t kNameChars = 40;
// Counted in characters, not bytes, by block_text.
constexpr size_t kLabelChars = 32;
constexpr size_t kFmtChars = 12;
constexpr size_t kMapKeyChars = 64;
// The values the block model takes; any other is read as the model's default.
constexpr std::string_view kUnits[] = {"app", "metric", "imperial"};
constexpr std::string_view kPillShapes[] = {"round", "square"};
constexpr std::string_view kWhenKeys[] = {"show_in_car",  "show_spotting", "show_garage", "show_spectating",
                                          "show_practice", "show_qualifying", "show_race", "show_other"};
constexpr size_t kFieldChars = 48;

const json& member_or_null(const json& obj, std::string_view key) {
  // Static, so the reference stays valid after the return. A found member is a reference into
  // `obj`, which must outlive it; a missing key and a value that is no object both read as null.
  static const json null_value;
  if (!obj.is_object()) return null_value;
  auto it = obj.find(key);
  return it == obj.end() ? null_value : *it;
}

bool is_true(const json& obj, std::string_view key) {
  const json& v = member_or_null(obj, key);
  return v.is_boolean() && v.get<bool>();
}

// Not the opposite of is_true: a missing or non-boolean member is neither, which lets callers
// choose the default by the test they use.
bool is_false(const json& obj, std::string_view key) {
  const json& v = member_or_null(obj, key);
  return v.is_boolean() && !v.get<bool>();
}

json object_or_empty(const json& obj, std::string_view key) {
  const json& v = member_or_null(obj, key);
  return v.is_object() ? v : json::object();
}

const json& list_or_empty(const json& obj, std::string_view key) {
  static const json empty = json::array();
  const json& v = member_or_null(obj, key);
  return v.is_array() ? v : empty;
}

// The width that counts as 100 percent for each style; the migration divides by it to get
// size_pct.
int64_t base_width(const std::string& style) {
  if (style == "chip") return 190;
  if (style == "value") return 120;
  return 150;
}

std::string block_style(const json& block) {
  const std::string s = json_str_or_empty(block, "style");
  return (s == "card" || s == "chip" || s == "value") ? s : "card";
}

// The section's size as the settings page counts it: characters of compact JSON.
size_t char_count(const std::string& text) {
  // Counts the bytes that are not UTF-8 continuation bytes, so a three-byte character counts as
  // one.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                           [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The text without control characters (C0, C1 and the line and paragraph separators),
// cut to `max` characters.
std::string block_text(const std::string& text, size_t max) {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t len = utf8_char_length(text, i);
    const std::string_view ch(text.data() + i, len);
    i += len;
    const bool c0 = len == 1 && (c < 0x20 || c == 0x7F);
    // U+0080 to U+009F are written as C2 80 to C2 9F, so the lead and the second byte are enough
    // to tell them.
    const bool c1 = len == 2 && c == 0xC2 && static_cast<unsigned char>(ch[1]) >= 0x80 &&
                    static_cast<unsigned char>(ch[1]) <= 0x9F;
    const bool separator = ch == "\u2028" || ch == "\u2029";
    if (c0 || c1 || separator) continue;
    // Tested after the controls were skipped, so they use up no room: with a limit of 2, "a", a
    // line feed and "b" give "ab".
    if (chars == max) break;
    out.append(ch);
    ++chars;
  }
  return out;
}

// The block's colour form: `value`, `label` and `bg` as "#RRGGBB" in upper case,
// `bg_opacity` a whole number 0..100; anything else is left out.
json block_colors(const json& colors) {
  json out = json::object();
  for (const char* key : {"value", "label", "bg"}) {
    const json& v = member_or_null(colors, key);
    if (!v.is_string()) continue;
    std::string hex = v.get<std::string>();
    const bool ok = hex.size() == 7 && hex[0] == '#' &&
                    std::all_of(hex.begin() + 1, hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!ok) continue;
    // Upper-cases the six digits, and '#' has no case: "#12abCF" becomes "#12ABCF".
    std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    out[key] = hex;
  }
  const json& op = member_or_null(colors, "bg_opacity");
  if (op.is_number() && std::isfinite(op.get<double>())) out["bg_opacity"] = std::clamp<int64_t>(std::llround(op.get<double>()), 0, 100);
  return out;
}

bool is_one_of(const json& v, const auto& names) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  // Compared exactly, so "Metric" does not match "metric".
  return std::find(std::begin(names), std::end(names), s) != std::end(names);
}

// A field id as the block model takes it: lower-case letters, digits and '_', 1 to 48;
// anything else is read as no field.
std::string field_id(const json& obj, std::string_view key) {
  std::string v = json_str_or_empty(obj, key);
  // The size is in bytes, which equals characters here because only ASCII passes. An empty id also
  // passes and stays empty.
  const bool ok = v.size() <= kFieldChars && std::all_of(v.begin(), v.end(), [](char c) {
                    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
                  });
  return ok ? v : std::string();
}

// A switch the model reads as on unless it is false.
bool switch_on(const json& obj, std::string_view key) { return !is_false(obj, key); }

// The instance's When-to-show rules: the model's switches that are booleans; null when
// the instance has no rules object.
json when_rules(const json& when) {
  // Null and an empty object differ: the first means that there was no rules object, the second
  // that it held no usable switch.
  if (!when.is_object()) return nullptr;
  json out = json::object();
  for (std::string_view key : kWhenKeys) {
    const json& v = member_or_null(when, key);
    if (v.is_boolean()) out[std::string(key)] = v;
  }
  return out;
}

// The section switches, which the model reads only as booleans.
json feature_switches(const json& features) {
  json out = json::object();
  if (!features.is_object()) return out;
  for (const auto& [k, v] : features.items()) {
    if (v.is_boolean()) out[k] = v;
  }
  return out;
}

struct GridSpot {
  int64_t x = 0;
  int64_t y = 0;
  int64_t width = 0;
};

// Grid spots of one instance, by the block's index in its list.
std::vector<std::optional<GridSpot>> grid_layout(const json& blocks, const json& group) {
  const int64_t gx = json_clamped_int(group, "x", 760, -kPlaceLimit, kPlaceLimit);
  const int64_t gy = json_clamped_int(group, "y", 780, -kPlaceLimit, kPlaceLimit);
  const int64_t cols = json_clamped_int(group, "cols", 3, 1, 16);
  const int64_t gap = json_clamped_int(group, "gap", 6, 0, 40);
  const int64_t cell_w = json_clamped_int(group, "cell_w", 128, 40, 800);
  const int64_t cell_h = json_clamped_int(group, "cell_h", 56, 20, 400);

  // An entry stays empty for a block that is hidden or not grouped; the caller then uses the
  // block's own position and size. Such blocks take up no cell.
  std::vector<std::optional<GridSpot>> spots(blocks.size());
  int64_t c = 0;
  int64_t r = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const json& b = blocks[i];
    if (!is_true(b, "grouped") || is_true(b, "hidden")) continue;
    // Cut to the column count, so a wide block in a narrow grid still fits a row.
    const int64_t span = std::min(json_clamped_int(b, "span", 1, 1, 3), cols);
    // A block that does not fit the rest of the row starts the next one. With the defaults, two
    // blocks of span 2 both land at x 760: the first at y 780, the second at 780 + 62 = 842, each
    // 2 * 128 + 6 = 262 wide.
    if (c + span > cols) {
      ++r;
      c = 0;
    }
    spots[i] = GridSpot{gx + c * (gap + cell_w), gy + r * (gap + cell_h), span * cell_w + gap * (span - 1)};
    c += span;
    if (c >= cols) {
      ++r;
      c = 0;
    }
  }
  return spots;
}

// The number is the one in the block's id, so block "b7" has the place "datablocks_b7"; the two
// must be built from the same count.
std::string place_name(int64_t n) { return "datablocks_b" + std::to_string(n); }

// The Race preset as the fresh block list.
struct FreshBlock {
  const char* field;
  int32_t x;
  int32_t y;
  const char* style;
  int64_t size_pct;
  const char* label_text;
  const char* field2;
};

// The order matters: ids are numbered from it, so the first entry becomes "b1", and moving an
// entry changes its id and its place name.
constexpr FreshBlock kRacePreset[] = {
    {"position", 700, 70, "card", 100, "", ""},
    {"lap", 862, 70, "card", 100, "", ""},
    {"time_left", 1024, 70, "card", 100, "", ""},
    {"delta_best", 808, 590, "card", 145, "Delta to best", ""},
    {"fuel_level", 1500, 820, "card", 126, "", "fuel_laps"},
    {"track_temp", 1710, 820, "card", 100, "", ""},
    {"last_lap", 1500, 886, "card", 126, "", ""},
    {"tyre_compound", 1710, 886, "card", 100, "", ""},
    {"flag", 60, 960, "chip", 100, "", ""},
    {"incidents", 60, 996, "chip", 100, "", ""},
};

DatablocksMigration fresh_default(const MonitorList& monitors) {
  DatablocksMigration out;
  json blocks = json::array();
  int64_t n = 0;
  for (const FreshBlock& f : kRacePreset) {
    ++n;
    blocks.push_back(json{{"id", "b" + std::to_string(n)},
                          {"name", ""},
                          {"shown", true},
                          {"field", f.field},
                          {"field2", f.field2},
                          {"fmt", ""},
                          {"units", "app"},
                          {"icon", true},
                          {"label", true},
                          {"label_text", f.label_text},
                          {"style", f.style},
                          {"colors", json::object()},
                          {"size_pct", f.size_pct}});
    Point p{f.x, f.y};
    // Without a monitor list there is nothing to clamp to, and the preset's own coordinates are
    // kept.
    if (!monitors.empty()) p = clamp_into_monitor(f.x, f.y, 150, kBlockH, monitors);
    out.places.push_back(DatablockPlace{place_name(n), p.x, p.y});
  }
  out.blocks = n;
  out.fresh = true;
  out.section = json{{"features", json{{"visible", true}}}, {"blocks", std::move(blocks)}, {"mine", json::array()}};
  return out;
}

// Writes a block of a saved preset with its default values left out: no "style" means a card, and
// a missing "icon" or "label" means that it is on. "field" is written even when empty.
json short_form(const json& b) {
  json out = json::object();
  out["field"] = json_str_or_empty(b, "field");
  for (const char* key : {"field2", "fmt", "label_text"}) {
    std::string v = json_str_or_empty(b, key);
    if (!v.empty()) out[key] = std::move(v);
  }
  const std::string style = json_str_or_empty(b, "style");
  if (style == "chip" || style == "value") out["style"] = style;
  if (is_false(b, "icon")) out["icon"] = false;
  if (is_false(b, "label")) out["label"] = false;
  const json& x = member_or_null(b, "x");
  const json& y = member_or_null(b, "y");
  // The start position needs both coordinates; with one missing or not a number the key is left
  // out.
  if (x.is_number() && y.is_number()) {
    auto coord = [](const json& v) {
      const double d = v.get<double>();
      // Limited to the 32-bit range while still a double, because converting a larger one to an
      // integer is undefined: 12.5 gives 13 and 1e300 gives 2147483647.
      return std::isfinite(d) ? static_cast<int64_t>(std::clamp(std::round(d), -2147483648.0, 2147483647.0))
                              : int64_t{0};
    };
    out["start"] = json::array({coord(x), coord(y)});
  }
  return out;
}

}  // namespace

// Tells a value of the wrong kind from one out of range: with default 3 and the range 1 to 16, the
// text "5" gives 3, the number 99 gives 16 and 2.5 rounds to 3. The default is clamped as well.
int64_t json_clamped_int(const json& obj, std::string_view key, int64_t def, int64_t lo, int64_t hi) {
  const json& v = member_or_null(obj, key);
  int64_t n = def;
  if (const std::optional<int64_t> i = json_int64(v)) {
    n = *i;
  } else if (v.is_number_float()) {
    const double d = v.get<double>();
    // Clamped as a double first, so huge values cannot overflow the conversion.
    if (std::isfinite(d)) n = static_cast<int64_t>(std::clamp(std::round(d), double(lo), double(hi)));
  }
  return std::clamp(n, lo, hi);
}

std::string json_str_or_empty(const json& obj, std::string_view key) {
  const json& v = member_or_null(obj, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

// Gives a preset as a name and a list of short-form blocks. Input that is no object yields an
// empty name and an empty list, and blocks past the cap are left out.
json migrate_legacy_datablocks(const json& old_preset) {
  json blocks = json::array();
  const json& old_blocks = list_or_empty(old_preset, "blocks");
  for (size_t i = 0; i < old_blocks.size() && i < kMaxConvertedBlocks; ++i) blocks.push_back(short_form(old_blocks[i]));
  return json{{"name", json_str_or_empty(old_preset, "name")}, {"blocks", std::move(blocks)}};
}

DatablocksMigration migrate_datablocks(const json& value, bool datablocks_enabled, const MonitorList& monitors) {
  // The section comes back as it was, with its blocks counted and no places added.
  if (!datablocks_needs_migration(value)) {
    DatablocksMigration kept;
    kept.section = value;
    kept.blocks = static_cast<int64_t>(datablocks_blocks(value)->size());
    return kept;
  }
  const json& instances = member_or_null(value, "instances");
  if (!instances.is_array()) return fresh_default(monitors);

  DatablocksMigration out;
  json blocks = json::array();
  json id_map = json::object();
  int64_t n = 0;
  std::vector<bool> moved;  // by place: whether it was moved onto a monitor

  for (const json& inst : instances) {
    const std::string inst_id = json_str_or_empty(inst, "id");
    const std::string inst_name = json_str_or_empty(inst, "name");
    const json inst_colors = object_or_empty(inst, "colors");
    const json& old_blocks = list_or_empty(inst, "blocks");
    const json group = object_or_empty(inst, "group");
    const json& pill = member_or_null(inst, "pill_shape");
    const json pill_shape = is_one_of(pill, kPillShapes) ? pill : json(nullptr);
    const json when = when_rules(member_or_null(inst, "when"));
    // Laid out over the instance's whole list, so that index `i` below names the same block in
    // both.
    const std::vector<std::optional<GridSpot>> grid = grid_layout(old_blocks, group);

    for (size_t i = 0; i < old_blocks.size(); ++i) {
      const json& b = old_blocks[i];
      // `n` runs on across the instances, so the cap holds for all of them together; the blocks
      // past it are counted, not converted.
      if (static_cast<size_t>(n) >= kMaxConvertedBlocks) {
        ++out.dropped_over_cap;
        continue;
      }
      ++n;
      const std::string new_id = "b" + std::to_string(n);
      // Block ids are joined with the instance's, so equal block ids in two instances stay apart:
      // "a/1" and "b/1". If a key does repeat, the later block takes the entry.
      const std::string old_key = inst_id + "/" + json_str_or_empty(b, "id");
      if (char_count(old_key) <= kMapKeyChars) id_map[old_key] = new_id;

      const std::string style = block_style(b);
      const int64_t base = base_width(style);
      int64_t x, y, width, scale;
      // A grouped block takes its place and width from the grid, and its own x, y, w and scale are
      // ignored.
      if (grid[i]) {
        x = grid[i]->x;
        y = grid[i]->y;
        width = grid[i]->width;
        scale = 100;
      } else {
        x = json_clamped_int(b, "x", 40, -kPlaceLimit, kPlaceLimit);
        y = json_clamped_int(b, "y", 40, -kPlaceLimit, kPlaceLimit);
        width = json_clamped_int(b, "w", base, 40, 2000);
        scale = json_clamped_int(b, "scale", 100, 50, 300);
      }
      // Folds scale and width into one percentage, rounded down: a card 262 wide at scale 100
      // gives 26200 / 150 = 174. A chip 190 wide at scale 150 stays at 150. The ranges above keep
      // the product small.
      const int64_t size_pct = std::clamp<int64_t>(scale * width / base, 50, 300);

      // Starts from the instance's colours and lays the block's own over them; the form of the
      // values is checked later, by block_colors.
      json colors = inst_colors;
      const json own_colors = object_or_empty(b, "colors");
      for (const auto& [k, v] : own_colors.items()) {
        // Null or empty text means that the block sets no colour of its own, so the instance's
        // stays.
        if (v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty())) continue;
        colors[k] = v;
      }

      json block = json::object();
      block["id"] = new_id;
      block["name"] = block_text(inst_name, kNameChars);
      // With datablocks switched off, the blocks are still converted but none is shown.
      block["shown"] = datablocks_enabled && !is_true(b, "hidden");
      block["field"] = field_id(b, "field");
      block["field2"] = field_id(b, "field2");
      block["fmt"] = block_text(json_str_or_empty(b, "fmt"), kFmtChars);
      const json& units = member_or_null(b, "units");
      block["units"] = is_one_of(units, kUnits) ? units : json("app");
      block["icon"] = switch_on(b, "icon");
      block["label"] = switch_on(b, "label");
      block["label_text"] = block_text(json_str_or_empty(b, "label_text"), kLabelChars);
      block["style"] = style;
      block["colors"] = block_colors(colors);
      block["pill_shape"] = pill_shape;
      block["size_pct"] = size_pct;
      block["when"] = when;
      // `blocks`, `moved` and `out.places` each gain one entry per converted block, in the same
      // order; the trimming at the end relies on this to take the last entry off all three.
      blocks.push_back(std::move(block));

      // Rows far down a grid can lie beyond kPlaceLimit, so the conversion to 32 bits saturates.
      Point p{sat32(x), sat32(y)};
      // A block whose probe is found on a monitor keeps its exact position. Without a monitor list
      // none is moved.
      if (!monitors.empty() && !rect_on_any_monitor(p.x, p.y, kProbeW, kProbeH, monitors)) {
        p = clamp_into_monitor(p.x, p.y, sat32(width), kBlockH, monitors);
        moved.push_back(true);
        ++out.moved_on_screen;
      } else {
        moved.push_back(false);
      }
      out.places.push_back(DatablockPlace{place_name(n), p.x, p.y});
    }
  }

  json mine = json::array();
  for (const json& preset : list_or_empty(value, "mine")) {
    if (mine.size() >= kMaxConvertedPresets) break;
    // An entry that is no object is skipped and does not count towards the cap.
    if (preset.is_object()) mine.push_back(migrate_legacy_datablocks(preset));
  }

  json features = feature_switches(member_or_null(value, "features"));
  const json& opacity = member_or_null(value, "opacity_pct");
  // Carries the old choice over under the new switch name, and only when there is an opacity
  // number to go with it; otherwise no such switch is added here.
  if (is_false(features, "use_general_opacity") && opacity.is_number()) features["use_shared_bg_opacity"] = false;

  json section = json::object();
  section["features"] = std::move(features);
  section["blocks"] = std::move(blocks);
  section["mine"] = std::move(mine);
  section["id_map"] = std::move(id_map);
  // The two old keys stay in the result as null; a numeric opacity lives on as "bg_opacity_pct".
  section["instances"] = nullptr;
  section["opacity_pct"] = nullptr;
  if (opacity.is_number()) section["bg_opacity_pct"] = opacity;

  // Saved presets give way first when the section is too big for the settings page,
  // or for the store (non-ASCII text takes more bytes than characters); then the copied
  // instance names, which the kept legacy section still holds; then blocks from the end,
  // and last the section switches. A section that never fits would fail its save at
  // every start.
  const auto too_big = [&] {
    // Writes the whole section out again at each call, so each step below is judged by the size
    // that is really left. Both limits must hold.
    return char_count(section.dump()) > kConvertedSectionChars || !section_within_save_cap("datablocks", section);
  };
  while (too_big() && !section["mine"].empty()) section["mine"].erase(section["mine"].size() - 1);
  if (too_big()) {
    // The names go all at once, not one by one.
    for (json& b : section["blocks"]) b["name"] = "";
  }
  json& kept = section["blocks"];
  while (too_big() && !kept.empty()) {
    // Copied before the erase, because the id map is searched for it afterwards.
    const json gone = kept.back()["id"];
    kept.erase(kept.size() - 1);
    out.places.pop_back();
    // Lowered only when the block taken off was one that had been moved, so the count covers just
    // the blocks that remain.
    if (moved.back()) --out.moved_on_screen;
    moved.pop_back();
    // Blocks go from the end, so the ids left still run from "b1" to "b" and `n` without a gap.
    --n;
    ++out.dropped_over_cap;
    json& map = section["id_map"];
    // Removes the old keys that led to the dropped block, so none points to an id that is gone.
    // erase() gives the next iterator, since the erased one is no longer valid.
    for (auto it = map.begin(); it != map.end();) it = *it == gone ? map.erase(it) : std::next(it);
  }
  if (too_big()) section["features"] = json::object();

  // Set after the trimming, so it counts the blocks that are really in the section.
  out.blocks = n;
  out.section = std::move(section);
  return out;
}
