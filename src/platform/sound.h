#pragma once
// Short sounds played from memory on the system's default output (on Linux through
// PulseAudio). One sound plays at a time: a new one replaces one still playing.

#include <memory>
#include <string_view>

namespace platform {

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // Starts playing a 16-bit PCM WAV image (the 44-byte header, then the samples) and
  // returns without waiting for it to end. The bytes are read while the sound plays, so
  // they must outlive it. False when the system did not take the sound (no sound
  // server or output, a header it cannot play).
  virtual bool play_wav_async(std::string_view wav) = 0;
  // Whether the system has an output that takes sounds now: a sound server answering
  // with a default output. Without one, whatever plays a sound (the page engine too)
  // plays it into nothing and may still say it played.
  virtual bool output_present() = 0;
};

// The system's output. Its sounds play on a thread of its own, ended with it.
std::unique_ptr<SoundOutput> create_system_sound_output();

}  // namespace platform
