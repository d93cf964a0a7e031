/*
 * Tells whether an overlay is locked by looking for its flag file, whose path is built only from a
 * name that passes the safe-name check.
 */
#include "overlay/position_lock.h"

#include <system_error>

#include "common/safe_name.h"

namespace fs = std::filesystem;

Result<fs::path> lock_file_path(const fs::path& app_dir, std::string_view name) {
  if (!is_safe_name_part(name)) return make_error("The overlay name cannot be used in a file name.");
  return app_dir / "run" / ("lock-" + std::string(name) + ".flag");
}

bool is_overlay_locked(const fs::path& app_dir, std::string_view name) {
  const Result<fs::path> path = lock_file_path(app_dir, name);
  if (!path) return false;
  std::error_code ec;
  // The error_code form does not throw; a failed lookup counts as unlocked.
  return fs::exists(*path, ec);
}
