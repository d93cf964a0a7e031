#pragma once
// The supervisor's tick duties besides watching children, each called in its place in
// the tick's order (shell/shell_tick.h): data-block rows when settings.json changed, the
// per-minute performance line and size results.

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "supervisor/supervisor_state.h"
#include "supervisor/child_table.h"
#include "supervisor/perf.h"
#include "supervisor/run_files.h"

// Step 2: when settings.json changed; rows of removed blocks whose process was still
// stopping are taken away on the first tick after it ended.
void tick_datablock_rows(SupervisorShared& sh, const ChildEnv& env = system_child_env());
inline constexpr std::chrono::seconds kPerfLogInterval{60};
void tick_perf_log(SupervisorShared& sh);              // step 3: at most once a minute
void tick_size_results(SupervisorShared& sh);          // step 5
void tick_size_results(SupervisorShared& sh, const RunListing& listed);  // the caller's listing of run/

// The usage object of "perf_overlay" for the listed children (name, pid), measured
// against the previous sample over `elapsed` seconds.
nlohmann::json perf_overlay_usage(const std::vector<std::pair<std::string, uint32_t>>& children,
                                  const TreeSample& tree, const CpuMap& previous, double elapsed, uint32_t shell_pid);

// Counter the overlay panel reports; every data-block sync adds one.
uint64_t panel_revision(const TickMemory& tick);
// One more: the rows may have changed. The pages hear of it.
void advance_panel_revision(SupervisorShared& sh);

// Takes `stamp` as the settings.json time already seen, so the data-block rows are
// taken up again only when the file's time differs from it.
void set_seen_settings_stamp(TickMemory& tick, std::optional<uint64_t> stamp);
