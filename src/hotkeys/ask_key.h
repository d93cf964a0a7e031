#pragma once
// Whether the Ask the Engineer key is held down at this moment, for push-to-talk: a
// keyboard key as the keyboard watch last saw it, a joystick button or hat from the
// joystick poll's latest pass, a controller or MIDI control from the input listener.

#include <optional>
#include <string_view>

#include "hotkeys/hotkey_state.h"

// None when the switch is off, the text is no binding, or the state cannot be read
// (no keyboard watch, the joystick poll not running).
std::optional<bool> ask_key_down(HotkeyState& st, bool engineer_on, std::string_view key_text);
