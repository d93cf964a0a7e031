#pragma once
// Registers key bindings with the hotkey thread.

#include <map>
#include <string>

// The bindings as the settings record holds them: the named keys (empty: none) and
// the action keys by action name.
struct HotkeyBindings {
  std::string hide_all;
  std::string move_all;
  std::string iracing_ui;
  std::string delta_cycle;
  std::string telemetry_view;
  std::string alerts_mute;
  std::map<std::string, std::string> action_keys;

  bool operator==(const HotkeyBindings&) const = default;
};

// The hotkey thread and its bindings are not built yet: this registers nothing.
void apply_hotkeys(const HotkeyBindings& bindings);
