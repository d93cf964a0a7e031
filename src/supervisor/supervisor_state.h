#pragma once
// The supervisor's part of the shell's state: the child table, the owned list, the tick
// duties' memory and the orderly shutdown's own pieces. Locks and what may be taken
// under them: see shell/shared.h.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/events.h"
#include "settings/settings_state.h"
#include "supervisor/child_record.h"
#include "supervisor/crash_notice.h"
#include "supervisor/owned_list.h"
#include "supervisor/perf.h"

// What the tick's duties remember from one tick to the next.
struct TickMemory {
  // The last-write time of settings.json already taken into account; the data-block
  // rows are taken up again when the file's time differs. Empty at start unless the
  // start itself saw the file and must not react to it.
  std::mutex settings_stamp_lock;
  std::optional<uint64_t> settings_stamp;

  // Set by the first data-block sync; the automatic switch-on waits for the second.
  std::atomic<bool> sync_primed{false};
  // The counter the overlay panel reports; every data-block sync adds one.
  std::atomic<uint64_t> panel_revision{0};

  // Rows of removed blocks whose process was still stopping: taken away on a later
  // tick once the process is gone, not only when the settings change again.
  std::mutex pending_lock;
  std::vector<std::string> pending_removals;

  // The per-minute performance line: when it was last written, and the sample the
  // next one is measured against.
  std::mutex perf_log_lock;
  std::optional<std::chrono::steady_clock::time_point> perf_last_log;
  std::mutex perf_sample_lock;
  std::optional<PreviousSample> perf_last_sample;

  // The crash of a burst waiting for its marker.
  CrashNotice crash_notice;
};

// The orderly shutdown's pieces that outlive one call.
struct ShutdownState {
  // The tray icon's removal, stored by the tray once it exists; the shutdown takes it
  // out and clears the slot in one step, so the icon is removed at most once.
  std::mutex tray_lock;
  std::function<void()> tray_remove;

  // Started by the shutdown; stopped and joined when the process ends normally, so a
  // watchdog that has not fired never outlives an orderly end.
  std::mutex watchdog_lock;
  std::jthread watchdog;
};

struct SupervisorState {
  std::mutex children_lock;  // guards `children`
  std::vector<ChildRecord> children;

  OwnedList owned;

  TickMemory tick;

  // The sample the `perf_usage` command measures against.
  PerfSlot perf;

  // Rung when the child table changes outside the tick (an overlay switched on or off),
  // so a tick waiting for events takes up the new child or its stop deadline.
  platform::Bell tick_bell;

  // What the pages were last told of the children (publish_children).
  std::mutex published_lock;
  std::vector<ChildView> published_children;

  ShutdownState shutdown;
};

// The part of the shell's state that supervisor code works on.
struct SupervisorShared : SettingsShared, SupervisorState {
  using SettingsShared::SettingsShared;
};

using SupervisorHandle = std::shared_ptr<SupervisorShared>;
