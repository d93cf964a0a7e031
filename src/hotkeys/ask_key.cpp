/*
 * Answers from whichever source the parsed key text names: the keyboard bit set, the joystick
 * table or the held device controls. The text is parsed afresh on each call and nothing is kept
 * between calls.
 */
#include "hotkeys/ask_key.h"

#include "common/white_space.h"
#include "hotkeys/device_press.h"

std::optional<bool> ask_key_down(HotkeyState& st, bool engineer_on, std::string_view key_text) {
  if (!engineer_on) return std::nullopt;
  const std::string_view text = trim_white_space(key_text);
  if (text.empty()) return std::nullopt;
  const std::optional<HotkeyBinding> b = parse_binding(text);
  if (!b) return std::nullopt;
  switch (b->kind) {
    case BindingKind::keyboard:
      if (b->vk < 1 || b->vk > 254 || !st.hooked.load()) return std::nullopt;
      // Each word holds 64 keys: key 112 is bit 48 of word 1.
      return ((st.keys_held[b->vk / 64].load() >> (b->vk % 64)) & 1) != 0;
    case BindingKind::joystick: {
      if (b->joy < 1 || b->joy > platform::kJoystickSlots || !joystick_poll_running(st)) return std::nullopt;
      platform::JoystickReading r;
      {
        std::lock_guard lock(st.devices.joy_table_lock);
        // Copied under the lock, so buttons and hat belong to the same reading.
        r = st.devices.joy_table[b->joy - 1];
      }
      if (b->code >= 1 && b->code <= 32) return ((r.buttons >> (b->code - 1)) & 1) != 0;
      if (b->code >= 101 && b->code <= 104) return ((r.hat >> (b->code - 101)) & 1) != 0;
      return false;
    }
    case BindingKind::device:
      return device_control_held(st, b->hash);
    case BindingKind::none:
      break;
  }
  return std::nullopt;
}
