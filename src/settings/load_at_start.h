#pragma once
// The shell's one read of settings.json at start, and what it runs with.

#include <filesystem>
#include <optional>
#include <string>

#include "settings/shell_settings.h"

struct SettingsLoad {
  // 0 no file, 1 loaded, 2 unparsable and moved aside, 3 unreadable (or not movable),
  // 4 written by a newer build.
  int code = 0;
  std::string detail;
  ShellSettings settings;
  std::optional<std::string> sha12;  // of the bytes as read, when any were read
};

SettingsLoad load_settings_at_start(const std::filesystem::path& app_dir);
std::string settings_status_text(const SettingsLoad& load);
