#pragma once
// A sound output for tests: records what it was given to play, or refuses it; `present`
// says whether the system has an output at all.

#include <string>
#include <string_view>
#include <vector>

#include "platform/sound.h"

class FakeSoundOutput final : public platform::SoundOutput {
 public:
  struct Played {
    std::string bytes;
    const char* where;  // the caller's bytes, which must stay while they play
  };
  std::vector<Played> played;
  bool refuse = false;
  bool present = true;

  bool play_wav_async(std::string_view wav) override {
    if (refuse) return false;
    played.push_back({std::string(wav), wav.data()});
    return true;
  }
  bool output_present() override { return present; }
};
