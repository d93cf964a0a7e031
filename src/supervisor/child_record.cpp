/*
 * Names the states of a child and fills the restart parameters of its record from the settings.
 */
#include "supervisor/child_record.h"

#include <limits>

std::string_view child_state_text(ChildState state) {
  switch (state) {
    case ChildState::stopped: return "stopped";
    case ChildState::running: return "running";
    case ChildState::stopping: return "stopping";
    case ChildState::restarting: return "restarting";
    case ChildState::gave_up: return "gave_up";
  }
  // Reached just for a value outside the enum.
  return "stopped";
}

void apply_restart_settings(ChildRecord& record, const ShellSettings& settings) {
  constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
  // 60 seconds become 60000 ms. A number of seconds that would overflow when multiplied gives the
  // largest value instead of wrapping round to a short window.
  record.restart_window_ms =
      settings.restart_window_secs > max / 1000 ? max : settings.restart_window_secs * 1000;
  record.backoff_initial_ms = settings.backoff_initial_ms;
  record.backoff_max_ms = settings.backoff_max_ms;
  record.max_restarts = settings.max_restarts;
  record.auto_restart = settings.auto_restart;
}

ChildRecord new_child_record(std::string name, bool wanted, const ShellSettings& settings) {
  ChildRecord r;
  r.name = std::move(name);
  r.wanted = wanted;
  // Everything else keeps its default, so a wanted child still begins as stopped until it is
  // spawned.
  apply_restart_settings(r, settings);
  return r;
}
