#pragma once
// Which names denote overlays: the registry kinds and the data-block instances
// that the `datablocks` settings section defines, kept as a process-wide list.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/shell_settings.h"

inline constexpr size_t kMaxDatablockInstances = 40;

// `datablocks_` followed by 1 to 24 characters, each 0-9 or a-z.
bool is_datablock_name(std::string_view name);

struct DatablockInstance {
  std::string name;
  bool shown = true;
  bool operator==(const DatablockInstance&) const = default;
};

struct DatablockInstances {
  std::vector<DatablockInstance> instances;  // in block order, at most 40
  size_t not_loaded = 0;                     // valid distinct blocks beyond the cap
};

// The instances a `datablocks` section value defines.
DatablockInstances datablock_instances(const nlohmann::json& section);

// Reads the section from `<app>/settings`, replaces the process-wide list and answers
// how many blocks were left out over the cap.
size_t read_datablock_instances(const std::filesystem::path& app_dir);

// Replaces the process-wide list with already computed instances.
void set_datablock_instances(const std::vector<DatablockInstance>& instances);

// One entry of the process-wide list. The name is stored once for the life of the
// process, so the view stays valid.
struct DatablockName {
  std::string_view name;
  bool shown = true;
};
std::vector<DatablockName> datablock_names_snapshot();

// Gives every valid block without a place its place from `start`; answers whether the
// record changed.
bool refresh_datablock_names(ShellSettings& working, const nlohmann::json& section);

// A registry kind or a current data-block instance.
bool is_known_overlay(std::string_view name);
// Like is_known_overlay, but Ask the Engineer counts only while its switch is on.
bool is_available_overlay(const std::filesystem::path& app_dir, std::string_view name);
