#pragma once
// The hotkeys' part of the shell's state: the binding states and parsed bindings, the
// keys the keyboard watch looks for, the joystick and device lists, the key capture,
// the two bounded log queues and the channel of fired ids to the action thread. Each
// list has its own lock and is only swapped whole; every lock here is a leaf (see
// shell/shared.h).

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hotkeys/binding.h"
#include "hotkeys/device_state.h"
#include "platform/input.h"

// One key event for the log, written by the action thread.
struct HotkeyEvent {
  enum class Kind : uint8_t { seen, miss, fired, doubled };
  Kind kind = Kind::seen;
  uint8_t source = 0;  // 0 registration, 1 the keyboard watch
  bool injected = false;
  uint32_t id = 0;
  uint32_t vk = 0;
  uint32_t mods = 0;       // seen: the modifiers; miss: those seen
  uint32_t mods_want = 0;  // miss: those of the binding
  bool operator==(const HotkeyEvent&) const = default;
};

inline constexpr uint8_t kSourceRegister = 0;
inline constexpr uint8_t kSourceHook = 1;

// A keyboard binding the watch looks for; `registered` when the window system also has it.
struct HookKey {
  uint32_t id = 0;
  uint32_t mods = 0;
  uint32_t vk = 0;
  bool registered = false;
  bool operator==(const HookKey&) const = default;
};

struct JoystickKey {
  uint32_t id = 0;
  uint32_t index = 0;  // 0..15
  uint32_t code = 0;   // 0..31 buttons, 100..103 hat up, right, down, left
  bool operator==(const JoystickKey&) const = default;
};

struct DeviceKey {
  uint32_t id = 0;
  uint64_t hash = 0;
  bool operator==(const DeviceKey&) const = default;
};

inline constexpr size_t kHotkeyEventQueueMax = 32;
inline constexpr size_t kKeyInputNoteQueueMax = 64;
// A capture the page left open ends by itself after this long.
inline constexpr std::chrono::milliseconds kCaptureLimit{12000};

// Milliseconds of the shell's monotonic clock.
using HotkeyClock = std::function<uint64_t()>;
HotkeyClock steady_hotkey_clock();

struct HotkeyState {
  explicit HotkeyState(HotkeyClock clock = steady_hotkey_clock()) : now_ms(std::move(clock)) {}
  HotkeyState(const HotkeyState&) = delete;
  HotkeyState& operator=(const HotkeyState&) = delete;

  const HotkeyClock now_ms;

  std::mutex states_lock;  // guards `states`
  std::vector<std::pair<uint32_t, BindingState>> states;

  std::mutex bindings_lock;  // guards `bindings`
  std::vector<std::pair<uint32_t, HotkeyBinding>> bindings;

  std::mutex lists_lock;  // guards the four lists the registrar makes
  std::vector<HookKey> hook_keys;
  std::vector<JoystickKey> joystick_keys;
  std::vector<DeviceKey> device_keys;
  bool midi_wanted = false;

  std::mutex texts_lock;  // guards `shell_texts`
  std::array<std::string, 6> shell_texts;

  // Set once the input threads were started.
  std::atomic<bool> threads_started{false};

  // The hotkey thread's keyboard, set while the thread runs; messages go through it.
  std::mutex input_lock;  // guards `input`
  std::shared_ptr<platform::KeyboardInput> input;
  std::atomic<bool> hooked{false};
  // Raised each time the watch is put in afresh; `generation_cv` tells the waiting capture.
  std::mutex generation_lock;  // guards `hook_generation`
  std::condition_variable generation_cv;
  uint32_t hook_generation = 0;

  // The key capture.
  std::atomic<bool> capturing{false};
  std::mutex capture_lock;  // guards the two below
  std::optional<std::string> capture_slot;
  uint64_t capture_deadline = 0;  // clock ms when a capture left open ends

  std::mutex queue_lock;  // guards the two queues
  std::vector<HotkeyEvent> events;
  std::vector<std::string> notes;

  // The keys held down now as the keyboard watch saw them (bit vk % 64 of word vk / 64),
  // for push-to-talk.
  std::array<std::atomic<uint64_t>, 4> keys_held{};

  // Joysticks, controllers and MIDI inputs.
  DeviceInputState devices;

  // Fired binding ids on their way to the action thread, which sleeps on `fired_cv`
  // until one comes or a key event is queued for the log (`events_queued`).
  std::mutex fired_lock;  // guards the two below
  std::condition_variable fired_cv;
  std::deque<uint32_t> fired;
  bool events_queued = false;
};

// The state recorded for the id; `off` when it has none.
BindingState hotkey_state(HotkeyState& st, uint32_t id);

// Queues for the log, dropping what does not fit; a key event wakes the action thread.
void push_hotkey_event(HotkeyState& st, const HotkeyEvent& event);
void push_key_input_note(HotkeyState& st, std::string note);
// Takes everything queued.
std::vector<HotkeyEvent> take_hotkey_events(HotkeyState& st);
std::vector<std::string> take_key_input_notes(HotkeyState& st);

// Hands a message to the hotkey thread; false when it does not run.
bool post_hotkey_message(HotkeyState& st, platform::KeyMessage message, uint32_t id = 0);
