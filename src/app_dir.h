#pragma once
// The application folder and the install configuration beside the executable.

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/paths.h"
#include "run_options.h"

// `--app-dir`, else `OMBRIK_APP_DIR`, else `Ombrik-Beta` in the local application-data
// folder (in the current folder when there is none). Creates nothing.
std::filesystem::path resolve_app_dir(const RunOptions& options, const platform::EnvLookup& env);
std::filesystem::path resolve_app_dir(const RunOptions& options);

// The top-level object of `beta.json` beside the executable; an empty object on any problem.
nlohmann::json read_beta_json();
nlohmann::json read_beta_json_at(const std::filesystem::path& file);
// The same object as read; none for a missing, unreadable or non-object file.
std::optional<nlohmann::json> read_beta_object_at(const std::filesystem::path& file);
// `beta.json` beside the executable; none when the executable's path is unknown.
std::optional<std::filesystem::path> beta_json_path();

// Files of the run folder that more than one part of the program names.
std::filesystem::path running_flag_path(const std::filesystem::path& app_dir);
std::filesystem::path core_port_path(const std::filesystem::path& app_dir);
// `logs/crash-last.log`: the report of the previous run's crash, kept by the start.
std::filesystem::path crash_last_log_path(const std::filesystem::path& app_dir);
// `webview/control`: the page storage of every shell window (the control window, the
// overlay panel), one profile, so what one page stores the others read.
std::filesystem::path control_storage_dir(const std::filesystem::path& app_dir);

// The in-app update switch: on unless `inapp_updates` is present and is not true.
bool inapp_updates_on(const nlohmann::json& beta);
