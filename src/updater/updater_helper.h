#pragma once
// One call into the core's updater role: its fixed command line, a time limit over the
// whole call, and the tool's JSON answer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "supervisor/tool_call.h"

// The request words: `updater`, the operation and the updater's fixed options.
ToolWords updater_words(const std::filesystem::path& app_dir, const nlohmann::json& beta, std::string_view op,
                        std::string_view args_text, const std::optional<std::filesystem::path>& exe_path);

// The tool's answer; "no_helper" when it cannot be started; "timeout" when the limit
// passes first (the tool child is then ended and waited for).
nlohmann::json run_updater_helper(const std::filesystem::path& app_dir, const nlohmann::json& beta,
                                  std::string_view op, std::string_view args_text, int64_t limit_secs,
                                  const ToolPlace& place = current_tool_place());
