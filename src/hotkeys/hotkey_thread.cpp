/*
 * Turns key presses into fired binding ids and runs their actions on a second thread. The hotkey
 * thread owns the keyboard: it registers the bindings, then waits for one event at a time (a
 * registered hotkey, a watched key or a posted message) and queues the ids that fire. The action
 * thread takes at most one id per round, logs the queued key events and calls dispatch, so a slow
 * action does not hold up the keyboard. The hook must go in before the first registration, since
 * the registrar chooses states by whether the watch runs.
 */
#include "hotkeys/hotkey_thread.h"

#include <algorithm>
#include <bit>
#include <chrono>

#include "hotkeys/device_press.h"
#include "hotkeys/key_capture.h"
#include "hotkeys/key_watch.h"
#include "platform/thread.h"

using platform::KeyboardEvent;
using platform::KeyMessage;

namespace {

std::vector<HookKey> copy_hook_keys(HotkeyState& st) {
  std::lock_guard lock(st.lists_lock);
  return st.hook_keys;
}

// The queue of ids has no bound, unlike the log queue, so a slow action delays later ids but drops
// none.
void fire(HotkeyState& st, uint32_t id) {
  {
    std::lock_guard lock(st.fired_lock);
    st.fired.push_back(id);
  }
  st.fired_cv.notify_one();
}

void push_events(HotkeyState& st, std::vector<HotkeyEvent>& events) {
  for (const HotkeyEvent& e : events) push_hotkey_event(st, e);
  events.clear();
}

// The hotkey thread's own memory, touched by no other thread.
struct Watch {
  KeyTable table;
  std::vector<RecentFire> recent;
  std::vector<uint32_t> registered;
  std::vector<HotkeyEvent> events;
  bool grabbed = false;
};

// Holds the keyboard grab exactly while a capture runs, so the captured key reaches no
// other window.
void follow_capture(HotkeyState& st, platform::KeyboardInput& input, Watch& w) {
  // Compares what is wanted with what is held, so a repeated call is harmless. A refused grab
  // leaves `grabbed` false and is tried again at the next call during the capture.
  const bool want = st.capturing.load();
  if (want && !w.grabbed) {
    w.grabbed = input.grab_keyboard();
    if (!w.grabbed) push_key_input_note(st, "keyboard grab: refused; the captured key also reaches the window in front");
  } else if (!want && w.grabbed) {
    input.ungrab_keyboard();
    w.grabbed = false;
  }
}

void rehook(HotkeyState& st, platform::KeyboardInput& input, Watch& w) {
  input.unhook();
  const bool hooked = input.hook();
  // A key released while the hook was out would otherwise stay down in the table.
  w.table = {};
  st.hooked = hooked;
  // The grab is in place before the capture hears that the watch is.
  follow_capture(st, input, w);
  {
    std::lock_guard lock(st.generation_lock);
    // Raised even when the hook was refused; `hooked` is stored before it, so whoever waits for
    // the new generation reads the matching result.
    ++st.hook_generation;
  }
  st.generation_cv.notify_all();
}

void mark_held(HotkeyState& st, uint32_t vk, bool down) {
  // Four words of 64 bits hold keys 0 to 255; a larger code would index past the array. Key 65 is
  // bit 1 of word 1.
  if (vk > 255) return;
  const uint64_t bit = uint64_t{1} << (vk % 64);
  if (down) {
    st.keys_held[vk / 64].fetch_or(bit);
  } else {
    st.keys_held[vk / 64].fetch_and(~bit);
  }
}

bool any_held(const HotkeyState& st) {
  return std::any_of(st.keys_held.begin(), st.keys_held.end(), [](const auto& word) { return word.load() != 0; });
}

// Keys marked held are checked against the keyboard itself this often: a release the
// window system never reported must not leave a key held.
constexpr std::chrono::milliseconds kHeldCheck{30};

// Lets go of every key marked held that the keyboard has up. The watch's own table is
// left alone: it keeps a modifier of a chord made faster than the keyboard is read.
void recheck_held(HotkeyState& st, platform::KeyboardInput& input) {
  for (uint32_t word = 0; word < st.keys_held.size(); ++word) {
    // Walks a copy of the word, clearing its lowest set bit each round, so mark_held can change
    // the live word meanwhile. Bits 0b101 in word 1 give keys 64 and 66.
    for (uint64_t bits = st.keys_held[word].load(); bits != 0; bits &= bits - 1) {
      const uint32_t vk = word * 64 + static_cast<uint32_t>(std::countr_zero(bits));
      if (!input.key_down_now(vk)) mark_held(st, vk, false);
    }
  }
}

void on_key_down(HotkeyState& st, platform::KeyboardInput& input, Watch& w, const KeyboardEvent& ev) {
  mark_held(st, ev.vk, true);
  const bool capturing = st.capturing.load();
  // During a capture the watch gets no bindings to match, so the key being captured does not also
  // run an action.
  const std::vector<HookKey> keys = capturing ? std::vector<HookKey>{} : copy_hook_keys(st);
  // The system's modifier state costs a round trip; only a key that may match needs it.
  const bool wanted = capturing || std::any_of(keys.begin(), keys.end(), [&](const HookKey& k) { return k.vk == ev.vk; });
  const uint32_t mods_now = wanted ? input.modifiers_down() : 0;
  const KeyDownOutcome out =
      watch_key_down(w.table, w.recent, keys, ev.vk, ev.injected, mods_now, st.now_ms(), capturing, w.events);
  push_events(st, w.events);
  // When taking the key ended the capture, the grab is let go here, without waiting for another
  // message.
  if (out.captured && capture_take_key(st, *out.captured)) follow_capture(st, input, w);
  for (uint32_t id : out.fire) fire(st, id);
}

void on_message(HotkeyState& st, platform::KeyboardInput& input, Watch& w, const KeyboardEvent& ev) {
  switch (ev.message) {
    case KeyMessage::reregister:
      run_registrar(st, input, w.registered);
      break;
    case KeyMessage::fire:
      fire(st, ev.id);
      break;
    case KeyMessage::rehook:
      rehook(st, input, w);
      break;
    case KeyMessage::capture:
      follow_capture(st, input, w);
      break;
    // The thread's loop leaves on quit before calling this; the case only completes the switch.
    case KeyMessage::quit:
      break;
  }
}

}  // namespace

void run_registrar(HotkeyState& st, platform::KeyboardInput& input, std::vector<uint32_t>& registered) {
  // Old registrations go first, so a chord moved from one id to another is free when its new id
  // asks for it.
  for (uint32_t id : registered) input.unregister_hotkey(id);
  registered.clear();
  // Read once, so one pass judges all bindings by the same answer.
  const bool hook = st.hooked.load();
  std::vector<std::pair<uint32_t, HotkeyBinding>> bindings;
  {
    std::lock_guard lock(st.bindings_lock);
    // Copied so that the calls to the window system below run without the lock.
    bindings = st.bindings;
  }
  std::vector<HookKey> hook_keys;
  std::vector<JoystickKey> joystick_keys;
  std::vector<DeviceKey> device_keys;
  bool midi = false;
  std::vector<std::pair<uint32_t, BindingState>> fresh;
  for (const auto& [id, b] : bindings) {
    BindingState state = BindingState::off;
    switch (b.kind) {
      case BindingKind::keyboard:
        // A registered chord is `on`, and the watch looks for it too if it runs. Otherwise the
        // watch decides: with it, a bare key is `on` and a refused chord `shared`; without it,
        // both are `taken`.
        if (!b.bare && input.register_hotkey(id, b.mods, b.vk)) {
          registered.push_back(id);
          state = BindingState::on;
          if (hook) hook_keys.push_back({id, b.mods, b.vk, true});
        } else if (hook) {
          // Refused, or a typing key that must still reach the window in front: the
          // watch alone catches it.
          hook_keys.push_back({id, b.mods, b.vk, false});
          state = b.bare ? BindingState::on : BindingState::shared;
        } else {
          state = BindingState::taken;
        }
        break;
      case BindingKind::joystick:
        // Bindings count from 1, the poll from 0: joystick 2 with code 5 becomes index 1, code 4,
        // and code 101 becomes 100, hat up.
        joystick_keys.push_back({id, b.joy - 1, b.code - 1});
        state = BindingState::on;
        break;
      case BindingKind::device:
        device_keys.push_back({id, b.hash});
        midi = midi || b.is_midi;
        state = BindingState::on;
        break;
      case BindingKind::none:
        state = BindingState::off;
        break;
    }
    fresh.emplace_back(id, state);
  }
  const bool joysticks = !joystick_keys.empty();
  const bool devices = !device_keys.empty();
  {
    // All four are replaced in one hold, so a reader that takes the lock once sees lists of the
    // same pass.
    std::lock_guard lock(st.lists_lock);
    st.hook_keys = std::move(hook_keys);
    st.joystick_keys = std::move(joystick_keys);
    st.device_keys = std::move(device_keys);
    st.midi_wanted = midi;
  }
  // Started after the lists are in place: the joystick poll goes idle when it finds no keys and no
  // capture.
  if (joysticks) start_joystick_poll(st);
  if (devices) start_raw_input_thread(st);
  std::lock_guard lock(st.states_lock);
  // Clears the states renewed by this pass and those of bindings that are gone. An `invalid` state
  // stays while its id has no parsed binding, as nothing in `fresh` could replace it.
  std::erase_if(st.states, [&](const auto& p) {
    const bool renewed = std::any_of(fresh.begin(), fresh.end(), [&](const auto& f) { return f.first == p.first; });
    return renewed || p.second != BindingState::invalid;
  });
  st.states.insert(st.states.end(), fresh.begin(), fresh.end());
}

void hotkey_thread(std::stop_token stop, HotkeyState& st, std::shared_ptr<platform::KeyboardInput> input,
                   const applog::Log& log, const std::function<void()>& states_set) {
  const auto told = [&] {
    if (states_set) states_set();
  };
  platform::name_current_thread("ombrik-hotkeys");
  {
    std::lock_guard lock(st.input_lock);
    st.input = input;
  }
  // A wait without a limit does not see the stop token, so the stop posts a message to end it. If
  // the stop was already requested, this posts at once.
  std::stop_callback wake(stop, [&] { input->post(KeyMessage::quit); });
  Watch w;
  rehook(st, *input, w);
  run_registrar(st, *input, w.registered);
  told();
  auto next_check = std::chrono::steady_clock::now();
  while (!stop.stop_requested()) {
    std::optional<std::chrono::milliseconds> limit;
    // Bounds the wait by the capture's remaining time, so it ends when due even if no key comes.
    if (const std::optional<uint64_t> left = capture_time_left(st)) limit = std::chrono::milliseconds(*left);
    const bool held = any_held(st);
    // With a key held, 5000 ms left becomes a wait of 30, while 12 ms left stays 12. With neither
    // a capture nor a held key the wait has no limit.
    if (held) limit = std::min(limit.value_or(kHeldCheck), kHeldCheck);
    const KeyboardEvent ev = input->wait(limit);
    // An overdue capture is ended, and its grab let go, before the event is handled.
    if (capture_expire(st, log)) follow_capture(st, *input, w);
    if (ev.kind == KeyboardEvent::Kind::message && ev.message == KeyMessage::quit) break;
    // A quiet wait triggers the check, and so does the clock, because steady events could keep the
    // wait from ever timing out. `held` dates from before the wait, so a key first pressed by this
    // event is left for a later round.
    if (held && (ev.kind == KeyboardEvent::Kind::none || std::chrono::steady_clock::now() >= next_check)) {
      recheck_held(st, *input);
      next_check = std::chrono::steady_clock::now() + kHeldCheck;
    }
    switch (ev.kind) {
      case KeyboardEvent::Kind::hotkey:
        // While a capture runs, the key belongs to it.
        if (!st.capturing.load() &&
            registered_hotkey_pressed(w.recent, copy_hook_keys(st), ev.id, st.now_ms(), w.events)) {
          fire(st, ev.id);
        }
        push_events(st, w.events);
        break;
      case KeyboardEvent::Kind::key_down:
        on_key_down(st, *input, w, ev);
        break;
      case KeyboardEvent::Kind::key_up:
        mark_held(st, ev.vk, false);
        watch_key_up(w.table, ev.vk);
        break;
      case KeyboardEvent::Kind::message:
        on_message(st, *input, w, ev);
        if (ev.message == KeyMessage::reregister) told();
        break;
      case KeyboardEvent::Kind::none:
        break;
    }
  }
  for (uint32_t id : w.registered) input->unregister_hotkey(id);
  if (w.grabbed) input->ungrab_keyboard();
  input->unhook();
  st.hooked = false;
  std::lock_guard lock(st.input_lock);
  // Cleared last; from here post_hotkey_message returns false.
  st.input.reset();
}

void input_event_pump(std::stop_token stop, HotkeyState& st, const applog::Log& log,
                      const std::function<void(uint32_t)>& dispatch) {
  platform::name_current_thread("ombrik-actions");
  std::stop_callback wake(stop, [&] {
    // Taking the lock keeps the notify from landing between the waiter's check and its sleep,
    // where it would be lost.
    std::lock_guard lock(st.fired_lock);
    st.fired_cv.notify_all();
  });
  while (!stop.stop_requested()) {
    std::optional<uint32_t> id;
    {
      std::unique_lock lock(st.fired_lock);
      // Nothing to do wakes nothing: a fired id, a queued key event or the stop does.
      st.fired_cv.wait(lock, [&] { return !st.fired.empty() || st.events_queued || stop.stop_requested(); });
      // Cleared before the queue is taken, so an event queued after this raises it again and gets
      // its own round.
      st.events_queued = false;
      // One id per round: with three queued, the condition stays true and the next two waits
      // return at once. After a stop, at most the id taken in this round is still dispatched.
      if (!st.fired.empty()) {
        id = st.fired.front();
        st.fired.pop_front();
      }
    }
    // The key events are logged before the action runs, so a long action does not hold back their
    // lines.
    for (const HotkeyEvent& e : take_hotkey_events(st)) hotkey_event_log(log, e);
    if (id && dispatch) dispatch(*id);
  }
}

void hotkey_event_log(const applog::Log& log, const HotkeyEvent& e) {
  const std::string source = e.source == kSourceRegister ? "register" : "hook";
  const std::string injected = e.injected ? "true" : "false";
  const std::string action = binding_action_name(e.id);
  const int64_t id = e.id;
  switch (e.kind) {
    case HotkeyEvent::Kind::seen:
      applog::log_info(log, "hotkey_seen",
                       {{"source", source},
                        {"injected", injected},
                        {"key", vk_key_name(e.vk).value_or("?")},
                        {"mods", modifier_names(e.mods)},
                        {"bind", format_hotkey(e.mods, e.vk).value_or("?")},
                        {"id", id},
                        {"action", action}});
      break;
    // Here `bind` is the chord the binding wants, built from `mods_want`; for a seen key it is the
    // chord pressed.
    case HotkeyEvent::Kind::miss:
      applog::log_info(log, "hotkey_miss",
                       {{"source", "hook"},
                        {"injected", injected},
                        {"key", vk_key_name(e.vk).value_or("?")},
                        {"mods_seen", modifier_names(e.mods)},
                        {"mods_want", modifier_names(e.mods_want)},
                        {"bind", format_hotkey(e.mods_want, e.vk).value_or("?")},
                        {"id", id},
                        {"action", action}});
      break;
    case HotkeyEvent::Kind::fired:
      applog::log_info(log, "hotkey_fired", {{"source", source}, {"id", id}, {"action", action}});
      break;
    case HotkeyEvent::Kind::doubled:
      applog::log_info(log, "hotkey_double", {{"source", source}, {"id", id}, {"action", action}});
      break;
  }
}

void log_key_input_notes(HotkeyState& st, const applog::Log& log) {
  for (const std::string& note : take_key_input_notes(st)) applog::log_info(log, "key_input", {{"note", note}});
}
