#pragma once
// The stored reference laps of the Telemetry overlay: one `<id>.json` per lap in
// `settings/telemetry-refs`, written by the shell and the overlay, served back by the core.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "applog.h"
#include "common/result.h"

namespace webview {
class CommandTable;
}

inline constexpr size_t kTelemetryRefMaxBytes = 6000000;
inline constexpr size_t kTelemetryRefIdMax = 64;

// 1 to 64 of a-z, 0-9, '_' and '-', not beginning with '-': such an id never leaves its folder.
bool is_telemetry_ref_id(std::string_view id);

// `<settings>/telemetry-refs/<id>.json`, or none for an id that breaks the rule.
std::optional<std::filesystem::path> telemetry_ref_path(const std::filesystem::path& settings_dir,
                                                        std::string_view id);

// Stores the text as it came, once it is a reference lap's JSON; the old file stays
// whole until the new one replaces it. The error is the sentence the page shows.
Status save_telemetry_ref(const std::filesystem::path& settings_dir, std::string_view id, std::string_view text);

// Removes the file; one that is not there counts as removed.
Status delete_telemetry_ref(const std::filesystem::path& settings_dir, std::string_view id);

// `telemetry_ref_save` {id, json}, in both command tables; a failure is logged as
// `telemetry_ref_save_failed`.
void add_telemetry_ref_save(webview::CommandTable& table, const applog::Log& log, const std::filesystem::path& app_dir);

// `telemetry_ref_delete` {id}, in the shell's; a failure is logged as `telemetry_ref_delete_failed`.
void add_telemetry_ref_delete(webview::CommandTable& table, const applog::Log& log,
                              const std::filesystem::path& app_dir);
