#pragma once
// `beta_info`: the build and the places the Beta card shows and edits.

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/paths.h"

namespace webview {
class CommandTable;
}

// `defaults` is beta.json's object as read, or none; the addresses are looked up in
// the environment, the settings' `beta` section and those defaults.
nlohmann::json beta_info(const std::filesystem::path& app_dir, const std::optional<nlohmann::json>& defaults,
                         const platform::EnvLookup& env);

void add_beta_info_command(webview::CommandTable& table, std::filesystem::path app_dir);
