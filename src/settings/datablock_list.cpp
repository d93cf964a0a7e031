/*
 * Turns the `datablocks` section into overlay instances and holds the process-wide list of them.
 * Parsing walks the blocks in order and keeps valid, unrepeated names up to the cap, and the
 * result then replaces the shared list under its lock. Readers get a copy of that list, so they
 * work on it without the lock.
 */
#include "settings/datablock_list.h"

#include <algorithm>

#include "settings/datablocks_section.h"
#include "settings/names.h"
#include "settings/section_store.h"

using nlohmann::json;

std::string datablock_instance_name(const json& block) {
  const std::string* id = datablock_id(block);
  // Without an id this is the bare prefix, which is_datablock_name refuses because nothing follows
  // it.
  return std::string(kDatablockPrefix) + (id ? *id : std::string());
}

DatablockInstances datablock_instances(const json& section) {
  DatablockInstances out;
  const json* blocks = datablocks_blocks(section);
  if (!blocks) return out;
  for (const json& block : *blocks) {
    std::string name = datablock_instance_name(block);
    if (!is_datablock_name(name)) continue;
    const bool seen = std::any_of(out.instances.begin(), out.instances.end(),
                                  [&](const DatablockInstance& i) { return i.name == name; });
    // A repeat of a listed name is dropped before the cap is tested, so it does not add to
    // `not_loaded`.
    if (seen) continue;
    if (out.instances.size() >= kMaxDatablockInstances) {
      ++out.not_loaded;
      continue;
    }
    out.instances.push_back(DatablockInstance{std::move(name), datablock_shown(block)});
  }
  return out;
}

void DatablockList::replace(const std::vector<DatablockInstance>& instances) {
  std::lock_guard<std::mutex> guard(lock);
  std::vector<DatablockName> fresh;
  fresh.reserve(instances.size());
  for (const DatablockInstance& i : instances) {
    // The view points into `interned`, not into the caller's string. Nothing is erased from that
    // set, so snapshots taken before a replace stay valid.
    fresh.push_back(DatablockName{*interned.insert(i.name).first, i.shown});
  }
  names = std::move(fresh);
}

std::vector<DatablockName> DatablockList::snapshot() {
  std::lock_guard<std::mutex> guard(lock);
  return names;
}

DatablockList& datablock_list() {
  static DatablockList list;
  return list;
}

size_t read_datablock_instances(const std::filesystem::path& app_dir) {
  const DatablockInstances found =
      datablock_instances(read_settings_section(settings_dir_of(app_dir), "datablocks"));
  set_datablock_instances(found.instances);
  return found.not_loaded;
}

void set_datablock_instances(const std::vector<DatablockInstance>& instances) {
  datablock_list().replace(instances);
}

std::vector<DatablockName> datablock_names_snapshot() { return datablock_list().snapshot(); }
