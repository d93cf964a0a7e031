#pragma once
// The system's MIDI inputs (on Linux the ALSA sequencer's readable ports). Each opened
// input calls back on a system thread with every short message it receives; the
// callback must only hand the message on.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace platform {

class MidiInputs {
 public:
  // A short message: status | data 1 << 8 | data 2 << 16.
  using Callback = std::function<void(uint32_t message)>;
  // An opened input; closing it ends its callbacks.
  class Port {
   public:
    virtual ~Port() = default;
  };

  virtual ~MidiInputs() = default;
  // The names of the inputs there are now, in the system's order; an error when there
  // is no MIDI system to ask.
  virtual Result<std::vector<std::string>> input_names() = 0;
  // Opens the input `number` of the last list; the error names why not.
  virtual Result<std::unique_ptr<Port>> open(uint32_t number, Callback callback) = 0;
};

std::unique_ptr<MidiInputs> open_midi_inputs();

// The name a MIDI input shows the user: the system's name without the numbers it adds
// that change from one session to the next (ALSA's trailing "client:port").
std::string midi_input_label(const std::string& system_name);

}  // namespace platform
