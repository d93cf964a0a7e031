#pragma once
// The Ask the Engineer On/Off switch, written by the core's engineer tool and only read here.

#include <filesystem>

// `<app>/engineer/flag.json`.
std::filesystem::path engineer_flag_path(const std::filesystem::path& app_dir);

// On only when the flag file reads (a byte-order mark allowed) as an object whose `on` is
// the boolean true; a missing or unreadable file, or any other value, is off.
bool engineer_enabled(const std::filesystem::path& app_dir);
