#pragma once
// The supervisor tick: at most every 250 ms it sees children end, tells crashes from other
// exits, restarts with exponential back-off inside a sliding window or gives up, ends
// children that did not stop in time, and turns the last crash of a burst into the
// crash marker.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "supervisor/supervisor_state.h"
#include "supervisor/child_table.h"
#include "supervisor/crash_notice.h"
#include "supervisor/run_files.h"

inline constexpr std::chrono::milliseconds kTickInterval{250};
// A child that ran this long before it failed starts again from the first delay.
inline constexpr uint64_t kStableRunMs = 30000;
inline constexpr uint32_t kMaxBackoffExponent = 20;
// The tail of core.log that is searched for a crash trace.
inline constexpr size_t kCoreLogTailChars = 6000;

// "exit code: 3", or "exit code: 0xc0000005" when bit 31 is set.
std::string exit_status_text(uint32_t code);

// initial × 2^min(attempt, 20), held to the larger of initial and max (also on overflow).
uint64_t restart_delay_ms(uint64_t initial_ms, uint64_t max_ms, uint32_t attempt);

// Drops the restarts that have left the window; answers how many remain.
size_t prune_restart_times(std::vector<uint64_t>& times, uint64_t uptime_ms, uint64_t window_ms);

// Whether an unexpected exit is a crash. `core_log_tail` is asked only for the core's
// exit code 1.
bool exit_is_crash(std::string_view name, uint32_t code, const std::function<std::string()>& core_log_tail);

// The last characters of logs/core.log, read from the file's end only and decoded
// leniently, so one bad byte cannot hide a crash; empty when it cannot be read.
std::string core_log_tail(const std::filesystem::path& app_dir, size_t chars = kCoreLogTailChars);

// Marks the core failed in run/core-port.json, keeping its other keys and an error
// already there; written straight over the file. True when it was written.
bool write_core_failed(const std::filesystem::path& app_dir, std::string_view why);

// What one tick works with besides `Shared`.
struct TickContext {
  ChildEnv env = system_child_env();
  CrashNotice* notice = nullptr;  // the shell's own (`tick.crash_notice`) when empty
  std::function<void(const std::filesystem::path& app_dir, std::string_view what, std::string_view detail)>
      write_marker;  // the crash marker writer; the real one when empty
  // Hide all, owned by the panel above this layer: an overlay restarted while it is on
  // is told to hide. None counts as off.
  const std::atomic<bool>* hide_all = nullptr;
  // Lists the run folder, once a tick; a plain listing when empty.
  std::function<RunListing(const std::filesystem::path& run)> list_run;
};

// The notice a tick works with: the context's, else the shell's own.
CrashNotice& tick_crash_notice(SupervisorShared& sh, const TickContext& ctx);

// Step 9 alone: the children's exits, restarts, deadlines and give-ups.
void supervise_children(SupervisorShared& sh, const TickContext& ctx);

// What the tick waits for between ticks at rest: the running children's exit
// descriptors, and the moment a tick is due whatever happens (a restart, a stop
// deadline, a crash marker, the performance line, a row waiting for its process to end,
// a child that cannot be waited on). None: only an event calls for a tick.
struct TickWaits {
  std::vector<int> exit_fds;
  std::optional<std::chrono::steady_clock::time_point> due;
  bool overlay_running = false;  // a child other than the core has a process
};
TickWaits tick_waits(SupervisorShared& sh, std::chrono::steady_clock::time_point now);
