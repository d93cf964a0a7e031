#pragma once
// What the hotkey thread makes of each key event: the table of keys held down, the
// modifiers a game may hide from the system's state, the fresh-press rule, matching
// against the watched bindings, and the rule that lets a press reported by both the
// registration and the keyboard watch fire once. Pure: the caller passes the time.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hotkeys/hotkey_state.h"

inline constexpr uint64_t kFreshPressMs = 1100;  // a key-down this long after the last is a new press
inline constexpr uint64_t kHeldModifierMs = 1499;
inline constexpr uint64_t kDoubleWindowMs = 399;

// For every virtual key, the time of its last key-down plus one (0: up).
struct KeyTable {
  std::array<uint64_t, 256> down{};
};

struct RecentFire {
  uint32_t id = 0;
  uint8_t source = 0;
  uint64_t at = 0;
};

bool is_modifier_vk(uint32_t vk);

// `mods` plus every modifier whose last key-down is at most kHeldModifierMs old.
uint32_t held_modifiers(const KeyTable& table, uint64_t now, uint32_t mods);

// Whether this report of a press may fire: false when the other path reported the same
// binding within kDoubleWindowMs (a `doubled` event then), true otherwise (`fired`).
bool dedupe_hotkey_fire(std::vector<RecentFire>& list, uint32_t id, uint8_t source, uint64_t now,
                        std::vector<HotkeyEvent>& events);

struct KeyDownOutcome {
  std::vector<uint32_t> fire;           // binding ids to fire
  bool for_capture = false;             // the capture was on: no binding was matched
  std::optional<std::string> captured;  // the capture's text, when the key has a name
};

// A key went down anywhere on the desktop. `mods_now` are the modifiers the system
// holds down now.
KeyDownOutcome watch_key_down(KeyTable& table, std::vector<RecentFire>& recent, const std::vector<HookKey>& keys,
                              uint32_t vk, bool injected, uint32_t mods_now, uint64_t now, bool capturing,
                              std::vector<HotkeyEvent>& events);
void watch_key_up(KeyTable& table, uint32_t vk);

// A registered combination reported by the window system: whether it may fire.
bool registered_hotkey_pressed(std::vector<RecentFire>& recent, const std::vector<HookKey>& keys, uint32_t id,
                               uint64_t now, std::vector<HotkeyEvent>& events);
