#pragma once
// Saving the shell's settings record, whole, and changing it by patches.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "settings/shell_settings.h"

struct SettingsShared;

// Writes the record into the `shell` member of settings.json, replacing each of its
// members and keeping stored members the record does not carry. Answers the sha12
// of the written document.
Result<std::string> save_shell_settings(const std::filesystem::path& settings_dir, const ShellSettings& record);

// The record's members that name a program, the folder it runs in or its arguments, in
// byte order. The supervisor starts what they name, so only the user's own edit of the
// file sets them: a page never does.
const std::vector<std::string_view>& launch_settings_keys();

// Takes the launch members out of an object patch; answers the names taken, in byte order.
std::vector<std::string> take_launch_keys(nlohmann::json& patch);

// The record with the patch laid over it and read back through the record's reader,
// so every patched value passes the same defaults and limits as a stored one.
ShellSettings settings_apply_patch(const ShellSettings& current, const nlohmann::json& patch);

// Patches the live record and saves it; on a failed save logs `settings_save_failed`
// and leaves the live record and the file as they were. True when saved.
bool settings_patch_and_save(SettingsShared& sh, const nlohmann::json& patch);
