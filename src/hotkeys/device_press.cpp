/*
 * Routes device presses either to a running capture or to the hotkey thread, and guards the state
 * that the joystick poll and the input listener share with other threads. Presses are matched by
 * binding id hash and the matches posted as messages, so no binding fires on the calling thread.
 * Flags decide whether a thread is spawned or merely woken. Held controls are kept as hash lists,
 * each replaced whole when published.
 */
#include "hotkeys/device_press.h"

#include <algorithm>

#include "hotkeys/key_capture.h"

using platform::KeyMessage;

bool device_capture(HotkeyState& st, const std::string& text) {
  if (!capture_take_key(st, text)) return false;
  // The hotkey thread gives the keyboard grab back.
  post_hotkey_message(st, KeyMessage::capture);
  return true;
}

void dispatch_device_press(HotkeyState& st, const std::vector<std::string>& ids, const std::string& label) {
  if (ids.empty()) return;
  // The flag is only a first test: when another source has taken the capture meanwhile,
  // `device_capture` gives false and the press goes on to the bindings.
  if (st.capturing.load() && device_capture(st, label + " [" + ids.front() + "]")) return;
  std::vector<uint64_t> hashes;
  for (const std::string& id : ids) hashes.push_back(binding_id_hash(id));
  std::vector<uint32_t> fire;
  {
    std::lock_guard lock(st.lists_lock);
    for (const DeviceKey& k : st.device_keys) {
      if (std::find(hashes.begin(), hashes.end(), k.hash) != hashes.end()) fire.push_back(k.id);
    }
  }
  // The ids were copied out under `lists_lock`, so posting happens without holding it.
  for (uint32_t id : fire) post_hotkey_message(st, KeyMessage::fire, id);
}

void start_joystick_poll(HotkeyState& st) {
  DeviceInputState& d = st.devices;
  bool spawn = false;
  {
    std::lock_guard lock(d.joy_wake_lock);
    if (d.joy_running || !d.spawn_joystick_poll) return;
    // Set here and not by the woken thread, so a second call made before it wakes returns at once.
    d.joy_running = true;
    d.joy_start = true;
    spawn = !d.joy_thread;
    d.joy_thread = true;
  }
  d.joy_wake_cv.notify_all();
  if (spawn) d.spawn_joystick_poll();
}

bool joystick_poll_running(HotkeyState& st) {
  std::lock_guard lock(st.devices.joy_wake_lock);
  return st.devices.joy_running;
}

void start_raw_input_thread(HotkeyState& st) {
  if (!st.devices.spawn_listener) return;
  // The exchange lets one caller alone see false, so concurrent calls spawn one listener; later
  // ones queue a default event, whose kind is `check`.
  if (!st.devices.listener_started.exchange(true)) {
    st.devices.spawn_listener();
    return;
  }
  post_listener_event(st, ListenerEvent{});
}

bool post_listener_event(HotkeyState& st, ListenerEvent event) {
  DeviceInputState& d = st.devices;
  {
    std::lock_guard lock(d.listener_lock);
    if (d.listener_queue.size() >= kListenerQueueMax) return false;
    d.listener_queue.push_back(std::move(event));
  }
  d.listener_cv.notify_one();
  return true;
}

void publish_hid_held(HotkeyState& st, const std::string& device, std::vector<uint64_t> hashes) {
  std::lock_guard lock(st.devices.held_lock);
  st.devices.hid_held[device] = std::move(hashes);
}

void drop_hid_held(HotkeyState& st, const std::string& device) {
  std::lock_guard lock(st.devices.held_lock);
  st.devices.hid_held.erase(device);
}

void publish_midi_held(HotkeyState& st, std::vector<uint64_t> hashes) {
  std::lock_guard lock(st.devices.held_lock);
  st.devices.midi_held = std::move(hashes);
}

bool device_control_held(HotkeyState& st, uint64_t hash) {
  std::lock_guard lock(st.devices.held_lock);
  const auto has = [hash](const std::vector<uint64_t>& v) { return std::find(v.begin(), v.end(), hash) != v.end(); };
  if (has(st.devices.midi_held)) return true;
  return std::any_of(st.devices.hid_held.begin(), st.devices.hid_held.end(),
                     [&](const auto& entry) { return has(entry.second); });
}
