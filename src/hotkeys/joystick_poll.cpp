/*
 * Polls the joysticks and turns new presses into fired ids or, during a capture, into the text of
 * one control. The thread sleeps until `joy_start` is raised, then makes passes until neither a
 * capture nor a joystick binding needs them. Each pass compares a slot with its previous reading,
 * so a held button counts once. Ids travel as messages to the hotkey thread, which queues them for
 * the action thread.
 */
#include "hotkeys/joystick_poll.h"

#include <algorithm>
#include <bit>
#include <thread>

#include "common/thread_set.h"
#include "hotkeys/device_press.h"
#include "platform/thread.h"

using platform::JoystickReading;
using platform::kJoystickSlots;

namespace {

const char* const kHatNames[4] = {"Up", "Right", "Down", "Left"};

std::string capture_text(uint32_t index, uint32_t new_buttons, uint8_t new_hat) {
  const std::string joy = "Joy" + std::to_string(index + 1);
  // Buttons go before the hat and the lowest bit wins: index 0 with new buttons 0b1100 gives "Joy1
  // Button3". One of the two masks must be nonzero, or the hat lookup below runs past its table.
  if (new_buttons) return joy + " Button" + std::to_string(std::countr_zero(new_buttons) + 1);
  return joy + " Hat " + kHatNames[std::countr_zero(static_cast<uint32_t>(new_hat))];
}

bool key_pressed(const JoystickKey& k, uint32_t new_buttons, uint8_t new_hat) {
  if (k.code < 32) return (new_buttons >> k.code) & 1;
  // Hat bits follow the codes: 101, right, tests bit 1.
  if (k.code >= 100 && k.code <= 103) return (new_hat >> (k.code - 100)) & 1;
  return false;
}

// Whether the poll still has work; under the wake lock, so a start is never missed.
bool poll_needed(HotkeyState& st) {
  if (st.capturing.load()) return true;
  std::lock_guard lock(st.lists_lock);
  return !st.joystick_keys.empty();
}

std::vector<JoystickKey> copy_joystick_keys(HotkeyState& st) {
  std::lock_guard lock(st.lists_lock);
  return st.joystick_keys;
}

}  // namespace

JoystickPassOutcome joystick_poll_pass(JoystickPoll& poll, platform::JoystickSource& source, uint64_t now,
                                       bool capturing, const std::vector<JoystickKey>& keys,
                                       std::array<JoystickReading, kJoystickSlots>& table) {
  JoystickPassOutcome out;
  const bool probe = !poll.probed || now - poll.last_probe >= kJoystickProbeMs;
  if (probe) {
    poll.probed = true;
    poll.last_probe = now;
  }
  source.begin_pass(probe);
  for (uint32_t i = 0; i < kJoystickSlots; ++i) {
    // Empty slots are read only on a probe pass, so a new joystick is noticed at the next probe.
    if (!probe && !poll.present[i]) continue;
    const std::optional<JoystickReading> r = source.read(i);
    if (!r) {
      poll.present[i] = false;
      poll.last[i] = {};
      table[i] = {};
      continue;
    }
    const bool was_present = poll.present[i];
    // Keeps bits that are down now and were up before: 0b0101 then 0b0110 gives 0b0010. A slot's
    // first reading gives none, so a button held while plugging in does not fire.
    const uint32_t new_buttons = was_present ? r->buttons & ~poll.last[i].buttons : 0;
    const uint8_t new_hat = was_present ? static_cast<uint8_t>(r->hat & ~poll.last[i].hat & 0xF) : 0;
    poll.present[i] = true;
    poll.last[i] = *r;
    table[i] = *r;
    if (!new_buttons && !new_hat) continue;
    if (capturing) {
      out.capture = capture_text(i, new_buttons, new_hat);
      // One control is captured per pass; new presses on later slots go to the bindings.
      capturing = false;
      continue;
    }
    for (const JoystickKey& k : keys) {
      if (k.index == i && key_pressed(k, new_buttons, new_hat)) out.fire.push_back(k.id);
    }
  }
  return out;
}

uint64_t joystick_next_pass_ms(const JoystickPoll& poll, uint64_t now) {
  for (bool present : poll.present) {
    if (present) return kJoystickPassMs;
  }
  if (!poll.probed) return kJoystickPassMs;
  const uint64_t since = now >= poll.last_probe ? now - poll.last_probe : 0;
  // Waits out the rest of the probe interval, but no less than one normal pass.
  return since >= kJoystickProbeMs ? kJoystickPassMs : std::max(kJoystickPassMs, kJoystickProbeMs - since);
}

void joystick_poll_thread(std::stop_token stop, HotkeyState& st, platform::JoystickSource& source) {
  platform::name_current_thread("ombrik-joystick");
  DeviceInputState& d = st.devices;
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(d.joy_wake_lock);
      // False only when the stop came with no start pending.
      if (!d.joy_wake_cv.wait(lock, stop, [&] { return d.joy_start; })) break;
      d.joy_start = false;
    }
    // Each start begins with no slot present, so the first pass probes and buttons already down
    // are not new presses.
    JoystickPoll poll;
    while (!stop.stop_requested()) {
      const bool capturing = st.capturing.load();
      const std::vector<JoystickKey> keys = copy_joystick_keys(st);
      if (!capturing && keys.empty()) {
        std::lock_guard lock(d.joy_wake_lock);
        // The values read above may be out of date, so the need is checked again and `joy_running`
        // cleared within one hold of the wake lock.
        if (!poll_needed(st)) {
          d.joy_running = false;
          break;
        }
        continue;
      }
      std::array<JoystickReading, kJoystickSlots> table;
      {
        std::lock_guard lock(d.joy_table_lock);
        // The pass works on a copy, so readers of the table do not wait for the devices, and slots
        // it skips keep their values.
        table = d.joy_table;
      }
      const uint64_t now = st.now_ms();
      const JoystickPassOutcome out = joystick_poll_pass(poll, source, now, capturing, keys, table);
      {
        std::lock_guard lock(d.joy_table_lock);
        d.joy_table = table;
      }
      if (out.capture) device_capture(st, *out.capture);
      for (uint32_t id : out.fire) post_hotkey_message(st, platform::KeyMessage::fire, id);
      // The pause between passes is a plain sleep: waking 40 times a second costs no
      // more than the wake itself. Only the long wait for the next look, with no
      // joystick connected, listens for the stop.
      const std::chrono::milliseconds pause(joystick_next_pass_ms(poll, now));
      if (pause.count() <= static_cast<int64_t>(kJoystickPassMs)) {
        std::this_thread::sleep_for(pause);
      } else {
        sleep_unless_stopped(stop, pause);
      }
    }
    // Going idle releases the source and empties the table, so no button stays shown as held while
    // nobody polls.
    source.release();
    std::lock_guard lock(d.joy_table_lock);
    d.joy_table = {};
  }
  std::lock_guard lock(d.joy_wake_lock);
  d.joy_running = false;
}
