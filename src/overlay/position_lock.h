#pragma once
// Position locks: one `run/lock-<name>.flag` per locked overlay. The overlay process
// checks the file before its window's place changes; only its existence counts.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

// `<app>/run/lock-<name>.flag`; refused for a name that would leave the folder.
Result<std::filesystem::path> lock_file_path(const std::filesystem::path& app_dir, std::string_view name);

// Whether the lock file exists; false when it cannot be told or the name is refused.
bool is_overlay_locked(const std::filesystem::path& app_dir, std::string_view name);
