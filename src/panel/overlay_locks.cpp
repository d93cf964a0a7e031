/*
 * Goes over the registry kinds and the current data blocks, asking for each whether the list holds
 * its name, so a listed name that is neither is never looked at.
 */
#include "panel/overlay_locks.h"

#include <algorithm>
#include <system_error>

#include "common/files.h"
#include "settings/catalogue.h"
#include "supervisor/overlay_names.h"

namespace fs = std::filesystem;

namespace {

void match_lock(const fs::path& app_dir, std::string_view name, bool want) {
  const Result<fs::path> path = lock_file_path(app_dir, name);
  if (!path) return;
  std::error_code ec;
  const bool exists = fs::exists(*path, ec);
  // Whether the file exists is unknown here, so it is neither created nor removed.
  if (ec) return;
  // A lock that already matches is left untouched.
  if (want && !exists) {
    ec = create_private_dirs(path->parent_path());
    (void)write_file_synced(*path, "locked");
  } else if (!want && exists) {
    fs::remove(*path, ec);
  }
}

}  // namespace

void apply_overlay_locks(const fs::path& app_dir, const std::vector<std::string>& locked) {
  auto listed = [&](std::string_view name) { return std::find(locked.begin(), locked.end(), name) != locked.end(); };
  for (const OverlayRegistryRow& row : overlay_registry()) match_lock(app_dir, row.name, listed(row.name));
  for (const DatablockName& block : datablock_names_snapshot()) match_lock(app_dir, block.name, listed(block.name));
}
