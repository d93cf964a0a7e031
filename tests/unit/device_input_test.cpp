// Joysticks, controllers and MIDI inputs: the poll's passes, the listener's rules against
// fake devices, push-to-talk and the controller list; once through SDL's in-process
// virtual joysticks, which run the real joystick backend.
#include <gtest/gtest.h>

#include <thread>

#include "fake_devices.h"
#include "fake_keyboard_input.h"
#include "hid_fixtures.h"
#include "hotkeys/ask_key.h"
#include "hotkeys/device_listener.h"
#include "hotkeys/device_press.h"
#include "hotkeys/input_devices.h"
#include "hotkeys/joystick_poll.h"
#include "test_util.h"

namespace {

using platform::JoystickReading;

// Fire messages the devices posted to the hotkey thread, in order.
std::vector<uint32_t> take_fired(FakeKeyboardInput& keyboard) {
  // Reads with no waiting time until the queue is empty and drops every event that is not a fire
  // message. A call therefore also clears the queue for the next check.
  std::vector<uint32_t> ids;
  for (;;) {
    const platform::KeyboardEvent ev = keyboard.wait(std::chrono::milliseconds(0));
    if (ev.kind == platform::KeyboardEvent::Kind::none) return ids;
    if (ev.kind == platform::KeyboardEvent::Kind::message && ev.message == platform::KeyMessage::fire) {
      ids.push_back(ev.id);
    }
  }
}

// The state and the test share one fake, so whatever the device code posts through the state can
// be read back here. The pointer is set under the lock because device threads may be using it.
std::shared_ptr<FakeKeyboardInput> attach_keyboard(HotkeyState& st) {
  auto keyboard = std::make_shared<FakeKeyboardInput>();
  std::lock_guard lock(st.input_lock);
  st.input = keyboard;
  return keyboard;
}

// Clears the slot before raising the flag, both under one lock, so a result found later cannot be
// left over from an earlier capture.
void start_capture(HotkeyState& st) {
  std::lock_guard lock(st.capture_lock);
  st.capture_slot.reset();
  st.capturing = true;
}

// Returns a copy and leaves the slot filled, so a test can poll it and then read it again.
std::optional<std::string> captured(HotkeyState& st) {
  std::lock_guard lock(st.capture_lock);
  return st.capture_slot;
}

TEST(JoystickPoll, PassesOnAFakeSource) {
  struct Step {
    const char* name;
    uint64_t now;
    std::map<uint32_t, JoystickReading> connected;
    bool capturing;
    std::optional<std::string> capture;
    std::vector<uint32_t> fire;
  };
  // Each key is the binding's id, the joystick's index and a code. Codes from 0 are buttons; 100,
  // 101 and 102 are hat up, right and down. So {104, 1, 102} is hat down on the second joystick.
  const std::vector<JoystickKey> keys = {{100, 0, 2}, {101, 0, 100}, {102, 0, 101}, {103, 1, 0}, {104, 1, 102}};
  const Step steps[] = {
      {"a button held at the first reading fires nothing", 0, {{0, {0b100, 0}}}, false, {}, {}},
      {"still held", 25, {{0, {0b100, 0}}}, false, {}, {}},
      {"released", 50, {{0, {0, 0}}}, false, {}, {}},
      {"pressed again", 75, {{0, {0b100, 0}}}, false, {}, {100}},
      {"a diagonal hat fires up and right", 100, {{0, {0b100, 3}}}, false, {}, {101, 102}},
      {"a joystick that comes between probes is not read", 125, {{0, {0, 0}}, {1, {1, 0}}}, false, {}, {}},
      {"the next probe finds it; its first reading fires nothing", 3000, {{0, {0, 0}}, {1, {1, 0}}}, false, {}, {}},
      {"released", 3025, {{0, {0, 0}}, {1, {0, 0}}}, false, {}, {}},
      {"its button fires its own binding", 3050, {{0, {0, 0}}, {1, {1, 0}}}, false, {}, {103}},
      {"a capture takes the lowest new button", 3075, {{0, {0b110000, 0}}, {1, {1, 0}}}, true, "Joy1 Button5", {}},
      {"a capture of a hat", 3100, {{0, {0b110000, 0}}, {1, {1, 4}}}, true, "Joy2 Hat Down", {}},
      {"a bound hat direction while not capturing", 3125, {{0, {0b110000, 0}}, {1, {1, 0}}}, false, {}, {}},
      {"hat down again", 3150, {{0, {0b110000, 0}}, {1, {1, 4}}}, false, {}, {104}},
  };
  FakeJoysticks source;
  // One poll runs through all the steps, since each reading is judged against the one before it;
  // the steps cannot be reordered or run alone. Button bits and joystick indexes count from 0 but
  // labels from 1: new buttons 0b110000 have bit 4 lowest, which is captured as "Joy1 Button5".
  // Hat value 3 is up (1) plus right (2), so it fires two bindings.
  JoystickPoll poll;
  std::array<JoystickReading, platform::kJoystickSlots> table{};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    source.connected = s.connected;
    const JoystickPassOutcome out = joystick_poll_pass(poll, source, s.now, s.capturing, keys, table);
    EXPECT_EQ(out.capture, s.capture);
    EXPECT_EQ(out.fire, s.fire);
  }
  // Of the thirteen passes only those at 0 and 3000 looked for new joysticks; the others read just
  // the ones already known.
  EXPECT_EQ(source.probes, 2);
  // What push-to-talk reads; a joystick that went reads nothing.
  EXPECT_EQ(table[1].hat, 4);
  // The loss is noticed at 3175, well before another probe is due. If the table kept its last
  // reading, push-to-talk would see the hat held down for good.
  source.connected.erase(1);
  joystick_poll_pass(poll, source, 3175, false, keys, table);
  EXPECT_EQ(table[1].buttons, 0u);
  EXPECT_EQ(table[1].hat, 0);
}

TEST(JoystickPoll, WithNoJoystickConnectedItSleepsUntilTheNextLook) {
  FakeJoysticks source;
  JoystickPoll poll;
  std::array<JoystickReading, platform::kJoystickSlots> table{};
  // Nothing has been looked for yet, so the long sleep must not apply here or the first look would
  // come late.
  EXPECT_EQ(joystick_next_pass_ms(poll, 0), kJoystickPassMs) << "before the first look";
  joystick_poll_pass(poll, source, 1000, false, {}, table);
  // The look at 1000 makes the next one due at 4000, so the wait is 3000 at 1000 and 1500 at 2500.
  // At 3990 only 10 ms are left, but the wait does not go below 25, nor does it when the look is
  // already due.
  const std::pair<uint64_t, uint64_t> none_connected[] = {{1000, 3000}, {2500, 1500}, {3990, 25}, {4000, 25}};
  for (const auto& [now, wait] : none_connected) EXPECT_EQ(joystick_next_pass_ms(poll, now), wait) << now;
  source.connected = {{2, {0, 0}}};
  joystick_poll_pass(poll, source, 4000, false, {}, table);
  // A connected joystick has to be read at every pass, so the short wait applies although the next
  // look is 3000 ms away.
  EXPECT_EQ(joystick_next_pass_ms(poll, 4000), kJoystickPassMs) << "one connected";
}

// The real backend: SDL's joystick API over its virtual joysticks.
TEST(JoystickPoll, VirtualJoysticksThroughSdl) {
  std::unique_ptr<platform::VirtualJoystick> joy1 = platform::attach_virtual_joystick(8, 1);
  std::unique_ptr<platform::VirtualJoystick> joy2 = platform::attach_virtual_joystick(8, 1);
  if (!joy1 || !joy2) GTEST_SKIP() << "SDL offers no virtual joysticks here";
  HotkeyState st;
  std::shared_ptr<FakeKeyboardInput> keyboard = attach_keyboard(st);
  // Declared after the state, so at the end of the test the thread is stopped and joined while the
  // state it uses still exists.
  std::jthread poll;
  st.devices.spawn_joystick_poll = [&] {
    poll = std::jthread([&st](std::stop_token stop) {
      const std::unique_ptr<platform::JoystickSource> source = platform::open_joystick_source();
      joystick_poll_thread(stop, st, *source);
    });
  };
  {
    // The bindings have to be in place before the start, because a poll with no binding and no
    // capture pauses.
    std::lock_guard lock(st.lists_lock);
    st.joystick_keys = {{100, 0, 2}, {101, 1, 0}};
  }
  start_joystick_poll(st);
  ASSERT_TRUE(joystick_poll_running(st));
  // Waits until the poll itself has seen exactly these buttons. Without it a press and release
  // could both fall between two passes and go unnoticed. The value is the whole bit mask: 1 is
  // button 0 alone, 2 is button 1 alone.
  auto held = [&](uint32_t index, uint32_t buttons) {
    return testutil::wait_until([&] {
      std::lock_guard lock(st.devices.joy_table_lock);
      return st.devices.joy_table[index].buttons == buttons;
    });
  };
  // Seen once (so the next press is a new one).
  ASSERT_TRUE(joy1->set_button(0, true));
  ASSERT_TRUE(held(0, 1));
  joy1->set_button(0, false);
  ASSERT_TRUE(held(0, 0));

  start_capture(st);
  joy1->set_button(2, true);
  ASSERT_TRUE(testutil::wait_until([&] { return captured(st).has_value(); }));
  EXPECT_EQ(*captured(st), "Joy1 Button3");
  joy1->set_button(2, false);
  ASSERT_TRUE(held(0, 0));
  // Throws away anything posted so far, so the fire seen next belongs to the press below.
  take_fired(*keyboard);

  joy1->set_button(2, true);
  std::vector<uint32_t> fired;
  ASSERT_TRUE(testutil::wait_until([&] {
    for (uint32_t id : take_fired(*keyboard)) fired.push_back(id);
    return !fired.empty();
  }));
  EXPECT_EQ(fired, std::vector<uint32_t>{100});

  // Joy1 goes; Joy2 keeps its number, and a newcomer takes the free Joy1.
  joy1.reset();
  // The newcomer presses button 1, which shows as mask 2 at index 0. That is the place the first
  // joystick left, while the second is still read at index 1.
  std::unique_ptr<platform::VirtualJoystick> joy3 = platform::attach_virtual_joystick(8, 1);
  ASSERT_TRUE(joy3);
  ASSERT_TRUE(joy3->set_button(1, true));
  ASSERT_TRUE(held(0, 2));
  ASSERT_TRUE(joy2->set_button(0, true));
  ASSERT_TRUE(held(1, 1));
  fired.clear();
  joy2->set_button(0, false);
  ASSERT_TRUE(held(1, 0));
  joy2->set_button(0, true);
  ASSERT_TRUE(testutil::wait_until([&] {
    for (uint32_t id : take_fired(*keyboard)) fired.push_back(id);
    return !fired.empty();
  }));
  EXPECT_EQ(fired, std::vector<uint32_t>{101});
  {
    std::lock_guard lock(st.lists_lock);
    st.joystick_keys.clear();
  }
  // With no binding and no capture the poll pauses.
  st.capturing = false;
  EXPECT_TRUE(testutil::wait_until([&] { return !joystick_poll_running(st); }));
}

TEST(MidiRules, ShortMessages) {
  struct Row {
    uint32_t status, data1, data2;
    std::optional<char> press;  // the kind of a new press
    bool held;                  // control 7 (or note 60) counts as held after it
  };
  // One control after the other, in order: a note, then control change 7.
  const Row rows[] = {
      {0x90, 60, 100, 'n', true}, {0x90, 60, 90, {}, true},  {0x90, 60, 0, {}, false},  // velocity 0 releases
      {0x91, 60, 1, 'n', true},   {0x80, 60, 64, {}, false},                             // note off
      {0xB0, 7, 10, {}, true},    {0xB0, 7, 100, 'c', true}, {0xB0, 7, 70, {}, true},
      {0xB0, 7, 20, {}, true},    {0xB0, 7, 0, {}, false},   {0xB0, 7, 64, 'c', true},
      {0xE0, 7, 127, {}, true},  // pitch bend: ignored
  };
  // The held controls carry over from row to row, so the order counts. Note 60 at velocity 90 is
  // no new press because it is already down. Control 7 is held at 10 without a press, presses at
  // 100, stays held at 70 and 20, is released by 0 and presses again at 64. The channel does not
  // matter: a note begun with 0x91 is ended by 0x80.
  MidiPresses presses;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(i);
    // The message is packed with the status in the lowest byte, then data1, then data2: 0x90, 60,
    // 100 becomes 0x643C90.
    const MidiOutcome out = midi_short_message(presses, 2, r.status | r.data1 << 8 | r.data2 << 16);
    EXPECT_EQ(out.press.has_value(), r.press.has_value());
    if (out.press && r.press) {
      EXPECT_EQ(out.press->kind, *r.press);
      EXPECT_EQ(out.press->input, 2u);
      EXPECT_EQ(out.press->number, r.data1);
    }
    // The upper half of the status byte gives the message type and the lower half the channel,
    // hence the mask. The pitch bend row is looked up as control 7, still held from the row
    // before, to show that an ignored message does not release it.
    const MidiControl c{2, (r.status & 0xF0) == 0xB0 || (r.status & 0xF0) == 0xE0 ? 'c' : 'n', r.data1};
    EXPECT_EQ(std::find(presses.held.begin(), presses.held.end(), c) != presses.held.end(), r.held);
  }
}

TEST(MidiRules, LabelsAndIds) {
  const std::pair<const char*, const char*> labels[] = {
      {"Launchpad Mini:Launchpad Mini MIDI 1 20:0", "Launchpad Mini:Launchpad Mini MIDI 1"},
      {"Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0"},
      {"Pad 20:x", "Pad 20:x"},
      {"Pad 2:0 pro", "Pad 2:0 pro"},
      {"20:0", "20:0"},
  };
  // Only a closing pair of numbers after a space is cut off, since ALSA may number a device
  // differently next time and a saved binding must still match. "20:x" is not a pair of numbers,
  // "2:0 pro" is not at the end, and a bare "20:0" has no name in front of it, so these stay
  // whole.
  for (const auto& [in, want] : labels) EXPECT_EQ(platform::midi_input_label(in), want) << in;
  // The exact value is fixed because the id becomes part of the binding text: with another hash,
  // bindings already saved would no longer match their device.
  EXPECT_EQ(midi_input_id("a"), "midi:e40c292c");
  EXPECT_EQ(midi_input_id("Launchpad"), midi_input_id("LAUNCHPAD"));
}

// The member order matters. The keyboard is attached to the state, so the state comes first; the
// listener is given the state and both fakes, so it comes last and is destroyed before them.
struct ListenerRig {
  HotkeyState st;
  std::shared_ptr<FakeKeyboardInput> keyboard = attach_keyboard(st);
  FakeHid hid;
  FakeMidi midi;
  std::unique_ptr<DeviceListener> listener;

  // Kept apart from the rig's construction so that a test can fill in the fakes before the
  // listener exists.
  DeviceListener& make() {
    listener = std::make_unique<DeviceListener>(st, &hid, &midi);
    return *listener;
  }
  // Runs what the devices queued, as the listener's thread would.
  void drain() {
    // The queue is swapped out under the lock and handled after it is released, so handling an
    // event is free to take that lock. Events queued meanwhile wait for the next call.
    std::deque<ListenerEvent> events;
    {
      std::lock_guard lock(st.devices.listener_lock);
      events.swap(st.devices.listener_queue);
    }
    for (const ListenerEvent& e : events) listener->handle(e);
  }
  // Replaces all device bindings at once. MIDI counts as wanted as soon as one of them is a MIDI
  // binding, and an empty list turns it off again.
  void bind(std::vector<std::pair<uint32_t, std::string>> device_texts) {
    std::lock_guard lock(st.lists_lock);
    st.device_keys.clear();
    st.midi_wanted = false;
    for (const auto& [id, text] : device_texts) {
      const std::optional<HotkeyBinding> b = parse_binding(text);
      ASSERT_TRUE(b && b->kind == BindingKind::device) << text;
      // Only the hash is kept, so a press is matched by the id in the brackets; the label before
      // it plays no part.
      st.device_keys.push_back({id, b->hash});
      st.midi_wanted = st.midi_wanted || b->is_midi;
    }
  }
  std::vector<std::string> notes() { return take_key_input_notes(st); }
};

TEST(DeviceListener, MidiInputsOpenWhileWantedAndCloseAtTheNextCheck) {
  ListenerRig rig;
  rig.midi.names = {"Launchpad:Launchpad MIDI 1 20:0", "Busy Keys 24:0"};
  // Refuses the second input, Busy Keys. The first must still open, and the refusal shows up as a
  // note.
  rig.midi.refused = {1};
  DeviceListener& l = rig.make();
  l.on_timer();
  EXPECT_EQ(l.midi_open_count(), 0u);  // nothing wants them

  const std::string id = midi_input_id("Launchpad:Launchpad MIDI 1");
  // The label "Pad" differs from the device's own name on purpose of the test: the id alone has to
  // find the input.
  rig.bind({{100, "Pad [" + id + ":n36]"}});
  l.on_timer();
  EXPECT_EQ(l.midi_open_count(), 1u);
  EXPECT_EQ(rig.notes(), (std::vector<std::string>{
                             "midi open ok: Launchpad:Launchpad MIDI 1",
                             "midi open failed (busy): Busy Keys (another program may have it open)"}));
  // Note on, number 36, velocity 100, which is the control n36 of the binding.
  rig.midi.callbacks.at(0)(0x90 | 36 << 8 | 100 << 16);
  rig.drain();
  EXPECT_EQ(take_fired(*rig.keyboard), std::vector<uint32_t>{100});
  // No release was sent, so the note still counts as held for push-to-talk.
  EXPECT_EQ(ask_key_down(rig.st, true, "Pad [" + id + ":n36]"), true);

  // A capture records the next press with its label.
  start_capture(rig.st);
  rig.midi.callbacks.at(0)(0xB0 | 7 << 8 | 127 << 16);
  rig.drain();
  EXPECT_EQ(captured(rig.st), "Launchpad:Launchpad MIDI 1 - CC 7 [" + id + ":c7]");
  // A press taken by a capture fires nothing.
  EXPECT_TRUE(take_fired(*rig.keyboard).empty());

  // No MIDI binding and no capture: closed at the next check, and nothing held.
  rig.st.capturing = false;
  rig.bind({});
  l.on_timer();
  EXPECT_EQ(l.midi_open_count(), 0u);
  EXPECT_TRUE(rig.midi.callbacks.empty());
  // Note 36 never got its release. Closing the input has to drop it, or push-to-talk would stay
  // down with no device left to end it.
  EXPECT_EQ(ask_key_down(rig.st, true, "Pad [" + id + ":n36]"), false);
}

TEST(DeviceListener, NoSequencerIsOneNote) {
  ListenerRig rig;
  rig.midi.missing = "no ALSA sequencer (/dev/snd/seq)";
  DeviceListener& l = rig.make();
  // A running capture is enough to make MIDI wanted, with no binding set. The three checks that
  // follow each find no sequencer, yet only one note may result.
  start_capture(rig.st);
  l.on_timer();
  l.on_timer();
  l.on_timer();
  EXPECT_EQ(rig.notes(), std::vector<std::string>{"midi: no ALSA sequencer (/dev/snd/seq)"});
}

FakeHid::Device wheel_device(std::string path, std::string serial) {
  return {{std::move(path), 0x16D0, 0x0F3A, 1, 4, "GSI Wheel", std::move(serial)}, hidfx::kWheel, ""};
}

TEST(DeviceListener, ControllersCaptureFireAndHold) {
  ListenerRig rig;
  // Two wheels of the same model, told apart only by path and serial number, and a keyboard that
  // the listener must pass over.
  rig.hid.devices = {wheel_device("/dev/hidraw1", "A1"), wheel_device("/dev/hidraw2", "B2"),
                     {{"/dev/hidraw3", 0x046D, 0xC31C, 1, 6, "Keyboard", ""}, hidfx::kKeyboard, ""}};
  DeviceListener& l = rig.make();
  l.find_controllers();
  EXPECT_EQ(l.controller_count(), 2u);  // the keyboard is none of ours
  const auto rest = hidfx::wheel_report(512, 512, 0, 0xF, 0xF, 0);
  // Bit 11 is button 12, because the button numbers in ids start at 1.
  const auto b12 = hidfx::wheel_report(512, 512, 0, 0xF, 0xF, 1 << 11);
  for (const char* path : {"/dev/hidraw1", "/dev/hidraw2"}) rig.hid.send(path, rest);

  // Twins: the capture records the serial form.
  start_capture(rig.st);
  rig.hid.send("/dev/hidraw2", b12);
  rig.drain();
  const std::string serial2 = hid_serial_tag("B2");
  // The model's id alone would fit both wheels, so the recorded text carries the serial tag of the
  // one pressed.
  EXPECT_EQ(captured(rig.st), "GSI Wheel - Btn 12 [hid:16d0:0f3a:" + serial2 + ":b12]");
  // Lets the button go again; otherwise the later report from this wheel would be no new press and
  // would fire nothing.
  rig.hid.send("/dev/hidraw2", rest);

  // Each wheel fires its own serial binding; the plain one fires for both.
  rig.bind({{100, "W1 [hid:16d0:0f3a:" + hid_serial_tag("A1") + ":b12]"},
            {101, "W2 [hid:16d0:0f3a:" + serial2 + ":b12]"},
            {102, "Any [hid:16d0:0f3a:b12]"}});
  rig.hid.send("/dev/hidraw1", b12);
  rig.drain();
  EXPECT_EQ(take_fired(*rig.keyboard), (std::vector<uint32_t>{100, 102}));
  EXPECT_EQ(ask_key_down(rig.st, true, "Any [hid:16d0:0f3a:b12]"), true);
  // Holding is kept per wheel: the first one's button 12 answers the plain binding but not the one
  // with the second wheel's serial.
  EXPECT_EQ(ask_key_down(rig.st, true, "W2 [hid:16d0:0f3a:" + serial2 + ":b12]"), false);
  rig.hid.send("/dev/hidraw2", b12);
  rig.drain();
  EXPECT_EQ(take_fired(*rig.keyboard), (std::vector<uint32_t>{101, 102}));

  // Unplugged: its held controls go with it.
  rig.hid.devices.erase(rig.hid.devices.begin());
  l.find_controllers();
  EXPECT_EQ(l.controller_count(), 1u);
  EXPECT_EQ(ask_key_down(rig.st, true, "W1 [hid:16d0:0f3a:" + hid_serial_tag("A1") + ":b12]"), false);
}

TEST(DeviceListener, AControllerThatCannotBeOpenedIsNotedOnce) {
  ListenerRig rig;
  rig.hid.devices = {wheel_device("/dev/hidraw1", "")};
  rig.hid.devices[0].refuse = "Permission denied";
  DeviceListener& l = rig.make();
  l.find_controllers();
  l.find_controllers();
  // The second search finds the same refused device and does not try to open it again, which also
  // keeps the note from repeating.
  EXPECT_EQ(rig.hid.open_calls, 1);
  EXPECT_EQ(rig.notes(), std::vector<std::string>{"controller could not be opened: GSI Wheel (Permission denied); "
                                                  "its first 32 buttons and hat still work as a joystick"});
  // Once access is given and it is plugged in again, it opens.
  rig.hid.devices.clear();
  // A search that no longer finds the device clears the remembered refusal. Without this step the
  // same path would go on being skipped.
  l.find_controllers();
  rig.hid.devices = {wheel_device("/dev/hidraw1", "")};
  l.find_controllers();
  EXPECT_EQ(l.controller_count(), 1u);
}

TEST(DeviceListener, ReportChangeNotesAreCappedPerCapture) {
  ListenerRig rig;
  rig.hid.devices = {wheel_device("/dev/hidraw1", "")};
  DeviceListener& l = rig.make();
  l.find_controllers();
  start_capture(rig.st);
  // The hat switches between 8 and 15, so every report after the first is a change: 29 in all,
  // more than the cap lets through. The first report only gives the value to compare with, and the
  // first note is therefore 8->15.
  for (int i = 0; i < 30; ++i) rig.hid.send("/dev/hidraw1", hidfx::wheel_report(512, 512, 512, i % 2 ? 0xF : 8, 0xF, 0));
  rig.drain();
  const std::vector<std::string> notes = rig.notes();
  EXPECT_EQ(notes.size(), kReportNotesMax);
  EXPECT_EQ(notes.front(), "controller report changed: GSI Wheel report 0: hat 1 8->15");
}

TEST(AskKeyDown, EachKindOfBinding) {
  HotkeyState st;
  st.hooked = true;
  // Held keys are bits numbered by key code, so Space, 0x20, is bit 32 of the first word.
  st.keys_held[0] = uint64_t{1} << 0x20;  // Space
  // Index 1 is Joy2; bit 2 is its Button3 and hat value 1 is up.
  st.devices.joy_table[1] = {0b100, 1};
  publish_hid_held(st, "/dev/hidraw1", {binding_id_hash("hid:16d0:0f3a:b12")});
  struct Row {
    const char* name;
    bool engineer;
    const char* text;
    bool hooked;
    bool polling;
    // No value means the question cannot be answered: the switch is off, the text names no key, or
    // nothing is watching that kind of input. False means the key is known to be up.
    std::optional<bool> want;
  };
  const Row rows[] = {
      {"switch off", false, "Space", true, true, std::nullopt},
      {"no key", true, "   ", true, true, std::nullopt},
      {"not a key", true, "Ctrl++K", true, true, std::nullopt},
      {"a key held, modifiers not looked at", true, "Ctrl+Space", true, true, true},
      {"a key up", true, "K", true, true, false},
      {"no keyboard watch", true, "Space", false, true, std::nullopt},
      {"a joystick button held", true, "Joy2 Button3", true, true, true},
      {"a joystick button up", true, "Joy2 Button4", true, true, false},
      {"a hat held", true, "Joy2 Hat Up", true, true, true},
      {"the poll not running", true, "Joy2 Button3", true, false, std::nullopt},
      {"a controller button held", true, "Box [hid:16d0:0f3a:b12]", true, true, true},
      {"a controller button up", true, "Box [hid:16d0:0f3a:b13]", true, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    st.hooked = r.hooked;
    {
      std::lock_guard lock(st.devices.joy_wake_lock);
      // In the row where the poll is not running, the table still shows Button3 down. The answer
      // must be no value, because a reading nobody refreshes may be out of date.
      st.devices.joy_running = r.polling;
    }
    EXPECT_EQ(ask_key_down(st, r.engineer, r.text), r.want);
  }
}

TEST(InputDevices, RowsFromTheControllerList) {
  FakeHid hid;
  hid.devices = {wheel_device("/dev/hidraw1", "A"),
                 wheel_device("/dev/hidraw2", "B"),
                 {{"/dev/hidraw3", 0x16D0, 0x0F3B, 1, 5, "", ""}, hidfx::kFourButtons, ""},
                 {{"/dev/hidraw4", 0x046D, 0xC31C, 1, 6, "Keyboard", ""}, hidfx::kKeyboard, ""},
                 {{"/dev/hidraw5", 0x0FD9, 0x006C, 0x0C, 1, "Stream Deck XL", ""}, hidfx::kDeck, ""}};
  // The two wheels share one row, as their name and kind are the same. The nameless box is
  // labelled with its vendor and product numbers, and the keyboard is left out.
  EXPECT_EQ(list_input_devices(hid, true), (std::vector<InputDevice>{{"GSI Wheel", "wheel"},
                                                                     {"Controller 16D0:0F3B", "box"},
                                                                     {"Stream Deck XL", "deck"}}));
  EXPECT_EQ(hid.open_calls, 0);  // listing opens nothing
  // With the deck's own device gone, passing true still puts a deck row at the end, now with an
  // empty name. Passing false leaves just the wheel and the box.
  hid.devices.pop_back();
  EXPECT_EQ(list_input_devices(hid, true).back(), (InputDevice{"", "deck"}));
  EXPECT_EQ(list_input_devices(hid, false).size(), 2u);
  hid.devices.clear();
  EXPECT_TRUE(list_input_devices(hid, false).empty());
}

}  // namespace
