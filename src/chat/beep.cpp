/*
 * Turns a request for a chat sound into a 16-bit mono WAV in memory and hands it to the system's
 * output. Kind and volume are first reduced to a small set of values; the WAV is then either mixed
 * from sine tones or scaled from a built-in file. Player::play keeps each result in a cache and
 * plays it from there, with one lock over the cache, the output and the first-sound flag. The
 * commands at the end let pages reach the player.
 */
#include "chat/beep.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include <QFile>

using nlohmann::json;

namespace beep {

namespace {

constexpr size_t kHeaderBytes = 44;
constexpr double kTail = 0.03;     // s of silence after the last tone
// Each tone ramps up from zero over this time, since a sudden start would be heard as a click.
constexpr double kAttack = 0.008;  // s
// The exponent at a tone's end: exp(-4.5) leaves about 1% of the level, so cutting the tone there
// is barely heard.
constexpr double kDecay = 4.5;     // over a tone's length
constexpr double kPeak = 0.45;     // of full scale, at volume 100

constexpr std::array<std::string_view, 7> kStoredSounds = {"soft_chime", "glass_ping", "bubble_pop", "two_tone",
                                                           "bell",       "coin",       "fanfare"};

struct Tone {
  double hz;
  double at;   // s
  double len;  // s
};

// Tones may overlap: `sub` starts 523 and 659 Hz together and classic_wav adds them. A kind not
// listed, `chat` included, gets the single 880 Hz tone.
std::vector<Tone> tones_of(std::string_view kind) {
  if (kind == "follow") return {{660, 0, 0.08}, {990, 0.09, 0.1}};
  if (kind == "gift") return {{784, 0, 0.07}, {988, 0.08, 0.07}, {1319, 0.16, 0.12}};
  if (kind == "sub") return {{523, 0, 0.12}, {659, 0, 0.12}, {784, 0.13, 0.18}};
  if (kind == "gift_big") return {{784, 0, 0.09}, {988, 0.1, 0.09}, {1175, 0.2, 0.09}, {1568, 0.3, 0.3}};
  return {{880, 0, 0.07}};
}

void put_le(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::string wav_header(uint32_t rate, size_t samples) {
  const auto data = static_cast<uint32_t>(samples * 2);
  std::string h = "RIFF";
  // The RIFF size leaves out the first 8 bytes of the 44-byte header, hence 36 plus the samples.
  put_le(h, 36 + data, 4);
  h += "WAVEfmt ";
  put_le(h, 16, 4);
  put_le(h, 1, 2);  // PCM
  put_le(h, 1, 2);  // mono
  put_le(h, rate, 4);
  put_le(h, rate * 2, 4);
  put_le(h, 2, 2);
  put_le(h, 16, 2);
  h += "data";
  put_le(h, data, 4);
  return h;
}

int16_t sample_at(std::string_view bytes, size_t at) {
  // The casts stop a low byte of 0x80 or more from being sign-extended over the high byte: C8 00
  // must give 200, not -56.
  return static_cast<int16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

void put_sample(std::string& out, long value) {
  // Clamped before narrowing, so a value out of range flattens at the limit instead of wrapping to
  // the opposite sign.
  const auto v = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(value, -32768L, 32767L)));
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

}  // namespace

std::string kind_of(std::string_view kind) {
  for (std::string_view known : {"sub", "gift", "follow", "gift_big"}) {
    if (kind == known) return std::string(kind);
  }
  return "chat";
}

int volume_of(double volume) {
  // Written as a negated `>=` so that NaN, for which the comparison is false, also gives 0.
  if (!(volume >= 5)) return 0;
  // The fraction goes first, then integer division rounds down: 47.9 becomes 47, and 47 / 5 * 5 is
  // 45. Only 20 audible steps remain, which bounds the number of cached WAVs.
  return static_cast<int>(std::min(volume, 100.0)) / 5 * 5;
}

bool stored_sound_known(std::string_view id) {
  return std::find(kStoredSounds.begin(), kStoredSounds.end(), id) != kStoredSounds.end();
}

std::string classic_wav(std::string_view kind, int volume) {
  const std::vector<Tone> tones = tones_of(kind);
  double end = 0;
  for (const Tone& t : tones) end = std::max(end, t.at + t.len);
  // For `follow` the last tone ends at 0.09 + 0.1 = 0.19 s; with the tail that is 0.22 s, or 9702
  // samples.
  const auto n = static_cast<size_t>(std::llround((kTail + end) * kClassicRate));
  std::vector<double> sum(n, 0.0);
  for (const Tone& t : tones) {
    const auto first = static_cast<size_t>(std::llround(t.at * kClassicRate));
    const auto count = static_cast<size_t>(std::llround(t.len * kClassicRate));
    for (size_t i = 0; i < count && first + i < n; ++i) {
      const double s = static_cast<double>(i) / kClassicRate;
      sum[first + i] += std::sin(2 * std::numbers::pi * t.hz * s) * std::min(s / kAttack, 1.0) *
                        std::exp(-kDecay * s / t.len);
    }
  }
  double peak = 0;
  for (double v : sum) peak = std::max(peak, std::abs(v));
  // Dividing by the mixed peak keeps overlapping tones from clipping: at volume 50 the loudest
  // sample is 0.5 * 0.45 * 32767, about 7373. A silent mix gets 0 rather than a division by zero.
  const double scale = peak > 0 ? volume / 100.0 * kPeak * 32767 / peak : 0;
  std::string out = wav_header(kClassicRate, n);
  out.reserve(kHeaderBytes + n * 2);
  for (double v : sum) put_sample(out, std::lround(v * scale));
  return out;
}

std::string scaled_wav(std::string_view stored, int volume) {
  std::string out(stored.substr(0, kHeaderBytes));
  out.reserve(stored.size());
  // Testing `at + 1` keeps sample_at inside the buffer when the length is odd.
  for (size_t at = kHeaderBytes; at + 1 < stored.size(); at += 2) {
    put_sample(out, std::lround(sample_at(stored, at) * (volume / 100.0)));
  }
  return out;
}

std::optional<std::string> built_in_sound(std::string_view id) {
  if (!stored_sound_known(id)) return std::nullopt;
  QFile file(QStringLiteral(":/ui/sounds/") + QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size())) +
             QStringLiteral(".wav"));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  // A file with no samples after its header counts as unreadable, so play falls back to the tones.
  if (static_cast<size_t>(bytes.size()) <= kHeaderBytes) return std::nullopt;
  return bytes.toStdString();
}

Player::Player(OutputMaker make_output, StoredReader read_stored)
    : make_output_(std::move(make_output)), read_stored_(std::move(read_stored)) {}

bool Player::play(const Request& request, const applog::Log& log) {
  const int volume = volume_of(request.volume);
  if (volume == 0) return true;
  const std::string kind = kind_of(request.kind);
  std::lock_guard guard(lock_);
  const bool wants_file = request.sound && stored_sound_known(*request.sound);
  // The prefix keeps stored ids apart from kinds, as in "file:bell@45" and "gift@45".
  std::string key = wants_file ? "file:" + *request.sound : kind;
  const std::string at_volume = "@" + std::to_string(volume);
  auto it = cache_.find(key + at_volume);
  if (it == cache_.end()) {
    // A stored sound that cannot be read plays the kind's tones instead.
    const std::optional<std::string> stored = wants_file ? read_stored_(*request.sound) : std::nullopt;
    if (!stored) key = kind;
    // Looked up again because the fallback changed the key, and the kind's tones may already be
    // cached at this volume.
    it = cache_.find(key + at_volume);
    if (it == cache_.end()) {
      it = cache_.emplace(key + at_volume, stored ? scaled_wav(*stored, volume) : classic_wav(kind, volume)).first;
    }
  }
  // A maker that returned null is asked again at the next sound.
  if (!output_) output_ = make_output_();
  const bool played = output_ && output_->play_wav_async(it->second);
  if (!logged_first_ || !played) {
    applog::log_info(log, "chat_beep", {{"kind", key}, {"volume", volume}, {"played_by_windows", played}});
  }
  logged_first_ = true;
  return played;
}

bool Player::output_present() {
  std::lock_guard guard(lock_);
  if (!output_) output_ = make_output_();
  return output_ && output_->output_present();
}

size_t Player::cached_bytes() {
  std::lock_guard guard(lock_);
  size_t total = 0;
  for (const auto& [key, wav] : cache_) total += wav.size();
  return total;
}

// `log` and `player` are called when a command runs, not when it is registered.
void add_beep_command(webview::CommandTable& table, std::function<const applog::Log&()> log,
                      std::function<Player&()> player) {
  // Waits a moment for the sound thread to take the sound: on a worker (the default).
  table.add({"play_beep",
             {{"kind", webview::ArgKind::text},
              {"volume", webview::ArgKind::number},
              {"sound", webview::ArgKind::text, true}},
             [log, player](const json& a) -> Result<json> {
               Request request{a.at("kind").get<std::string>(), a.at("volume").get<double>(), std::nullopt};
               if (a.contains("sound") && a.at("sound").is_string()) request.sound = a.at("sound").get<std::string>();
               return json(player().play(request, log()));
             }});
  // Asks the sound thread: on a worker as well.
  table.add({"sound_output_ready", {}, [player](const json&) -> Result<json> { return json(player().output_present()); }});
}

}  // namespace beep
