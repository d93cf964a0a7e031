#include "supervisor/overlay_names.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include "datablocks/datablocks_section.h"
#include "engineer/engineer_switch.h"
#include "overlay/catalogue.h"
#include "settings/section_store.h"

using nlohmann::json;

namespace {

constexpr size_t kMinDatablockName = 12;  // the prefix and one character
constexpr size_t kMaxDatablockName = 35;  // the prefix and 24 characters

std::string block_name(const json& block) {
  const std::string* id = datablock_id(block);
  return std::string(kDatablockPrefix) + (id ? *id : std::string());
}

// Each distinct instance name is stored once for the life of the process; the set's
// nodes never move, so views of them stay valid.
std::string_view intern(const std::string& name) {
  static std::mutex lock;
  static std::unordered_set<std::string> names;
  std::lock_guard<std::mutex> guard(lock);
  return *names.insert(name).first;
}

struct InstanceList {
  std::mutex lock;
  std::vector<DatablockName> names;
};

InstanceList& instance_list() {
  static InstanceList list;
  return list;
}

}  // namespace

bool is_datablock_name(std::string_view name) {
  if (name.size() < kMinDatablockName || name.size() > kMaxDatablockName) return false;
  if (name.substr(0, kDatablockPrefix.size()) != kDatablockPrefix) return false;
  return std::all_of(name.begin() + kDatablockPrefix.size(), name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

DatablockInstances datablock_instances(const json& section) {
  DatablockInstances out;
  const json* blocks = datablocks_blocks(section);
  if (!blocks) return out;
  for (const json& block : *blocks) {
    std::string name = block_name(block);
    if (!is_datablock_name(name)) continue;
    const bool seen = std::any_of(out.instances.begin(), out.instances.end(),
                                  [&](const DatablockInstance& i) { return i.name == name; });
    if (seen) continue;
    if (out.instances.size() >= kMaxDatablockInstances) {
      ++out.not_loaded;
      continue;
    }
    out.instances.push_back(DatablockInstance{std::move(name), datablock_shown(block)});
  }
  return out;
}

void set_datablock_instances(const std::vector<DatablockInstance>& instances) {
  std::vector<DatablockName> names;
  names.reserve(instances.size());
  for (const DatablockInstance& i : instances) names.push_back(DatablockName{intern(i.name), i.shown});
  InstanceList& list = instance_list();
  std::lock_guard<std::mutex> guard(list.lock);
  list.names = std::move(names);
}

size_t read_datablock_instances(const std::filesystem::path& app_dir) {
  const DatablockInstances found =
      datablock_instances(read_settings_section(settings_dir_of(app_dir), "datablocks"));
  set_datablock_instances(found.instances);
  return found.not_loaded;
}

std::vector<DatablockName> datablock_names_snapshot() {
  InstanceList& list = instance_list();
  std::lock_guard<std::mutex> guard(list.lock);
  return list.names;
}

bool refresh_datablock_names(ShellSettings& working, const json& section) {
  const json* blocks = datablocks_blocks(section);
  if (!blocks) return false;
  bool changed = false;
  for (const json& block : *blocks) {
    const std::string name = block_name(block);
    if (!is_datablock_name(name)) continue;
    if (working.overlay_places.count(name)) continue;  // a placed block keeps its place
    const std::optional<DatablockStart> start = datablock_start(block);
    if (!start) continue;
    // std::round goes half away from zero.
    auto coord = [](double v) {
      return static_cast<int32_t>(std::clamp(std::round(v), double{-kPositionLimit}, double{kPositionLimit}));
    };
    working.overlay_places[name] = OverlayPlace{coord(start->x), coord(start->y)};
    changed = true;
  }
  return changed;
}

bool is_known_overlay(std::string_view name) {
  if (registry_row(name)) return true;
  const std::vector<DatablockName> names = datablock_names_snapshot();
  return std::any_of(names.begin(), names.end(), [&](const DatablockName& n) { return n.name == name; });
}

bool is_available_overlay(const std::filesystem::path& app_dir, std::string_view name) {
  if (const OverlayRegistryRow* row = registry_row(name)) {
    if (!row->needs_engineer_switch || engineer_enabled(app_dir)) return true;
  }
  const std::vector<DatablockName> names = datablock_names_snapshot();
  return std::any_of(names.begin(), names.end(), [&](const DatablockName& n) { return n.name == name; });
}
