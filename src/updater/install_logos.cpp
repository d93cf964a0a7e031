#include "updater/install_logos.h"

#include "app_dir.h"
#include "applog.h"

void run_install_logos(const RunOptions& options) {
  // The pack download itself goes through the core's tool entry; until that
  // exists here the role only prepares its log, so the installer's call ends cleanly.
  const applog::Log log = applog::open_shell_log(resolve_app_dir(options));
  (void)log;
}
