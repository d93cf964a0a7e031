#pragma once
// The text of a key binding as the settings store it, its parsed form, the binding ids
// and the states the shell reports for them. Pure: no clock, no I/O, no toolkit. The
// control window's pages carry a twin of this grammar (ui/runtime/keys_shared.js); both
// are held to tests/fixtures/binding_texts.json.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/input.h"

// Modifier bits of a keyboard binding, as the keyboard reports them.
inline constexpr uint32_t kModAlt = platform::kKeyModAlt;
inline constexpr uint32_t kModCtrl = platform::kKeyModCtrl;
inline constexpr uint32_t kModShift = platform::kKeyModShift;
inline constexpr uint32_t kModWin = platform::kKeyModWin;

// Binding ids: 1..6 the six shell keys, 100..128 the action keys (see action_names.h).
inline constexpr uint32_t kHideAllId = 1;
inline constexpr uint32_t kMoveAllId = 2;
inline constexpr uint32_t kIracingUiId = 3;
inline constexpr uint32_t kDeltaCycleId = 4;
inline constexpr uint32_t kTelemetryViewId = 5;
inline constexpr uint32_t kAlertsMuteId = 6;
inline constexpr size_t kBindingCount = 35;

enum class BindingKind : uint8_t { none, keyboard, joystick, device };

struct HotkeyBinding {
  BindingKind kind = BindingKind::none;
  // keyboard
  uint32_t mods = 0;  // kMod* bits
  uint32_t vk = 0;    // virtual-key code
  bool bare = false;  // a typing key with neither Ctrl, Alt nor Win
  // joystick: 1..16; code 1..32 a button, 101..104 the first hat up, right, down, left
  uint32_t joy = 0;
  uint32_t code = 0;
  // device (a controller or MIDI control)
  bool is_midi = false;
  uint64_t hash = 0;

  bool operator==(const HotkeyBinding&) const = default;
};

enum class BindingState : uint8_t { off = 0, invalid = 1, on = 2, shared = 3, taken = 4, pending = 5 };

// "off", "invalid", "on", "shared", "taken", "pending".
std::string_view binding_state_name(BindingState state);

// The text read as a binding (trimmed first); none when it is not one, a blank text
// included (a blank text is no key, which callers tell apart themselves).
std::optional<HotkeyBinding> parse_binding(std::string_view text);

// 32-bit FNV-1a over the bytes as they are (the tags of serial numbers and MIDI inputs).
uint32_t fnv1a_32(std::string_view bytes);

// 64-bit FNV-1a over the bytes of the text, trimmed and lower-cased.
uint64_t binding_id_hash(std::string_view id_text);

// "A".."Z", "0".."9", "F1".."F24", "Num0".."Num9" or the key's written name; none for a
// key with no name.
std::optional<std::string> vk_key_name(uint32_t vk);

// "Ctrl+Alt+Shift+Win+" (the bits present, in this order) and the key's name; none when
// the key has no name.
std::optional<std::string> format_hotkey(uint32_t mods, uint32_t vk);

// "Ctrl", "Alt", "Shift", "Win" of the bits present, in this order, joined with "+".
std::string modifier_names(uint32_t mods);

// The name of a binding id in log lines: the shell key or action name, "?" otherwise.
std::string binding_action_name(uint32_t id);

// The binding id of the i-th of the 35 bindings (0..5 the shell keys, 6.. the actions).
uint32_t binding_id_at(size_t i);
