#pragma once
// The Engineer's listening, speech, microphone test and voice pack as this core fakes
// them, on a clock the caller passes in. What the driver says comes from a scripted
// file (`--engineer-heard=<file>`): JSON lines, one taken by each `listen`, holding
//   "text"        what was recognised ("" for nothing)
//   "why"         the recogniser's word: "heard" (default), "no_speech", "no_mic", ...
//   "guess", "guess_conf", "alts"   a rejected best guess and the alternates
//   "after_ms"    how long the driver speaks before the listen ends by itself
// Blank lines are skipped. Once the lines are used up a listen hears nothing
// ("no_speech"); without a file there is no recogniser ("no_recognizer").

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common.h"

namespace core_sim {

struct HeardLine {
  json result;  // the state's `result` once the listen ended
  int64_t after_ms = 0;
};

using EngineerHeard = std::vector<HeardLine>;

// An error names the line.
Result<EngineerHeard> parse_engineer_heard(std::string_view content);
Result<EngineerHeard> load_engineer_heard(const std::filesystem::path& path);

// The voice pack's voices: ids and labels as the settings page lists them.
struct PackVoice {
  const char* id;
  const char* lang;
  const char* label;
};
extern const std::vector<PackVoice> kPackVoices;

class EngineerEngine {
 public:
  static constexpr int64_t kHoldCapMs = 30'000;
  static constexpr int64_t kSayMsPerChar = 60;
  static constexpr int64_t kLongestSayMs = 6'000;
  static constexpr int64_t kMicTestMs = 3'000;
  static constexpr int64_t kVoicesDownloadMs = 2'000;

  explicit EngineerEngine(std::shared_ptr<const EngineerHeard> heard) : heard_(std::move(heard)) {}

  // Starts a question's listen of at most `secs` seconds; its number.
  int64_t listen(int64_t now, double secs);
  // The key is held: the listen stays open until `stop` or the hold cap.
  void hold(int64_t now);
  // Ends the listen now with what was heard.
  void stop(int64_t now);
  void say(std::string_view text, int64_t now);
  // A cloud request (`stt`, `free`): this core has no cloud, so it fails at once.
  int64_t cloud_refused(const std::string& op);
  void pit_result(const std::string& id, bool applied, const std::string& why);
  void mic_test(int64_t now);
  // Starts the simulated download; false while one runs.
  bool voices_get(int64_t now);
  // False while a download runs.
  bool voices_remove(int64_t now);

  // The `state` answer without the cloud's fields, which follow the settings.
  json state(int64_t now);
  json voices(int64_t now);

 private:
  void settle(int64_t now);

  std::shared_ptr<const EngineerHeard> heard_;
  size_t next_line_ = 0;
  int64_t seq_ = 0;
  std::string phase_;
  json result_ = json::object();
  json pit_ = nullptr;
  bool listening_ = false;
  json pending_;            // the result the open listen ends with
  int64_t listen_end_ = 0;  // when it ends by itself
  int64_t speaking_until_ = 0;
  int64_t mic_test_until_ = -1;
  int64_t download_from_ = -1;
  bool installed_ = false;
};

}  // namespace core_sim
