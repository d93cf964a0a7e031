// `play_beep` on a fake output: what is made and played for each kind, volume and
// stored sound, and what is logged.
#include <cmath>

#include <gtest/gtest.h>

#include "chat/beep.h"
#include "fake_sound.h"
#include "test_util.h"

using json = nlohmann::json;

namespace {

// Reads `bytes` bytes (at most 4) from `at`, lowest byte first, so 44 AC 00 00 in hex gives 44100.
// The cast through unsigned char matters where char is signed: a byte of 0x80 or more would
// otherwise fill the higher bits with ones. The caller keeps at + bytes inside the string.
uint32_t le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

// The 16 bits are taken as two's complement, so the bytes FF FF read as -1 and not 65535.
int16_t sample(const std::string& b, size_t at) { return static_cast<int16_t>(le(b, at, 2)); }

int peak_of(const std::string& wav) {
  int peak = 0;
  // Samples start after the 44-byte header and take two bytes each. The test on at + 1 leaves out
  // an odd last byte, and a sound with no samples has a peak of 0. The size is taken as int, where
  // the 32768 of the lowest sample still fits.
  for (size_t at = 44; at + 1 < wav.size(); at += 2) peak = std::max(peak, std::abs(static_cast<int>(sample(wav, at))));
  return peak;
}

// The lines of the log that are `chat_beep`.
std::vector<json> beep_lines(const std::filesystem::path& file) {
  std::vector<json> out;
  std::istringstream in(testutil::read_file(file));
  for (std::string line; std::getline(in, line);) {
    // With exceptions off, a line that is not JSON becomes a discarded value, which is no object
    // and is skipped. The object check has to come first, because value() throws on anything else.
    const json j = json::parse(line, nullptr, false);
    if (j.is_object() && j.value("ev", "") == "chat_beep") out.push_back(j);
  }
  return out;
}

}  // namespace

// One player and one log serve all the rows, so their order counts: only the first sound that
// plays is logged, and the checks after the loop use sounds the rows have already made.
TEST(Beep, KindsVolumesAndStoredSounds) {
  const std::optional<std::string> bell = beep::built_in_sound("bell");
  ASSERT_TRUE(bell.has_value());
  struct Case {
    const char* name;
    beep::Request request;
    bool refuse;        // the system does not take the sound
    bool plays;
    size_t samples;     // after the header
    int peak;
    const char* logged;  // the `kind` of a `chat_beep` line; "" for none
  };
  // Two bytes a sample after the 44-byte header; the stored sound must come out at the same length
  // it went in.
  const size_t bell_samples = (bell->size() - 44) / 2;
  // Length = 0.03 s + the last tone's end, at 44,100 a second; peak = volume/100 x 0.45 x 32767.
  const Case cases[] = {
      {"first sound is logged", {"chat", 50, std::nullopt}, false, true, 4410, 7373, "chat"},
      {"an unknown kind is chat", {"raid", 100, std::nullopt}, false, true, 4410, 14745, ""},
      {"follow", {"follow", 100, std::nullopt}, false, true, 9702, 14745, ""},
      {"gift", {"gift", 100, std::nullopt}, false, true, 13671, 14745, ""},
      {"sub", {"sub", 100, std::nullopt}, false, true, 14994, 14745, ""},
      {"big gift", {"gift_big", 100, std::nullopt}, false, true, 27783, 14745, ""},
      {"volume 3 plays nothing", {"chat", 3, std::nullopt}, false, false, 0, 0, ""},
      {"volume 57 plays at 55", {"chat", 57, std::nullopt}, false, true, 4410, 8110, ""},
      {"volume 57.9 plays at 55", {"chat", 57.9, std::nullopt}, false, true, 4410, 8110, ""},
      {"volume 120 plays at 100", {"gift", 120, std::nullopt}, false, true, 13671, 14745, ""},
      {"an unknown sound plays the kind's tones", {"follow", 100, "nope"}, false, true, 9702, 14745, ""},
      {"a stored sound at half volume", {"chat", 50, "bell"}, false, true, bell_samples, (peak_of(*bell) + 1) / 2, ""},
      {"a stored sound that cannot be read plays the kind's tones", {"sub", 100, "fanfare"}, false, true, 14994, 14745,
       ""},
      {"a refused sound is logged", {"gift", 40, "coin"}, true, false, 0, 0, "file:coin"},
  };
  testutil::TempDir dir;
  const applog::Log log = applog::open_log(dir / "logs", "shell", 2000000, 5);
  auto output = std::make_unique<FakeSoundOutput>();
  // Taken before the pointer is moved into the player. Moving a unique_ptr leaves the object where
  // it is, so the test can still steer the output and look at what it played.
  FakeSoundOutput& fake = *output;
  int reads = 0;
  beep::Player player([&output] { return std::move(output); },
                      [&reads](std::string_view id) -> std::optional<std::string> {
                        // Counts each call, which is how the end of the test tells a kept sound
                        // from one read again. "fanfare" stands for a stored sound that fails to
                        // load.
                        ++reads;
                        if (id == "fanfare") return std::nullopt;
                        return beep::built_in_sound(id);
                      });
  size_t logged = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.refuse = c.refuse;
    const size_t before = fake.played.size();
    // The answer is about refusal, not about hearing something: volume 3 plays nothing and still
    // returns true.
    EXPECT_EQ(player.play(c.request, log), !c.refuse);
    ASSERT_EQ(fake.played.size(), before + (c.plays ? 1 : 0));
    const std::vector<json> lines = beep_lines(dir / "logs" / "shell.log");
    // The whole log is read again for each row and compared with the running count, so a row with
    // "" also shows that no line was added.
    ASSERT_EQ(lines.size(), logged + (*c.logged ? 1 : 0));
    if (*c.logged) {
      EXPECT_EQ(lines.back()["kind"], c.logged);
      EXPECT_EQ(lines.back()["played_by_windows"], !c.refuse);
      logged = lines.size();
    }
    // A row that plays nothing has to stop here, since played.back() would be the sound of an
    // earlier row.
    if (!c.plays) continue;
    const std::string& wav = fake.played.back().bytes;
    ASSERT_EQ(wav.size(), 44 + c.samples * 2);
    // For example 0.5 x 0.45 x 32767 = 7372.6, so 7373; volume 57 goes down to 55 and 8109.8
    // becomes 8110.
    EXPECT_EQ(peak_of(wav), c.peak);
    if (c.request.sound == std::optional<std::string>("bell")) {
      // A stored sound keeps its own header and only its samples are scaled. lround takes halves
      // away from zero, so -3 becomes -2, and the (peak + 1) / 2 in the table rounds the same way:
      // 7 becomes 4.
      EXPECT_EQ(wav.substr(0, 44), bell->substr(0, 44));
      for (size_t at = 44; at < wav.size(); at += 2) {
        ASSERT_EQ(sample(wav, at), std::lround(sample(*bell, at) * 0.5)) << at;
      }
      continue;
    }
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The size field leaves out the first 8 bytes of the file: 4410 samples are 8820 bytes, so it
    // holds 8856.
    EXPECT_EQ(le(wav, 4, 4), 36 + c.samples * 2);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    // One channel of 16-bit samples is 2 bytes a frame, and 44100 x 2 gives the 88200 bytes a
    // second.
    EXPECT_EQ((std::vector<uint32_t>{le(wav, 16, 4), le(wav, 20, 2), le(wav, 22, 2), le(wav, 24, 4), le(wav, 28, 4),
                                     le(wav, 32, 2), le(wav, 34, 2)}),
              (std::vector<uint32_t>{16, 1, 1, 44100, 88200, 2, 16}));
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(le(wav, 40, 4), c.samples * 2);
  }
  // A sound made once is kept and played again from the same bytes; a stored one is
  // read only to be made.
  fake.refuse = false;
  ASSERT_TRUE(player.play({"follow", 100, std::nullopt}, log));
  // The first three rows play one sound each, so index 2 is "follow" at 100. A row added or moved
  // before it changes this index.
  EXPECT_EQ(fake.played.back().where, fake.played[2].where);
  const int reads_before = reads;
  // The table already made "bell" at volume 50, so the reader must not be called again.
  ASSERT_TRUE(player.play({"chat", 50, "bell"}, log));
  EXPECT_EQ(reads, reads_before);
}

// What the page's player is told after a sound: only an output that exists takes it.
TEST(Beep, TheOutputSaysWhetherAnythingTakesTheSound) {
  struct Case {
    const char* name;
    bool present;  // the system has an output
    bool refuse;   // the output refuses the sound
    bool played;   // play_beep's answer
    bool ready;    // sound_output_ready's answer
  };
  const Case cases[] = {
      {"an output takes it", true, false, true, true},
      {"an output refuses this sound", true, true, false, true},
      {"no sound server or output", false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    const applog::Log log = applog::open_log(dir / "logs", "shell", 2000000, 5);
    auto output = std::make_unique<FakeSoundOutput>();
    output->present = c.present;
    output->refuse = c.refuse;
    beep::Player player([&output] { return std::move(output); }, beep::built_in_sound);
    webview::CommandTable table;
    // The command gets the log and the player through functions that hold references, so both must
    // outlive any dispatch on this table.
    beep::add_beep_command(table, [&log]() -> const applog::Log& { return log; }, [&player]() -> beep::Player& { return player; });
    // Asked before the first play, so the answer cannot rest on a sound having been tried.
    const Result<json> ready_first = webview::dispatch_command(table, "sound_output_ready", "{}");
    ASSERT_TRUE(ready_first.ok()) << ready_first.error();
    EXPECT_EQ(*ready_first, json(c.ready)) << "asked before any sound";
    const Result<json> played = webview::dispatch_command(table, "play_beep", R"({"kind":"chat","volume":50})");
    ASSERT_TRUE(played.ok()) << played.error();
    EXPECT_EQ(*played, json(c.played));
    // Empty argument text is accepted as well as "{}". The refused sound leaves the output ready:
    // refusing one sound is not the same as having no output.
    const Result<json> ready = webview::dispatch_command(table, "sound_output_ready", "");
    ASSERT_TRUE(ready.ok()) << ready.error();
    EXPECT_EQ(*ready, json(c.ready)) << "asked after a sound";
  }
}
