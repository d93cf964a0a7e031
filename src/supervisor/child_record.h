#pragma once
// One child process of the shell as the supervisor tracks it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "settings/shell_settings.h"

enum class ChildState { stopped, running, stopping, restarting, gave_up };

// "stopped", "running", "stopping", "restarting" or "gave_up".
std::string_view child_state_text(ChildState state);

struct ChildRecord {
  using Instant = std::chrono::steady_clock::time_point;

  std::optional<platform::ProcessIdentity> identity;
  // The running child with the write end of its input pipe.
  std::optional<platform::ChildProcess> process;
  std::string name;
  std::vector<uint64_t> restart_times;  // ms since the shell started
  uint64_t restart_window_ms = 0;
  uint64_t backoff_initial_ms = 0;
  uint64_t backoff_max_ms = 0;
  uint32_t max_restarts = 0;
  bool auto_restart = false;
  uint32_t attempt = 0;
  std::optional<Instant> spawned_at;
  std::optional<Instant> restart_at;
  std::optional<Instant> stop_deadline;
  ChildState state = ChildState::stopped;
  uint32_t restarts = 0;
  uint32_t spawns = 0;
  bool wanted = false;
  bool edit = false;
  bool reopen = false;
};

// What pages show of a child; a change of it is told to them.
struct ChildView {
  std::string name;
  ChildState state = ChildState::stopped;
  bool edit = false;
  uint32_t restarts = 0;
  uint32_t spawns = 0;
  bool operator==(const ChildView&) const = default;
};

// A new record for a row of the child table, its restart parameters from `settings`.
ChildRecord new_child_record(std::string name, bool wanted, const ShellSettings& settings);

// Copies the five restart parameters of `settings` into the record.
void apply_restart_settings(ChildRecord& record, const ShellSettings& settings);
