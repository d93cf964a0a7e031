#pragma once
// Where the joystick poll, the input listener and the MIDI inputs hand what they see:
// a new press becomes the capture's text while a key box captures, else fires the
// bindings that name it; and what is held down now is kept for push-to-talk.

#include <cstdint>
#include <string>
#include <vector>

#include "hotkeys/hotkey_state.h"

// One new press of a controller or MIDI control: its id forms (the first is the one a
// capture records) and its label.
void dispatch_device_press(HotkeyState& st, const std::vector<std::string>& ids, const std::string& label);

// Hands a captured text from a device source to the capture; false when none runs
// (another source was first).
bool device_capture(HotkeyState& st, const std::string& text);

// Wakes the joystick poll, starting its thread the first time; it runs while a
// joystick binding exists or a capture is on.
void start_joystick_poll(HotkeyState& st);
// Starts the input listener once; when it runs, has it look at the MIDI inputs now.
void start_raw_input_thread(HotkeyState& st);
// Whether the joystick poll is making passes now.
bool joystick_poll_running(HotkeyState& st);

// Queues an event for the input listener; false when the queue is full (it is dropped).
bool post_listener_event(HotkeyState& st, ListenerEvent event);

// The held controls as the listener last saw them.
void publish_hid_held(HotkeyState& st, const std::string& device, std::vector<uint64_t> hashes);
void drop_hid_held(HotkeyState& st, const std::string& device);
void publish_midi_held(HotkeyState& st, std::vector<uint64_t> hashes);
// Whether a controller or MIDI control with this binding id hash is held down now.
bool device_control_held(HotkeyState& st, uint64_t hash);
