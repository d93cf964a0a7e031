#pragma once
// The car-logo commands the pages call: `read_logo` and `logos_info` in both command
// tables, and the shell's `open_logos_folder`.

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "applog.h"
#include "webview/commands.h"

// `log` gives the log the lookups write to; none while it is not set up yet.
void add_logo_commands(webview::CommandTable& table, std::function<const applog::Log*()> log,
                       std::filesystem::path root);

// Starts the file manager on one folder; true when it started.
using FolderOpener = std::function<bool(const std::string& folder)>;

// Creates the logos folder when missing and opens it: {ok, dir} or {ok: false, error(, dir)}.
nlohmann::json open_logos_folder(const std::filesystem::path& app_dir, const applog::Log& log,
                                 const FolderOpener& open);

void add_open_logos_folder(webview::CommandTable& table, std::function<const applog::Log&()> log,
                           std::filesystem::path root);
