#pragma once
// The stream page's full-view looks are gone: a `stream_overlays` section that still
// holds full-view data has it copied once into a backup file, and a full-view look
// still in use is replaced by the classic look.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "applog.h"

inline constexpr std::string_view kStreamFullviewBackupName = "stream_overlays_fullview_backup.json";

// Look ids that begin with `fv_` were full-view looks.
bool is_fullview_look(std::string_view layout);

// Unix seconds as 2024-05-01T18:07:09Z; negative values count as 0.
std::string utc_timestamp_text(int64_t unix_secs);

// The backup object of a section that held full-view data.
nlohmann::json stream_fullview_backup(const nlohmann::json& section, std::string_view version, int64_t unix_secs);

struct StreamFullviewOutcome {
  std::string had_layout;
  bool had_fv = false;
  std::string backup;  // "ok", "exists" or "failed"
  bool layout_reset = false;
};

// Runs the step on the settings folder; none when the section held nothing of the
// old looks (then nothing is written or logged).
std::optional<StreamFullviewOutcome> migrate_stream_fullview(const std::filesystem::path& settings_dir,
                                                             int64_t start_unix_secs, const applog::Log& log);
