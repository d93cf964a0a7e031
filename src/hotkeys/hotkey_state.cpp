/*
 * Reads and writes the shared hotkey state, holding each lock only for a lookup, an append or a
 * swap. Producers append to two bounded queues, and takers swap a whole queue out, so the log is
 * written without the lock. A queued key event also raises a flag that wakes the action thread.
 */
#include "hotkeys/hotkey_state.h"

#include <algorithm>

HotkeyClock steady_hotkey_clock() {
  static const auto start = std::chrono::steady_clock::now();
  return [] {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
}

BindingState hotkey_state(HotkeyState& st, uint32_t id) {
  std::lock_guard lock(st.states_lock);
  const auto it = std::find_if(st.states.begin(), st.states.end(), [&](const auto& p) { return p.first == id; });
  return it == st.states.end() ? BindingState::off : it->second;
}

void push_hotkey_event(HotkeyState& st, const HotkeyEvent& event) {
  {
    std::lock_guard lock(st.queue_lock);
    if (st.events.size() < kHotkeyEventQueueMax) st.events.push_back(event);
  }
  {
    std::lock_guard lock(st.fired_lock);
    // Set under the lock the action thread checks its condition with, so the wake cannot fall
    // between its check and its sleep.
    st.events_queued = true;
  }
  st.fired_cv.notify_one();
}

void push_key_input_note(HotkeyState& st, std::string note) {
  std::lock_guard lock(st.queue_lock);
  if (st.notes.size() < kKeyInputNoteQueueMax) st.notes.push_back(std::move(note));
}

std::vector<HotkeyEvent> take_hotkey_events(HotkeyState& st) {
  std::lock_guard lock(st.queue_lock);
  return std::exchange(st.events, {});
}

std::vector<std::string> take_key_input_notes(HotkeyState& st) {
  std::lock_guard lock(st.queue_lock);
  return std::exchange(st.notes, {});
}

bool post_hotkey_message(HotkeyState& st, platform::KeyMessage message, uint32_t id) {
  std::shared_ptr<platform::KeyboardInput> input;
  {
    // Copied out so that post runs without the lock and on a keyboard that stays alive.
    std::lock_guard lock(st.input_lock);
    input = st.input;
  }
  return input && input->post(message, id);
}
