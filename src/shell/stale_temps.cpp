#include "shell/stale_temps.h"

#include "panel/panel_layout.h"
#include "settings/section_store.h"
#include "shell/settings_pages.h"
#include "stream/stream_migrate.h"
#include "supervisor/owned.h"

namespace fs = std::filesystem;

namespace {

// The shell's own files that are written through `<name>.tmp` beside them.
std::vector<fs::path> shell_temp_written_files(const fs::path& app_dir) {
  return {owned_json_path(app_dir), panel_layout_path(app_dir), settings_window_sizes_file(app_dir),
          settings_dir_of(app_dir) / kStreamFullviewBackupName};
}

}  // namespace

void remove_stale_temp_files(const fs::path& app_dir, const applog::Log& log) {
  const fs::path settings_dir = settings_dir_of(app_dir);
  for (const std::string& name : remove_stale_settings_temps(settings_dir)) {
    applog::log_info(log, "stale_temp_removed", {{"file", (settings_dir / name).string()}});
  }
  for (const fs::path& file : shell_temp_written_files(app_dir)) {
    fs::path tmp = file;
    tmp += ".tmp";
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(tmp, ec)) || ec) continue;
    if (fs::remove(tmp, ec)) applog::log_info(log, "stale_temp_removed", {{"file", tmp.string()}});
  }
}
