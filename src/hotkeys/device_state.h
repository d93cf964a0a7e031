#pragma once
// The hotkeys' state of the controllers and MIDI inputs: the joystick poll's wake-up and
// its table of what each joystick holds now, the input listener's event queue, and the
// HID and MIDI controls held down now (read by `ask_key_down`). Every lock here is a
// leaf, except that the poll's wake lock may take `HotkeyState::lists_lock` under it to
// decide whether it is still needed.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/joystick.h"

// What the input listener is handed by the controllers' readers, the MIDI inputs and
// the shell.
struct ListenerEvent {
  enum class Kind : uint8_t {
    hid_report,  // `device`, `bytes`
    hid_gone,    // `device` stopped reporting
    midi,        // `midi_input` (its place in the opened list), `midi_message`
    check,       // look at the MIDI inputs now
  };
  Kind kind = Kind::check;
  std::string device;
  std::vector<uint8_t> bytes;
  uint32_t midi_input = 0;
  uint32_t midi_opening = 0;  // which opening of the inputs sent it (older ones are dropped)
  uint32_t midi_message = 0;  // status | data 1 << 8 | data 2 << 16
};

inline constexpr size_t kListenerQueueMax = 1024;

struct DeviceInputState {
  // Starts the poll thread and the listener thread (through the shell's thread set);
  // set once before the hotkey thread starts, never changed after.
  std::function<void()> spawn_joystick_poll;
  std::function<void()> spawn_listener;

  std::mutex joy_wake_lock;  // guards the three flags below
  std::condition_variable_any joy_wake_cv;
  bool joy_running = false;  // passes are being made
  bool joy_start = false;    // asked to start while paused
  bool joy_thread = false;   // the thread exists

  std::mutex joy_table_lock;  // guards `joy_table`
  std::array<platform::JoystickReading, platform::kJoystickSlots> joy_table{};

  std::atomic<bool> listener_started{false};
  std::mutex listener_lock;  // guards `listener_queue`
  std::condition_variable_any listener_cv;
  std::deque<ListenerEvent> listener_queue;

  // "controller report changed" notes written since the last capture start.
  std::atomic<uint32_t> report_notes{0};

  std::mutex held_lock;  // guards the two below
  std::map<std::string, std::vector<uint64_t>> hid_held;  // binding id hashes, by device
  std::vector<uint64_t> midi_held;
};
