#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "applog.h"
#include "run_options.h"
#include "supervisor/tool_call.h"

// The installer's one-shot logo-pack install (`--install-logos`).
void run_install_logos(const RunOptions& options);

// An installer must never hang on a tool that stops answering.
inline constexpr std::chrono::seconds kLogoInstallLimit{600};

// The role's work after the address is known: logs the start, runs the core's
// `logo-pack` tool (unless the address is blank) and logs its result with the count of
// logos now in the folder.
void install_logo_pack(const std::filesystem::path& app_dir, std::string_view url, const applog::Log& log,
                       const ToolPlace& place = current_tool_place(),
                       std::chrono::milliseconds limit = kLogoInstallLimit);

// The last line whose first non-blank character is `{`, as written; empty when none.
std::string last_object_line(std::string_view output);
