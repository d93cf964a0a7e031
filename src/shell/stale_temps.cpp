#include "shell/stale_temps.h"

#include "common/files.h"
#include "panel/panel_layout.h"
#include "platform/process.h"
#include "settings/section_store.h"
#include "shell/settings_pages.h"
#include "stream/stream_migrate.h"
#include "supervisor/owned.h"

namespace fs = std::filesystem;

namespace {

// The shell's own files that are written through a temporary beside them.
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
    const std::string own = file.filename().string();
    std::error_code ec;
    fs::directory_iterator it(file.parent_path(), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const std::optional<TempName> temp = parse_temp_name(name);
      // The name of earlier builds, or a unique one of a writer that is gone: a live
      // writer's temporary is about to be renamed, not left behind.
      const bool stale = name == own + ".tmp" ||
                         (temp && temp->target == own && !platform::process_alive(temp->pid).has_value());
      std::error_code kind;
      if (!stale || !fs::is_regular_file(it->symlink_status(kind)) || kind) continue;
      std::error_code gone;
      if (fs::remove(it->path(), gone)) applog::log_info(log, "stale_temp_removed", {{"file", it->path().string()}});
    }
  }
}
