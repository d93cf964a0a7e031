/*
 * Drives a key capture through three fields of the shared HotkeyState: the capturing flag, the
 * deadline and a slot for one text. A start empties the slot, raises the flag and has the hotkey
 * thread put its keyboard hook in again; capture_take_key then fills the slot and lowers the flag,
 * and a poll empties the slot. A stop, an end or the deadline lowers the flag too, but leaves the
 * slot alone. The slot and the deadline are touched only under capture_lock.
 */
#include "hotkeys/key_capture.h"

#include "common/text.h"
#include "hotkeys/device_press.h"
#include "hotkeys/hotkey_thread.h"

using platform::KeyMessage;

namespace {

constexpr size_t kWhyMax = 16;
constexpr size_t kKeyTextMax = 120;
constexpr std::chrono::milliseconds kHookAnswerLimit{300};

}  // namespace

std::string key_capture_why(std::string_view why) {
  std::string out;
  for (char c : why) {
    if (out.size() == kWhyMax) break;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') out += c;
  }
  return out.empty() ? "stop" : out;
}

// The first characters, never cutting one in half.
std::string key_capture_key_text(std::string_view key) {
  // Counts code points, not bytes: 130 characters of two bytes each come back as 120 characters in
  // 240 bytes.
  size_t pos = 0;
  for (size_t n = 0; n < kKeyTextMax && pos < key.size(); ++n) next_code_point(key, pos);
  return std::string(key.substr(0, pos));
}

namespace {

// Clears the flag; true when a capture was running.
bool clear_capture(HotkeyState& st) {
  // The exchange tells a single caller that it ended the capture; the message is posted even when
  // none was running.
  const bool was = st.capturing.exchange(false);
  post_hotkey_message(st, KeyMessage::capture);
  return was;
}

}  // namespace

bool key_capture_start(HotkeyState& st, const applog::Log& log) {
  {
    std::lock_guard lock(st.capture_lock);
    // A text nobody polled from an earlier capture would otherwise be answered as this one's.
    st.capture_slot.reset();
    st.capture_deadline = st.now_ms() + static_cast<uint64_t>(kCaptureLimit.count());
    st.capturing = true;
  }
  // The controllers capture too.
  start_joystick_poll(st);
  st.devices.report_notes = 0;
  start_raw_input_thread(st);
  bool hook = false;
  uint32_t generation = 0;
  {
    std::lock_guard lock(st.generation_lock);
    // Read before the rehook is posted: a number read afterwards could already be the new one, and
    // the wait below would run to its limit.
    generation = st.hook_generation;
  }
  bool runs = false;
  {
    std::lock_guard lock(st.input_lock);
    runs = st.input != nullptr;
  }
  if (runs) {
    if (!post_hotkey_message(st, KeyMessage::rehook)) {
      push_key_input_note(st, "keyboard hook: the hotkey thread did not take the message");
    } else {
      std::unique_lock lock(st.generation_lock);
      const bool changed =
          st.generation_cv.wait_for(lock, kHookAnswerLimit, [&] { return st.hook_generation != generation; });
      if (!changed) {
        push_key_input_note(st, "keyboard hook: the hotkey thread did not answer in 300 ms");
      } else if (st.hooked.load()) {
        hook = true;
      } else {
        push_key_input_note(st, "keyboard hook: could not be put in");
      }
    }
  }
  applog::log_info(log, "key_capture", {{"start", true}, {"hook", hook}});
  log_key_input_notes(st, log);
  return hook;
}

std::optional<std::string> key_capture_poll(HotkeyState& st, const applog::Log& log) {
  std::optional<std::string> text;
  {
    std::lock_guard lock(st.capture_lock);
    // Taking the text empties the slot, so one captured key is handed out once.
    text = std::exchange(st.capture_slot, std::nullopt);
  }
  if (text) applog::log_info(log, "key_capture", {{"captured", *text}, {"by", "shell"}});
  log_key_input_notes(st, log);
  return text;
}

void key_capture_stop(HotkeyState& st, const applog::Log& log, std::string_view why, std::string_view key) {
  clear_capture(st);
  applog::log_info(log, "key_capture", {{"stop", key_capture_why(why)}, {"key", key_capture_key_text(key)}});
  log_key_input_notes(st, log);
}

void key_capture_end(HotkeyState& st, const applog::Log& log, std::string_view why) {
  if (clear_capture(st)) applog::log_info(log, "key_capture", {{"stop", std::string(why)}});
}

std::optional<uint64_t> capture_time_left(HotkeyState& st) {
  if (!st.capturing.load()) return std::nullopt;
  std::lock_guard lock(st.capture_lock);
  const uint64_t now = st.now_ms();
  // The times are unsigned; a passed deadline has to give 0, as the subtraction would wrap.
  return st.capture_deadline > now ? st.capture_deadline - now : 0;
}

bool capture_expire(HotkeyState& st, const applog::Log& log) {
  {
    std::lock_guard lock(st.capture_lock);
    // Tested and cleared under the lock capture_take_key holds, so a key and the deadline cannot
    // both end the same capture.
    if (!st.capturing.load() || st.now_ms() < st.capture_deadline) return false;
    st.capturing = false;
  }
  applog::log_info(log, "key_capture", {{"stop", "expired"}});
  return true;
}

bool capture_take_key(HotkeyState& st, const std::string& text) {
  std::lock_guard lock(st.capture_lock);
  if (!st.capturing.load()) return false;
  st.capture_slot = text;
  st.capturing = false;
  return true;
}
