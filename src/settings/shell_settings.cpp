/*
 * Turns stored JSON into a ShellSettings record and back, driven by one table that pairs a stored
 * key with a rule. Reading starts from a default record and visits the table in order: a rule
 * finds its member, checks its type and limits, and falls back to a default or drops the bad part,
 * so bad input gives a usable record rather than an error. Writing visits the same table and
 * stores values as they stand, without checks. The member names and the key test come from that
 * table too, so a setting added there reaches all four.
 */
#include "settings/shell_settings.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <type_traits>
#include <variant>

#include "common/white_space.h"
#include "hotkeys/action_names.h"
#include "settings/catalogue.h"
#include "settings/names.h"

using nlohmann::json;

namespace {

// These limits count bytes, not characters, and a text or list of exactly the limit is accepted.
constexpr size_t kMaxBindingBytes = 120;
constexpr size_t kMaxPathBytes = 260;
constexpr size_t kMaxListItems = 16;
constexpr std::string_view kStoredHideAll = "Ctrl+Shift+H";
constexpr std::string_view kStoredMoveAll = "Ctrl+Shift+M";

// One member of the record and the rule that reads it.
struct BoolRule {
  bool ShellSettings::*m;
};
// Both bounds are inclusive. Being 32-bit themselves, they make the cast that follows the 64-bit
// clamp lossless.
struct U32Rule {
  uint32_t ShellSettings::*m;
  uint32_t lo, hi;
};
struct U64Rule {
  uint64_t ShellSettings::*m;
  uint64_t lo, hi;
};
struct PosRule {
  int32_t ShellSettings::*m;
};
struct TextRule {
  std::string ShellSettings::*m;
  std::string_view default_when_stored;  // empty: the record's own default
  // When set, default_when_stored replaces the record's own default as soon as the stored object
  // has at least one member.
  bool conditional = false;
};
struct PathRule {
  std::string ShellSettings::*m;
};
struct ListRule {
  std::vector<std::string> ShellSettings::*m;
};
// This rule and the next hold no member pointer: their handlers name the map field directly,
// because each map has a reader of its own.
struct PlacesRule {};
struct ActionKeysRule {};

using Rule = std::variant<BoolRule, U32Rule, U64Rule, PosRule, TextRule, PathRule, ListRule, PlacesRule,
                          ActionKeysRule>;

struct Member {
  std::string_view key;
  Rule rule;
};

using S = ShellSettings;

// #name makes the field's own name the stored key, so renaming a field also changes which key is
// read and written.
#define B(name) Member{#name, BoolRule{&S::name}}
#define C32(name, lo, hi) Member{#name, U32Rule{&S::name, lo, hi}}
#define C64(name, lo, hi) Member{#name, U64Rule{&S::name, lo, hi}}
#define P(name) Member{#name, PosRule{&S::name}}
#define T(name) Member{#name, TextRule{&S::name, {}, false}}
#define F(name) Member{#name, PathRule{&S::name}}
#define L(name) Member{#name, ListRule{&S::name}}

// Table order is the order shell_settings_member_names() reports. The keys are string literals, so
// views of them stay valid for the whole run.
const std::vector<Member>& members() {
  static const std::vector<Member> table = {
      B(auto_restart),
      C32(max_restarts, 0, 20),
      C64(restart_window_secs, 10, 3600),
      C64(backoff_initial_ms, 100, 10000),
      C64(backoff_max_ms, 100, 120000),
      B(test_overlay_enabled),
      P(test_overlay_x),
      P(test_overlay_y),
      C32(test_overlay_w, 100, 2000),
      C32(test_overlay_h, 50, 1200),
      B(relative_enabled),
      P(relative_x),
      P(relative_y),
      C32(relative_w, 100, 2000),
      C32(relative_h, 50, 1200),
      B(standings_enabled),
      P(standings_x),
      P(standings_y),
      C32(standings_w, 100, 3000),
      C32(standings_h, 50, 3000),
      B(fuel_enabled),
      P(fuel_x),
      P(fuel_y),
      C32(fuel_w, 100, 3000),
      C32(fuel_h, 50, 3000),
      B(flag_enabled),
      B(flag_placed),
      P(flag_x),
      P(flag_y),
      C32(flag_w, 100, 3000),
      C32(flag_h, 50, 3000),
      B(tiktok_enabled),
      P(tiktok_x),
      P(tiktok_y),
      C32(tiktok_w, 100, 3000),
      C32(tiktok_h, 50, 3000),
      B(chat_enabled),
      P(chat_x),
      P(chat_y),
      C32(chat_w, 100, 3000),
      C32(chat_h, 40, 3000),
      B(stream_overlays_enabled),
      P(stream_overlays_x),
      P(stream_overlays_y),
      C32(stream_overlays_w, 100, 6000),
      C32(stream_overlays_h, 50, 3000),
      B(delta_enabled),
      B(delta_placed),
      P(delta_x),
      P(delta_y),
      C32(delta_w, 100, 3000),
      C32(delta_h, 30, 3000),
      B(battle_enabled),
      B(battle_placed),
      P(battle_x),
      P(battle_y),
      C32(battle_w, 60, 3000),
      C32(battle_h, 20, 3000),
      B(wind_enabled),
      B(wind_placed),
      P(wind_x),
      P(wind_y),
      C32(wind_w, 60, 3000),
      C32(wind_h, 20, 3000),
      B(telemetry_enabled),
      B(telemetry_placed),
      P(telemetry_x),
      P(telemetry_y),
      C32(telemetry_w, 60, 4000),
      C32(telemetry_h, 20, 3000),
      B(datablocks_enabled),
      B(pitlimiter_enabled),
      B(rejoin_enabled),
      B(blindspot_enabled),
      B(abs_enabled),
      B(pitdash_enabled),
      B(trackstatus_enabled),
      B(radio_enabled),
      B(gforce_enabled),
      B(heartrate_enabled),
      B(incidents_enabled),
      B(trackmap_enabled),
      B(ask_engineer_enabled),
      Member{"overlay_places", PlacesRule{}},
      B(alerts_enabled),
      Member{"hotkey_hide_all", TextRule{&S::hotkey_hide_all, kStoredHideAll, true}},
      Member{"hotkey_move_all", TextRule{&S::hotkey_move_all, kStoredMoveAll, true}},
      T(hotkey_iracing_ui),
      T(hotkey_delta_cycle),
      T(hotkey_telemetry_view),
      T(hotkey_alerts_mute),
      B(control_saved),
      P(control_x),
      P(control_y),
      C32(control_w, 0, 8000),
      C32(control_h, 0, 8000),
      B(control_on_top),
      B(control_max),
      B(panel_at_start),
      B(panel_auto_hide),
      B(minimize_to_tray),
      B(core_enabled),
      F(core_python),
      F(core_dir),
      L(core_args),
      L(locked_overlays),
      Member{"action_keys", ActionKeysRule{}},
  };
  return table;
}

#undef B
#undef C32
#undef C64
#undef P
#undef T
#undef F
#undef L

// Static, because settings_from_json binds a reference to it that must outlive this call.
const json& empty_object() {
  static const json empty = json::object();
  return empty;
}

// The pointer leads into obj and holds only while obj lives and is not changed. A member stored as
// null still gives a pointer, so callers check the type as well.
const json* member_of(const json& obj, std::string_view name) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(name);
  return it == obj.end() ? nullptr : &*it;
}

// A JSON integer (no fraction, no exponent) that is not negative.
std::optional<uint64_t> as_unsigned(const json& v) {
  // Unsigned is tested first because is_number_integer() is also true for unsigned values, and
  // reading one above the int64 maximum as signed would make it negative. The second branch takes
  // values held as signed, such as a 5 set from a C++ int.
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    if (i >= 0) return static_cast<uint64_t>(i);
  }
  return std::nullopt;
}

// A JSON integer (no fraction, no exponent) that fits a signed 64-bit value.
std::optional<int64_t> as_signed(const json& v) {
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    // 9223372036854775808 is one past the int64 maximum. Converting it would give a negative
    // number, so it counts as no value.
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  return std::nullopt;
}

int32_t clamp_position(int64_t v) {
  // The clamp works on 64 bits before the cast. Casting first would turn 4294967297 into 1, a
  // plausible but wrong position.
  return static_cast<int32_t>(std::clamp<int64_t>(v, -kPositionLimit, kPositionLimit));
}

int32_t read_position(const json& obj, std::string_view name, int32_t def) {
  const json* v = member_of(obj, name);
  // A fraction such as 12.5 takes the default, as a missing member does, while an integer out of
  // range moves to the nearest limit.
  std::optional<int64_t> i = v ? as_signed(*v) : std::nullopt;
  return clamp_position(i.value_or(def));
}

bool read_bool(const json& obj, std::string_view name, bool def) {
  const json* v = member_of(obj, name);
  return v && v->is_boolean() ? v->get<bool>() : def;
}

// A JSON string within the byte limit and free of NUL characters.
const std::string* path_text(const json* v) {
  if (!v || !v->is_string()) return nullptr;
  const std::string& s = v->get_ref<const std::string&>();
  // A std::string can hold a NUL, but C-style path calls stop at it and would use a shorter path
  // than the one stored.
  if (s.size() > kMaxPathBytes || s.find('\0') != std::string::npos) return nullptr;
  return &s;
}

std::map<std::string, OverlayPlace> read_overlay_places(const json& obj) {
  std::map<std::string, OverlayPlace> places;
  const json* v = member_of(obj, "overlay_places");
  if (!v || !v->is_object()) return places;
  for (auto it = v->begin(); it != v->end(); ++it) {
    if (!is_overlay_places_name(it.key())) continue;
    const json& place = it.value();
    // The size test keeps place[1] inside the array: [10] is skipped. Entries past the second are
    // ignored, so [10, 20, 5] gives x 10 and y 20.
    if (!place.is_array() || place.size() < 2) continue;
    const std::optional<int64_t> x = as_signed(place[0]);
    const std::optional<int64_t> y = as_signed(place[1]);
    auto in_range = [](const std::optional<int64_t>& c) {
      return c && *c >= -kPositionLimit && *c <= kPositionLimit;
    };
    // Out-of-range places are dropped, not clamped.
    if (!in_range(x) || !in_range(y)) continue;
    places[it.key()] = OverlayPlace{static_cast<int32_t>(*x), static_cast<int32_t>(*y)};
  }
  return places;
}

std::map<std::string, std::string> read_action_keys(const json& obj) {
  std::map<std::string, std::string> keys;
  const json* v = member_of(obj, "action_keys");
  if (!v || !v->is_object()) return keys;
  for (auto it = v->begin(); it != v->end(); ++it) {
    if (!is_action_name(it.key()) || !it.value().is_string()) continue;
    const std::string_view text = trim_white_space(it.value().get_ref<const std::string&>());
    // The limit applies after trimming here. A blank or overlong binding is skipped alone and the
    // other entries are kept.
    if (text.empty() || text.size() > kMaxBindingBytes) continue;
    keys[it.key()] = std::string(text);
  }
  return keys;
}

// Joins several lambdas into one object with an overload for each. std::visit needs a match for
// each alternative of Rule, so a new rule type without a handler fails to compile.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

// A number out of range is clamped, but a negative one is not an unsigned value and takes the
// default: for max_restarts, 0 to 20, a stored 25 gives 20, while -5 gives the default and not 0.
// The default is clamped too. lo must not exceed hi, or std::clamp is undefined.
uint64_t read_clamped_u64(const json& obj, std::string_view name, uint64_t def, uint64_t lo, uint64_t hi) {
  const json* v = member_of(obj, name);
  const std::optional<uint64_t> u = v ? as_unsigned(*v) : std::nullopt;
  return std::clamp(u.value_or(def), lo, hi);
}

std::string read_trimmed_string(const json& obj, std::string_view name, std::string_view def) {
  const json* v = member_of(obj, name);
  if (!v || !v->is_string()) return std::string(def);
  const std::string& s = v->get_ref<const std::string&>();
  // The limit applies to the text as stored, spaces included, before trimming.
  if (s.size() > kMaxBindingBytes) return std::string(def);
  // Blank text comes back empty rather than as the default, so a hotkey stored blank stays blank.
  return std::string(trim_white_space(s));
}

// Accepted text is returned exactly as stored; outer spaces are kept, unlike in hotkey text.
std::string read_path_string(const json& obj, std::string_view name, std::string_view def) {
  const std::string* s = path_text(member_of(obj, name));
  return s ? *s : std::string(def);
}

std::vector<std::string> read_string_list(const json& obj, std::string_view name,
                                          const std::vector<std::string>& def) {
  const json* v = member_of(obj, name);
  // Seventeen items give the default, while an empty array is valid and gives an empty list.
  if (!v || !v->is_array() || v->size() > kMaxListItems) return def;
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const json& item : *v) {
    const std::string* s = path_text(&item);
    // One bad item rejects the whole list. Skipping it instead would shift the later items of an
    // ordered list such as core_args.
    if (!s) return def;
    out.push_back(*s);
  }
  return out;
}

bool is_overlay_places_name(std::string_view name) {
  if (is_datablock_name(name)) return true;
  // A name with no registry row is refused, so the pointer is tested before its flag is read.
  const OverlayRegistryRow* row = registry_row(name);
  return row && row->keeps_own_place;
}

ShellSettings settings_default() { return ShellSettings{}; }

HotkeyBindings hotkey_bindings(const ShellSettings& s) {
  // Values are matched by position, so this order must follow the members of HotkeyBindings.
  return {s.hotkey_hide_all,       s.hotkey_move_all,    s.hotkey_iracing_ui, s.hotkey_delta_cycle,
          s.hotkey_telemetry_view, s.hotkey_alerts_mute, s.action_keys};
}

const std::vector<std::string_view>& shell_settings_member_names() {
  // Built once, on the first call; later calls share the same vector.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const Member& m : members()) out.push_back(m.key);
    return out;
  }();
  return names;
}

bool is_settings_key(std::string_view key) {
  const std::vector<Member>& all = members();
  return std::any_of(all.begin(), all.end(), [key](const Member& m) { return m.key == key; });
}

ShellSettings settings_from_json(const json& stored) {
  const json& obj = stored.is_object() ? stored : empty_object();
  // Counts keys the table does not know as well, so one unknown member is enough to make this
  // true.
  const bool has_members = !obj.empty();
  const ShellSettings def = settings_default();
  // Fields without a table entry keep the value they get here.
  ShellSettings s = def;
  for (const Member& member : members()) {
    const std::string_view key = member.key;
    // In the handlers, s.*r.m groups as s.*(r.m): the rule's member pointer applied to the record.
    std::visit(Overloaded{
                   [&](const BoolRule& r) { s.*r.m = read_bool(obj, key, def.*r.m); },
                   [&](const U32Rule& r) {
                     s.*r.m = static_cast<uint32_t>(read_clamped_u64(obj, key, def.*r.m, r.lo, r.hi));
                   },
                   [&](const U64Rule& r) { s.*r.m = read_clamped_u64(obj, key, def.*r.m, r.lo, r.hi); },
                   [&](const PosRule& r) { s.*r.m = read_position(obj, key, def.*r.m); },
                   [&](const TextRule& r) {
                     // With {"auto_restart": true} stored and no hotkey_hide_all, the fallback is
                     // Ctrl+Shift+H; with an empty object it is the record's own default.
                     const std::string_view fallback =
                         r.conditional && has_members ? r.default_when_stored : std::string_view(def.*r.m);
                     s.*r.m = read_trimmed_string(obj, key, fallback);
                   },
                   [&](const PathRule& r) { s.*r.m = read_path_string(obj, key, def.*r.m); },
                   [&](const ListRule& r) { s.*r.m = read_string_list(obj, key, def.*r.m); },
                   [&](const PlacesRule&) { s.overlay_places = read_overlay_places(obj); },
                   [&](const ActionKeysRule&) { s.action_keys = read_action_keys(obj); },
               },
               member.rule);
  }
  // Runs after the loop because it needs both values. A stored initial of 5000 and max of 1000
  // each pass their own range, then max becomes 5000. The result stays in range, since initial is
  // at most 10000 and max may reach 120000.
  s.backoff_max_ms = std::max(s.backoff_max_ms, s.backoff_initial_ms);
  return s;
}

json settings_to_json(const ShellSettings& s) {
  json out = json::object();
  for (const Member& member : members()) {
    const std::string key(member.key);
    std::visit(Overloaded{
                   [&](const BoolRule& r) { out[key] = s.*r.m; },
                   [&](const U32Rule& r) { out[key] = s.*r.m; },
                   [&](const U64Rule& r) { out[key] = s.*r.m; },
                   [&](const PosRule& r) { out[key] = s.*r.m; },
                   [&](const TextRule& r) { out[key] = s.*r.m; },
                   [&](const PathRule& r) { out[key] = s.*r.m; },
                   [&](const ListRule& r) { out[key] = s.*r.m; },
                   [&](const PlacesRule&) {
                     // An empty map writes no member, which reads back as an empty map.
                     if (s.overlay_places.empty()) return;
                     json places = json::object();
                     // Writes [x, y], the order read_overlay_places expects.
                     for (const auto& [name, place] : s.overlay_places) places[name] = json::array({place.x, place.y});
                     out[key] = std::move(places);
                   },
                   [&](const ActionKeysRule&) {
                     // Unlike overlay_places, this member is written even when the map is empty,
                     // as {}.
                     json keys = json::object();
                     for (const auto& [name, text] : s.action_keys) keys[name] = text;
                     out[key] = std::move(keys);
                   },
               },
               member.rule);
  }
  return out;
}
