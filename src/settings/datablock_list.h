#pragma once
// The data-block instances the `datablocks` section defines, each one an overlay of
// its own: the list the child table, placement and the tick read, with its lock.

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/names.h"

inline constexpr size_t kMaxDatablockInstances = 40;

struct DatablockInstance {
  std::string name;
  bool shown = true;
  bool operator==(const DatablockInstance&) const = default;
};

struct DatablockInstances {
  std::vector<DatablockInstance> instances;  // in block order, at most 40
  size_t not_loaded = 0;                     // valid distinct blocks beyond the cap
};

// A block's overlay name: the prefix and its id, which need not make a valid name.
std::string datablock_instance_name(const nlohmann::json& block);

// The instances a `datablocks` section value defines.
DatablockInstances datablock_instances(const nlohmann::json& section);

// The current instances. `lock` guards both members; it is a leaf (nothing else is
// taken while it is held).
struct DatablockList {
  std::mutex lock;
  std::unordered_set<std::string> interned;  // every name ever listed; nodes never move
  std::vector<DatablockName> names;

  void replace(const std::vector<DatablockInstance>& instances);
  std::vector<DatablockName> snapshot();
};

// The process's one list, owned by this module. Overlay placement reads it through a
// plain function (PlacementSources), without a handle to the shell's state.
DatablockList& datablock_list();

// Reads the section from `<app>/settings`, replaces the list and answers how many
// blocks were left out over the cap.
size_t read_datablock_instances(const std::filesystem::path& app_dir);

// Replaces the list with already computed instances.
void set_datablock_instances(const std::vector<DatablockInstance>& instances);

std::vector<DatablockName> datablock_names_snapshot();
