/*
 * Keeps game controllers and MIDI inputs open and turns their raw input into key presses and a
 * published set of held controls. Device callbacks only post events; the thread in run takes them
 * from the queue, decodes them and alone touches the open devices between its start and its end. A
 * timer on the same thread looks for devices that came or went. Held controls are published before
 * the presses of the same input are dispatched. Either device interface may be null, and its part
 * is then skipped.
 */
#include "hotkeys/device_listener.h"

#include <algorithm>
#include <cstdio>

#include "common/text.h"
#include "hotkeys/device_press.h"
#include "platform/thread.h"

namespace {

// Sets `changed` only when the list really changes and never clears it, so a repeated "held" for a
// control already listed does not cause a new publication.
void set_held(std::vector<MidiControl>& list, const MidiControl& c, bool held, bool& changed) {
  const auto it = std::find(list.begin(), list.end(), c);
  if (held && it == list.end()) {
    list.push_back(c);
    changed = true;
  } else if (!held && it != list.end()) {
    list.erase(it);
    changed = true;
  }
}

bool midi_wanted(HotkeyState& st) {
  // Capturing a new key needs the inputs open even when no saved binding uses MIDI.
  if (st.capturing.load()) return true;
  std::lock_guard lock(st.lists_lock);
  return st.midi_wanted;
}

}  // namespace

MidiOutcome midi_short_message(MidiPresses& presses, uint32_t input, uint32_t message) {
  MidiOutcome out;
  // The status is the low byte and the two data bytes follow: 0x7F3C90 is a note-on for note 60
  // with velocity 127. The mask drops the channel, so the same note on two channels is one
  // control.
  const uint32_t status = message & 0xF0;
  const uint32_t number = (message >> 8) & 0x7F;
  const uint32_t data2 = (message >> 16) & 0x7F;
  MidiControl c{input, 'n', number};
  bool down = false;
  bool held = false;
  switch (status) {
    case 0x80:
      break;
    case 0x90:
      // By MIDI convention a note-on with velocity 0 is a release.
      down = held = data2 != 0;
      break;
    case 0xB0:
      c.kind = 'c';
      // A controller is held from 1 but pressed only from 64. The values 10, 70, 80, 60, 70 give a
      // press at the first 70, none at 80, and another at the last 70, because 60 ended the first.
      down = data2 >= 64;
      held = data2 != 0;
      break;
    default:
      return out;
  }
  set_held(presses.held, c, held, out.held_changed);
  // Read before the next set_held updates the list; afterwards a new press would look like an old
  // one.
  const bool was = std::find(presses.pressed.begin(), presses.pressed.end(), c) != presses.pressed.end();
  bool ignored = false;
  set_held(presses.pressed, c, down, ignored);
  if (down && !was) out.press = c;
  return out;
}

// The id depends on the label alone, without regard to case, so it stays the same when the input
// moves to another position in the list.
std::string midi_input_id(const std::string& label) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(fnv1a_32(ascii_lower(label))));
  return std::string("midi:") + buf;
}

DeviceListener::DeviceListener(HotkeyState& st, platform::HidDevices* hid, platform::MidiInputs* midi)
    : st_(st), hid_(hid), midi_api_(midi) {}

DeviceListener::~DeviceListener() { close_all(); }

void DeviceListener::run(std::stop_token stop, std::chrono::milliseconds timer) {
  platform::name_current_thread("ombrik-devices");
  DeviceInputState& d = st_.devices;
  push_key_input_note(st_, hid_ ? "controllers (HID raw input): listening"
                                : "controllers (HID raw input): could not listen");
  // Runs once before the first wait, so devices already plugged in do not have to wait a full
  // period.
  on_timer();
  auto next = std::chrono::steady_clock::now() + timer;
  while (!stop.stop_requested()) {
    std::deque<ListenerEvent> events;
    {
      std::unique_lock lock(d.listener_lock);
      d.listener_cv.wait_until(lock, stop, next, [&] { return !d.listener_queue.empty(); });
      // Takes the whole batch and lets go of the lock, so callbacks can post more while these
      // events are being handled.
      events.swap(d.listener_queue);
    }
    for (const ListenerEvent& e : events) handle(e);
    // Checked after every batch and not only on a timeout, so a steady stream of reports cannot
    // hold the device search back.
    if (std::chrono::steady_clock::now() >= next) {
      on_timer();
      next = std::chrono::steady_clock::now() + timer;
    }
  }
  close_all();
}

void DeviceListener::on_timer() {
  find_controllers();
  midi_input_open();
}

void DeviceListener::handle(const ListenerEvent& e) {
  switch (e.kind) {
    case ListenerEvent::Kind::hid_report:
      on_report(e.device, e.bytes);
      break;
    case ListenerEvent::Kind::hid_gone:
      if (hid_) hid_->close(e.device);
      drop_device(e.device);
      break;
    case ListenerEvent::Kind::midi:
      // An event may still be queued when its port is closed, and its index could by then mean
      // another port; the opening number tells the two apart.
      if (e.midi_opening == midi_opening_) on_midi(e.midi_input, e.midi_message);
      break;
    case ListenerEvent::Kind::check:
      midi_input_open();
      break;
  }
}

void DeviceListener::find_controllers() {
  if (!hid_) return;
  const std::vector<platform::HidDeviceListing> listed = hid_->list();
  auto is_listed = [&](const std::string& path) {
    return std::any_of(listed.begin(), listed.end(), [&](const auto& l) { return l.path == path; });
  };
  // The paths are gathered first because drop_device erases from the map this loop walks through.
  std::vector<std::string> went;
  for (const auto& [path, dev] : devices_) {
    if (!is_listed(path)) went.push_back(path);
  }
  for (const std::string& path : went) {
    hid_->close(path);
    drop_device(path);
  }
  // Both sets spare a device from being examined or opened again on every timer. A path is
  // forgotten once it is no longer listed, so plugging the device in again gives it a new try.
  std::erase_if(not_controllers_, [&](const std::string& p) { return !is_listed(p); });
  std::erase_if(refused_, [&](const std::string& p) { return !is_listed(p); });

  for (const platform::HidDeviceListing& l : listed) {
    if (devices_.count(l.path) || not_controllers_.count(l.path) || refused_.count(l.path)) continue;
    const std::optional<std::vector<uint8_t>> descriptor = hid_->report_descriptor(l.path);
    if (!descriptor || !hid_is_game_controller(parse_hid_descriptor(*descriptor))) {
      not_controllers_.insert(l.path);
      continue;
    }
    std::optional<HidDevice> dev =
        hid_device_info({l.vendor, l.product, l.product_name, l.serial}, *descriptor);
    if (!dev || dev->controls.empty()) {
      not_controllers_.insert(l.path);
      continue;
    }
    // The callbacks hold a pointer to the shared state and not to this listener, so that state
    // must outlive the open device.
    HotkeyState* st = &st_;
    const Status opened = hid_->open(
        l.path,
        [st](const std::string& path, std::vector<uint8_t> report) {
          ListenerEvent e;
          e.kind = ListenerEvent::Kind::hid_report;
          e.device = path;
          e.bytes = std::move(report);
          post_listener_event(*st, std::move(e));
        },
        [st](const std::string& path) {
          ListenerEvent e;
          e.kind = ListenerEvent::Kind::hid_gone;
          e.device = path;
          post_listener_event(*st, std::move(e));
        });
    if (!opened) {
      refused_.insert(l.path);
      push_key_input_note(st_, "controller could not be opened: " + dev->label + " (" + opened.error() +
                                   "); its first 32 buttons and hat still work as a joystick");
      continue;
    }
    devices_.emplace(l.path, std::move(*dev));
  }
}

void DeviceListener::drop_device(const std::string& path) {
  devices_.erase(path);
  // An unplugged device sends no release, so its held controls have to be withdrawn here.
  drop_hid_held(st_, path);
}

void DeviceListener::on_report(const std::string& path, const std::vector<uint8_t>& bytes) {
  const auto it = devices_.find(path);
  // Reports already queued can arrive after their device was dropped.
  if (it == devices_.end()) return;
  HidDevice& dev = it->second;
  const bool notes = st_.capturing.load() && st_.devices.report_notes.load() < kReportNotesMax;
  HidReportOutcome out = hid_read_report(dev, bytes, notes);
  if (!out.decoded) return;
  // fetch_add returns the count before the increase, so the note that finds the limit already
  // reached is not written.
  if (out.note && st_.devices.report_notes.fetch_add(1) < kReportNotesMax) push_key_input_note(st_, *out.note);
  // Published first, so whatever a press sets off, such as a check of the Ask key, can already
  // find the control held.
  if (out.held_changed) publish_hid_held(st_, path, hid_held_hashes(dev));
  if (out.presses.empty()) return;
  // True when another open device has the same label; the ids for the press are made with that
  // knowledge.
  const bool twin = std::any_of(devices_.begin(), devices_.end(),
                                [&](const auto& e) { return e.first != path && e.second.label == dev.label; });
  for (const HidPress& p : out.presses) dispatch_device_press(st_, hid_press_ids(dev, p.suffix, twin), hid_press_label(dev, p));
}

void DeviceListener::on_midi(uint32_t input, uint32_t message) {
  if (input >= midi_.size()) return;
  const MidiOutcome out = midi_short_message(midi_presses_, input, message);
  if (out.held_changed) publish_midi();
  if (!out.press) return;
  const OpenMidi& m = midi_[input];
  const std::string number = std::to_string(out.press->number);
  const bool note = out.press->kind == 'n';
  // Note 60 becomes the input's id followed by ":n60", the form device_control_ok accepts in a
  // saved binding.
  dispatch_device_press(st_, {m.id + ":" + out.press->kind + number},
                        m.label + " - " + (note ? "Note " : "CC ") + number);
}

void DeviceListener::publish_midi() {
  std::vector<uint64_t> hashes;
  for (const MidiControl& c : midi_presses_.held) {
    if (c.input < midi_.size()) {
      // Hashed by the same function that parse_device uses, so the two values can be compared
      // directly.
      hashes.push_back(binding_id_hash(midi_[c.input].id + ":" + c.kind + std::to_string(c.number)));
    }
  }
  publish_midi_held(st_, std::move(hashes));
}

void DeviceListener::close_midi() {
  // The ports go first; raising the opening number afterwards makes anything they had already
  // queued stale. The presses are emptied because no release can follow from a closed port.
  midi_.clear();  // closing a port ends its callbacks
  midi_count_ = 0;
  ++midi_opening_;
  midi_presses_ = {};
  publish_midi_held(st_, {});
}

void DeviceListener::midi_input_open() {
  if (!midi_api_) return;
  if (!midi_wanted(st_)) {
    if (!midi_.empty()) close_midi();
    return;
  }
  Result<std::vector<std::string>> names = midi_api_->input_names();
  if (!names) {
    // Noted once per run of failures; the next successful listing arms the note again.
    if (!midi_missing_noted_) push_key_input_note(st_, "midi: " + names.error());
    midi_missing_noted_ = true;
    if (!midi_.empty()) close_midi();
    return;
  }
  midi_missing_noted_ = false;
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(names->size(), kMidiInputsMax));
  // The count is of inputs listed, not opened: with three listed and one refused, the two stay
  // open undisturbed. If none could be opened, the list is empty and each call tries again.
  if (n == midi_count_ && !midi_.empty()) return;
  close_midi();
  midi_count_ = n;
  for (uint32_t i = 0; i < n; ++i) {
    const std::string label = clean_device_label(platform::midi_input_label((*names)[i]));
    // The slot in `midi_` and not the system's number: if input 0 is refused, input 1 gets index
    // 0, which is where on_midi will look it up.
    const uint32_t index = static_cast<uint32_t>(midi_.size());
    const uint32_t opening = midi_opening_;
    HotkeyState* st = &st_;
    Result<std::unique_ptr<platform::MidiInputs::Port>> port =
        midi_api_->open(i, [st, index, opening](uint32_t message) {
          ListenerEvent e;
          e.kind = ListenerEvent::Kind::midi;
          e.midi_input = index;
          e.midi_opening = opening;
          e.midi_message = message;
          post_listener_event(*st, std::move(e));
        });
    if (!port) {
      push_key_input_note(st_, "midi open failed (" + port.error() + "): " + label +
                                   " (another program may have it open)");
      continue;
    }
    push_key_input_note(st_, "midi open ok: " + label);
    midi_.push_back({midi_input_id(label), label, std::move(*port)});
  }
}

// May run twice, at the end of run and again in the destructor; the second time finds both lists
// empty and does nothing.
void DeviceListener::close_all() {
  if (!midi_.empty()) close_midi();
  for (const auto& [path, dev] : devices_) {
    if (hid_) hid_->close(path);
    drop_hid_held(st_, path);
  }
  devices_.clear();
}
