#include "overlay/overlay_role.h"

#include "app_dir.h"
#include "applog.h"
#include "common/safe_name.h"

int run_overlay_role(const RunOptions& options, const std::string& name) {
  // The name becomes part of the log's file name; refuse one that would leave the folder.
  if (!is_safe_name_part(name)) return 0;
  const applog::Log log = applog::open_overlay_log(resolve_app_dir(options), name);
  (void)log;
  return 0;
}
