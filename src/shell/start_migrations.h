#pragma once
// The one-time conversions of old settings at shell start, before anything reads them:
// the stream page's full-view looks and the old data-block model, then the data-block
// window places and the instance cap check that follow at every start.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "applog.h"
#include "common/geom.h"
#include "settings/shell_settings.h"

// The monitors as the start sees them. Before the windowing toolkit exists the system
// list may be empty; the conversion then leaves places where they were drawn.
using MonitorSource = std::function<MonitorList()>;

// Whether settings.json has no owner-write permission. A file whose mode cannot be
// read counts as writable.
bool settings_file_read_only(const std::filesystem::path& app_dir);

struct DatablocksStartOutcome {
  bool allowed = false;        // loaded normally and writable
  bool converted = false;      // the old model was converted this start
  bool saved = false;
  bool legacy_kept = false;
  bool places_added = false;   // the place filling gave blocks their first places
  size_t not_loaded = 0;       // valid blocks over the cap
  // When the start may not write: the settings.json time the tick takes as already
  // seen, so it reacts only to later changes.
  std::optional<uint64_t> seen_settings_stamp;
};

// The data-block step, the place filling and the instance check. `load_code` is the
// settings load's outcome (1: loaded). May add places to `working`, which the start
// then uses for the shared state and the child table.
DatablocksStartOutcome migrate_datablocks_at_start(const std::filesystem::path& app_dir, int load_code,
                                                   ShellSettings& working, const applog::Log& log,
                                                   const MonitorSource& monitors);

// Both steps in start order: the stream step only for a normal load, then the data-block
// step. `start_unix_secs` is the start time for the stream backup. Answers the data-block
// step's outcome.
DatablocksStartOutcome run_start_migrations(const std::filesystem::path& app_dir, int load_code, ShellSettings& working,
                          const applog::Log& log, const MonitorSource& monitors, int64_t start_unix_secs);
