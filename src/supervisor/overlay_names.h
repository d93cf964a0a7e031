#pragma once
// Which names denote overlays the shell may run now: the registry kinds and the current
// data-block instances.

#include <filesystem>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/datablock_list.h"
#include "settings/names.h"
#include "settings/shell_settings.h"

// Gives every valid block without a place its place from `start`; answers whether the
// record changed.
bool refresh_datablock_names(ShellSettings& working, const nlohmann::json& section);

// A registry kind or a current data-block instance.
bool is_known_overlay(std::string_view name);
// Like is_known_overlay, but Ask the Engineer counts only while its switch is on.
bool is_available_overlay(const std::filesystem::path& app_dir, std::string_view name);
// The same two against a list of data-block instances already taken.
bool is_known_overlay(std::string_view name, const std::vector<DatablockName>& blocks);
bool is_available_overlay(const std::filesystem::path& app_dir, std::string_view name,
                          const std::vector<DatablockName>& blocks);
