#pragma once
// The key capture behind the key boxes: the page starts it, the hotkey thread fills the
// slot with the next named key pressed anywhere on the desktop (that key reaches no
// other window), the page polls for it and stops it. A capture the page leaves open
// ends by itself after kCaptureLimit, and when the control window changes page.

#include <optional>
#include <string>
#include <string_view>

#include "applog.h"
#include "hotkeys/hotkey_state.h"

// Starts a capture; answers whether the keyboard watch was put in afresh for it. Waits
// at most 300 ms for the hotkey thread.
bool key_capture_start(HotkeyState& st, const applog::Log& log);
// Takes the captured text out of the slot, if any.
std::optional<std::string> key_capture_poll(HotkeyState& st, const applog::Log& log);
// Ends the capture. `why` keeps only a-z, A-Z, 0-9 and "_" (at most 16, "stop" when
// empty); `key` is cut to 120 characters.
void key_capture_stop(HotkeyState& st, const applog::Log& log, std::string_view why, std::string_view key);
// Ends a capture still running, for a reason of the shell's own ("page"); nothing
// otherwise.
void key_capture_end(HotkeyState& st, const applog::Log& log, std::string_view why);

// The two texts of a stop as they are logged.
std::string key_capture_why(std::string_view why);
std::string key_capture_key_text(std::string_view key);

// For the hotkey thread: the time left of a running capture; whether a running capture
// ran out now (then it is ended and logged); and handing it a key (false when no
// capture runs).
std::optional<uint64_t> capture_time_left(HotkeyState& st);
bool capture_expire(HotkeyState& st, const applog::Log& log);
bool capture_take_key(HotkeyState& st, const std::string& text);
