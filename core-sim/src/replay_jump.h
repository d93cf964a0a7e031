#pragma once
// Replay jumps: the shell drops run/replay-jump.json (written in place), the core
// answers each new write once with run/replay-jump-result.json. The request is
// outside input: it is checked as strictly as the shell checks it before it can
// move the simulated replay.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app_dir.h"
#include "common.h"
#include "core_log.h"

namespace core_sim {

struct ReplayJumpRequest {
  int64_t session_num = 0;
  double session_time = 0;
  std::string car;  // 0 to 3 digits
  bool play = false;
};

// The request, or why it is not one.
Result<ReplayJumpRequest> parse_replay_jump(std::string_view text);

// What a script forces the core to answer instead of the simulation's verdict.
enum class ReplayForce { none, in_car, refused, older, no_read_back, no_answer };
std::optional<ReplayForce> replay_force_named(std::string_view name);

// The simulation as a replay jump sees it.
struct ReplayView {
  bool allowed = true;  // out of the car, in the stall or after the race
  int64_t session_num = 0;
  double session_time = 0;
  bool scripted = false;  // no simulation behind the feed: every jump is in range
};

inline constexpr double kReplayMemoryS = 600;  // the sim keeps ten minutes of replay
inline constexpr double kReplayLeadS = 5;      // playback starts this long before the time asked

struct ReplayOutcome {
  std::optional<json> result;       // none: no answer at all
  std::optional<double> play_from;  // the session time the replay plays from
};

ReplayOutcome answer_replay_jump(const ReplayJumpRequest& req, const ReplayView& view, ReplayForce force,
                                 int64_t at_ms);

inline std::filesystem::path replay_request_path(const AppPaths& p) { return p.run_dir() / "replay-jump.json"; }
inline std::filesystem::path replay_result_path(const AppPaths& p) { return p.run_dir() / "replay-jump-result.json"; }

// Polled by the core's timer: answers a request file whose modification time is new
// once its text parses (a write caught half-way is read again at the next poll).
// A request that was there before the core started is not answered.
class ReplayJumpResponder {
 public:
  using StartReplay = std::function<void(double from_s)>;

  ReplayJumpResponder(AppPaths paths, CoreLog& log);

  void set_force(ReplayForce force) { force_ = force; }
  // True when a request was answered (or deliberately left unanswered) in this poll.
  bool poll(const ReplayView& view, const StartReplay& start, int64_t now_ms);

 private:
  std::optional<std::filesystem::file_time_type> stamp() const;

  AppPaths paths_;
  CoreLog& log_;
  ReplayForce force_ = ReplayForce::none;
  std::optional<std::filesystem::file_time_type> answered_;
  std::optional<std::filesystem::file_time_type> refused_;  // logged once per write
};

}  // namespace core_sim
