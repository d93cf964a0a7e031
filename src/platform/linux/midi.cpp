// MIDI inputs through RtMidi on the ALSA sequencer.
#include "platform/midi.h"

#include <rtmidi/RtMidi.h>

#include <filesystem>

namespace platform {

namespace {

constexpr const char* kClientName = "Ombrik";
// Without it ALSA and RtMidi print their own errors on standard error at every try.
constexpr const char* kSequencer = "/dev/snd/seq";

// With an error callback set, RtMidi calls it instead of printing or throwing, so later failures
// have to be noticed by other means, such as isPortOpen.
void quiet_errors(RtMidiError::Type, const std::string&, void*) {}

// Runs on RtMidi's input thread. Messages over three bytes, such as longer system exclusive ones,
// are dropped. The first byte goes lowest: 90 3C 40 in hex becomes 0x403C90.
void on_message(double, std::vector<unsigned char>* message, void* user) {
  if (!message || message->empty() || message->size() > 3) return;
  uint32_t packed = 0;
  for (size_t i = 0; i < message->size(); ++i) packed |= static_cast<uint32_t>((*message)[i]) << (8 * i);
  (*static_cast<MidiInputs::Callback*>(user))(packed);
}

// Keeps the callback beside the input that calls it. RtMidi holds a raw pointer to callback_, so
// the object must stay at one address while the port is open.
class RtMidiPort final : public MidiInputs::Port {
 public:
  RtMidiPort(std::unique_ptr<RtMidiIn> in, MidiInputs::Callback callback)
      : in_(std::move(in)), callback_(std::move(callback)) {}
  ~RtMidiPort() override {
    // Closing joins the port's thread, so no callback runs after this.
    in_->cancelCallback();
    in_->closePort();
  }
  MidiInputs::Callback* callback() { return &callback_; }
  RtMidiIn& in() { return *in_; }

 private:
  std::unique_ptr<RtMidiIn> in_;
  MidiInputs::Callback callback_;
};

Result<std::unique_ptr<RtMidiIn>> make_in() {
  std::error_code ec;
  // The error_code overload does not throw, so a path that cannot be checked counts as missing.
  if (!std::filesystem::exists(kSequencer, ec)) return make_error("no ALSA sequencer (" + std::string(kSequencer) + ")");
  try {
    auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName);
    in->setErrorCallback(quiet_errors);
    return in;
  } catch (const RtMidiError& e) {
    return make_error(e.getMessage());
  }
}

class AlsaMidiInputs final : public MidiInputs {
 public:
  Result<std::vector<std::string>> input_names() override {
    // One input is kept for listing, so repeated calls don't each create a sequencer client. An
    // RtMidiError drops it, and the next call starts afresh.
    if (!lister_) {
      Result<std::unique_ptr<RtMidiIn>> in = make_in();
      if (!in) return make_error(in.error());
      lister_ = std::move(*in);
    }
    std::vector<std::string> names;
    try {
      const unsigned n = lister_->getPortCount();
      for (unsigned i = 0; i < n; ++i) names.push_back(lister_->getPortName(i));
    } catch (const RtMidiError& e) {
      lister_.reset();
      return make_error(e.getMessage());
    }
    return names;
  }

  // The number is a position in RtMidi's port list at this moment, not a lasting id. Each open
  // port has its own RtMidiIn, apart from the lister.
  Result<std::unique_ptr<Port>> open(uint32_t number, Callback callback) override {
    Result<std::unique_ptr<RtMidiIn>> in = make_in();
    if (!in) return make_error(in.error());
    try {
      (*in)->openPort(number, "Ombrik in");
      if (!(*in)->isPortOpen()) return make_error("the port did not open");
      auto port = std::make_unique<RtMidiPort>(std::move(*in), std::move(callback));
      // Set after the port is built, because the pointer handed over points into it.
      port->in().setCallback(on_message, port->callback());
      return std::unique_ptr<Port>(std::move(port));
    } catch (const RtMidiError& e) {
      return make_error(e.getMessage());
    }
  }

 private:
  std::unique_ptr<RtMidiIn> lister_;
};

// Empty text is refused, so a tail such as "20:" does not pass for an address.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<MidiInputs> open_midi_inputs() { return std::make_unique<AlsaMidiInputs>(); }

// Cuts the ALSA client and port numbers off the end: "Pad MIDI 1 20:0" becomes "Pad MIDI 1". A
// name whose last word is not digits, a colon and digits comes back unchanged.
std::string midi_input_label(const std::string& system_name) {
  const size_t space = system_name.rfind(' ');
  if (space == std::string::npos) return system_name;
  const std::string_view tail = std::string_view(system_name).substr(space + 1);
  const size_t colon = tail.find(':');
  if (colon == std::string_view::npos || !all_digits(tail.substr(0, colon)) || !all_digits(tail.substr(colon + 1))) {
    return system_name;
  }
  return system_name.substr(0, space);
}

}  // namespace platform
