#pragma once
// The Incident tracker's commands in the overlay process: the replay-jump request the
// core answers through the run folder, and the file of drivers met across sessions.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "applog.h"
#include "common/result.h"

namespace webview {
class CommandTable;
}

inline constexpr size_t kReplayResultMaxBytes = 2000;
inline constexpr size_t kDriverHistoryMaxBytes = 4000000;

std::filesystem::path replay_jump_path(const std::filesystem::path& app_dir);
std::filesystem::path replay_jump_result_path(const std::filesystem::path& app_dir);
std::filesystem::path driver_history_path(const std::filesystem::path& app_dir);

// Checks the request and writes it whole in place (the core reads the file as it is);
// true when written. Every call is logged as `replay_jump_request`.
bool replay_jump(const std::filesystem::path& app_dir, const applog::Log& log, int64_t session_num,
                 double session_time, std::string_view car, bool play);

// The core's answer as text; empty when missing, unreadable, not UTF-8 or too long.
std::string read_replay_jump_result(const std::filesystem::path& app_dir);

// The history file as text; "{}" when missing, unreadable, not UTF-8 or too long.
std::string read_driver_history(const std::filesystem::path& app_dir);

// Saves the history. A file that is there but not a history is never replaced: the
// first save of the run moves it aside and refuses to save while it cannot.
class DriverHistoryStore {
 public:
  explicit DriverHistoryStore(std::filesystem::path app_dir) : app_dir_(std::move(app_dir)) {}

  // Empty on success, else the reason (also logged as `driver_history_save_failed`).
  std::string save(std::string_view text, const applog::Log& log);

 private:
  Status set_aside_unreadable(const applog::Log& log);

  std::filesystem::path app_dir_;
  std::mutex mutex_;
  bool checked_ = false;  // the file found at start was looked at (and kept or moved aside)
};

void add_incidents_commands(webview::CommandTable& table, const applog::Log& log,
                            const std::filesystem::path& app_dir);
