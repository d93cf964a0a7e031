#pragma once
// The input listener: one thread that reads the game controllers' raw reports and the
// MIDI inputs' messages, turns each newly pressed control into the capture's text or the
// fire of the bindings that name it, and keeps what is held for push-to-talk. Every 3 s
// it looks for controllers that came or went and brings the MIDI inputs into line with
// what is wanted: open while a MIDI binding exists or a capture is on, closed otherwise.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "hotkeys/hid_device.h"
#include "hotkeys/hotkey_state.h"
#include "platform/hid.h"
#include "platform/midi.h"

inline constexpr std::chrono::milliseconds kListenerTimer{3000};
inline constexpr uint32_t kMidiInputsMax = 32;
inline constexpr uint32_t kReportNotesMax = 20;

// A MIDI control: the input's place in the opened list, `n` note or `c` control change,
// and its number.
struct MidiControl {
  uint32_t input = 0;
  char kind = 'n';
  uint32_t number = 0;
  bool operator==(const MidiControl&) const = default;
};

// What the MIDI messages left: the controls pressed (for the edges) and those held.
struct MidiPresses {
  std::vector<MidiControl> pressed;
  std::vector<MidiControl> held;
};

struct MidiOutcome {
  std::optional<MidiControl> press;  // a new press
  bool held_changed = false;
};

// One short message of input `input`: a note on with a velocity presses, a note off or a
// velocity of 0 releases; a control change presses at 64 and above and releases below,
// and counts as held while not 0. Anything else is ignored.
MidiOutcome midi_short_message(MidiPresses& presses, uint32_t input, uint32_t message);

// "midi:" and the 32-bit FNV-1a of the lower-cased label, 8 lower-case hex digits.
std::string midi_input_id(const std::string& label);

class DeviceListener {
 public:
  // Either backend may be missing (nothing of that kind is read).
  DeviceListener(HotkeyState& st, platform::HidDevices* hid, platform::MidiInputs* midi);
  ~DeviceListener();

  // The thread's body: runs until stopped.
  void run(std::stop_token stop, std::chrono::milliseconds timer = kListenerTimer);

  // Its steps, each on the listener's thread.
  void on_timer();
  void handle(const ListenerEvent& event);
  void midi_input_open();
  void find_controllers();
  void close_all();

  size_t midi_open_count() const { return midi_.size(); }
  size_t controller_count() const { return devices_.size(); }

 private:
  struct OpenMidi {
    std::string id;
    std::string label;
    std::unique_ptr<platform::MidiInputs::Port> port;
  };

  void on_report(const std::string& path, const std::vector<uint8_t>& bytes);
  void on_midi(uint32_t input, uint32_t message);
  void drop_device(const std::string& path);
  void close_midi();
  void publish_midi();

  HotkeyState& st_;
  platform::HidDevices* hid_;
  platform::MidiInputs* midi_api_;

  std::map<std::string, HidDevice> devices_;
  std::set<std::string> not_controllers_;  // listed devices that are none of ours
  std::set<std::string> refused_;          // controllers that could not be opened (noted once)

  std::vector<OpenMidi> midi_;
  uint32_t midi_count_ = 0;  // the number of inputs the list was opened for
  uint32_t midi_opening_ = 0;
  bool midi_missing_noted_ = false;
  MidiPresses midi_presses_;
};
