#pragma once
// The shell's own settings record: the `shell` member of settings.json.
// Reading never fails: each member is read on its own and falls back to its
// default (or is clamped) when missing, of the wrong kind or out of bounds.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "hotkeys/apply_hotkeys.h"

// One saved window place of an overlay without position members of its own.
struct OverlayPlace {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const OverlayPlace&) const = default;
};

struct ShellSettings {
  bool auto_restart = true;
  uint32_t max_restarts = 5;
  uint64_t restart_window_secs = 120;
  uint64_t backoff_initial_ms = 500;
  uint64_t backoff_max_ms = 30000;
  bool test_overlay_enabled = false;
  int32_t test_overlay_x = 40;
  int32_t test_overlay_y = 40;
  uint32_t test_overlay_w = 340;
  uint32_t test_overlay_h = 190;
  bool relative_enabled = true;
  int32_t relative_x = 1160;
  int32_t relative_y = 40;
  uint32_t relative_w = 780;
  uint32_t relative_h = 420;
  bool standings_enabled = true;
  int32_t standings_x = 1160;
  int32_t standings_y = 480;
  uint32_t standings_w = 780;
  uint32_t standings_h = 520;
  bool fuel_enabled = true;
  int32_t fuel_x = 40;
  int32_t fuel_y = 480;
  uint32_t fuel_w = 420;
  uint32_t fuel_h = 360;
  bool flag_enabled = true;
  bool flag_placed = false;
  int32_t flag_x = 0;
  int32_t flag_y = 0;
  uint32_t flag_w = 300;
  uint32_t flag_h = 260;
  bool tiktok_enabled = false;
  int32_t tiktok_x = 40;
  int32_t tiktok_y = 40;
  uint32_t tiktok_w = 540;
  uint32_t tiktok_h = 960;
  bool chat_enabled = false;
  int32_t chat_x = 40;
  int32_t chat_y = 300;
  uint32_t chat_w = 420;
  uint32_t chat_h = 400;
  bool stream_overlays_enabled = false;
  int32_t stream_overlays_x = 40;
  int32_t stream_overlays_y = 40;
  uint32_t stream_overlays_w = 960;
  uint32_t stream_overlays_h = 540;
  bool delta_enabled = false;
  bool delta_placed = false;
  int32_t delta_x = 0;
  int32_t delta_y = 0;
  uint32_t delta_w = 640;
  uint32_t delta_h = 110;
  bool battle_enabled = false;
  bool battle_placed = false;
  int32_t battle_x = 0;
  int32_t battle_y = 0;
  uint32_t battle_w = 320;
  uint32_t battle_h = 90;
  bool wind_enabled = false;
  bool wind_placed = false;
  int32_t wind_x = 0;
  int32_t wind_y = 0;
  uint32_t wind_w = 380;
  uint32_t wind_h = 230;
  bool telemetry_enabled = false;
  bool telemetry_placed = false;
  int32_t telemetry_x = 0;
  int32_t telemetry_y = 0;
  uint32_t telemetry_w = 520;
  uint32_t telemetry_h = 320;
  bool datablocks_enabled = false;
  bool pitlimiter_enabled = false;
  bool rejoin_enabled = false;
  bool blindspot_enabled = false;
  bool abs_enabled = false;
  bool pitdash_enabled = false;
  bool trackstatus_enabled = false;
  bool radio_enabled = false;
  bool gforce_enabled = false;
  bool heartrate_enabled = false;
  bool incidents_enabled = false;
  bool trackmap_enabled = true;
  bool ask_engineer_enabled = true;
  std::map<std::string, OverlayPlace> overlay_places;
  bool alerts_enabled = true;
  std::string hotkey_hide_all;  // "Ctrl+Shift+H" once a stored record has any member
  std::string hotkey_move_all;  // "Ctrl+Shift+M" likewise
  std::string hotkey_iracing_ui = "Ctrl+Shift+U";
  std::string hotkey_delta_cycle = "Ctrl+Shift+D";
  std::string hotkey_telemetry_view = "Ctrl+Shift+G";
  std::string hotkey_alerts_mute = "Ctrl+Alt+M";
  bool control_saved = false;
  int32_t control_x = 0;
  int32_t control_y = 0;
  uint32_t control_w = 0;
  uint32_t control_h = 0;
  bool control_on_top = false;
  bool control_max = false;
  bool panel_at_start = true;
  bool panel_auto_hide = true;
  bool minimize_to_tray = false;
  bool core_enabled = true;
  std::string core_python = "python";
  std::string core_dir;
  std::vector<std::string> core_args{"--live"};
  std::vector<std::string> locked_overlays;
  std::map<std::string, std::string> action_keys;

  bool operator==(const ShellSettings&) const = default;
};

inline constexpr size_t kShellSettingsMemberCount = 107;
inline constexpr int32_t kPositionLimit = 20000;

// Every member at its default; the two conditional hotkeys empty.
ShellSettings settings_default();

// The record's key bindings, as the hotkey thread takes them.
HotkeyBindings hotkey_bindings(const ShellSettings& s);

// The stored `shell` value; anything but an object (null included) reads as no
// stored record. Never fails.
ShellSettings settings_from_json(const nlohmann::json& stored);

// True for the name of one of the record's members.
bool is_settings_key(std::string_view key);

// Every member with its JSON kind; `overlay_places` only when not empty.
nlohmann::json settings_to_json(const ShellSettings& s);

// The member names in the record's own order.
const std::vector<std::string_view>& shell_settings_member_names();

// Member readers; `obj` is the stored object (an empty object when the stored value is none).
// A non-negative integer (no fraction, no exponent) clamped into lo..hi; else the default, clamped.
uint64_t read_clamped_u64(const nlohmann::json& obj, std::string_view name, uint64_t def, uint64_t lo,
                          uint64_t hi);
// A string of at most 120 bytes, trimmed of white space; else the default.
std::string read_trimmed_string(const nlohmann::json& obj, std::string_view name, std::string_view def);
// A string of at most 260 bytes without NUL, untrimmed; else the default.
std::string read_path_string(const nlohmann::json& obj, std::string_view name, std::string_view def);
// At most 16 strings, each as read_path_string accepts them; else the whole default.
std::vector<std::string> read_string_list(const nlohmann::json& obj, std::string_view name,
                                          const std::vector<std::string>& def);

// A name that may hold a place in `overlay_places`.
bool is_overlay_places_name(std::string_view name);
