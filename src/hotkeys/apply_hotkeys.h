#pragma once
// Turns the saved binding texts into working keys: parses them, records their states
// and asks the hotkey thread to register them again.

#include <map>
#include <string>

#include "applog.h"

struct HotkeyState;

// The bindings as the settings record holds them: the named keys (empty: none) and
// the action keys by action name; and whether the Ask the Engineer switch is on (its
// key counts only then).
struct HotkeyBindings {
  std::string hide_all;
  std::string move_all;
  std::string iracing_ui;
  std::string delta_cycle;
  std::string telemetry_view;
  std::string alerts_mute;
  std::map<std::string, std::string> action_keys;
  bool engineer = false;

  bool operator==(const HotkeyBindings&) const = default;
};

// Records the 35 states (`off`, `invalid` or `pending`) and the parsed bindings, posts
// the hotkey thread a re-register when it runs, keeps the six shell key texts and
// logs `hotkeys`.
void apply_hotkeys(HotkeyState& st, const applog::Log& log, const HotkeyBindings& bindings);
