#pragma once
// `play_beep`: the chat's sounds played by the shell itself (the read-aloud player's
// settings buttons). A kind's classic tones are made here; a stored sound is one of the
// seven WAVs built into the program (ui/sounds/<id>.wav), scaled to the volume. Each
// WAV is made once per sound and volume and kept for the life of the process, since the
// system reads it while it plays.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "applog.h"
#include "platform/sound.h"
#include "webview/commands.h"

namespace beep {

inline constexpr int kClassicRate = 44100;

struct Request {
  std::string kind;                  // sub, gift, follow, gift_big; anything else is chat
  double volume = 0;                 // percent
  std::optional<std::string> sound;  // a stored sound's id
};

// The kind as played: `sub`, `gift`, `follow` and `gift_big` stay, anything else is `chat`.
std::string kind_of(std::string_view kind);
// Capped at 100 and rounded down to a multiple of 5; below 5 (or not a number): 0.
int volume_of(double volume);
// Whether the id names one of the seven stored sounds.
bool stored_sound_known(std::string_view id);

// The kind's classic tones as a 44,100 Hz 16-bit mono WAV whose peak is
// volume/100 x 0.45 of full scale.
std::string classic_wav(std::string_view kind, int volume);
// A stored 16-bit WAV with its samples scaled by volume/100; the header is kept.
std::string scaled_wav(std::string_view stored, int volume);
// A stored sound's bytes from the program's own files; none when it cannot be read.
std::optional<std::string> built_in_sound(std::string_view id);

using OutputMaker = std::function<std::unique_ptr<platform::SoundOutput>()>;
using StoredReader = std::function<std::optional<std::string>(std::string_view id)>;

// One per process: the WAVs made so far and the output, under one lock. The output is
// made at the first sound.
class Player {
 public:
  Player(OutputMaker make_output, StoredReader read_stored);

  // Plays the request's sound; true when the system took it, or when the volume is
  // below 5 and nothing is to play. The first sound played and every one the system
  // refused are logged as `chat_beep`.
  bool play(const Request& request, const applog::Log& log);
  // Whether the system has an output that takes sounds now (the output is made if it
  // was not yet).
  bool output_present();
  // The bytes held by the WAVs made so far.
  size_t cached_bytes();

 private:
  std::mutex lock_;
  OutputMaker make_output_;
  StoredReader read_stored_;
  // The output reads a playing sound in place from the cache, so it is declared after
  // it: members end in reverse order, and the output stops before the bytes go.
  std::map<std::string, std::string, std::less<>> cache_;  // by "<key>@<volume>"
  std::unique_ptr<platform::SoundOutput> output_;
  bool logged_first_ = false;
};

// `play_beep` {kind, volume, sound?} -> boolean; `sound_output_ready` {} -> boolean, for
// the read-aloud player, whose page engine reports a sound as played into no output.
void add_beep_command(webview::CommandTable& table, std::function<const applog::Log&()> log,
                      std::function<Player&()> player);

}  // namespace beep
