#include "shell/run_shell.h"

#include <unistd.h>

#include "app_dir.h"
#include "applog.h"
#include "build_info.h"
#include "settings/load_at_start.h"

namespace {
bool g_fresh_install = false;
}

bool fresh_install() { return g_fresh_install; }

int run_shell(const RunOptions& options) {
  const std::filesystem::path app_dir = resolve_app_dir(options);
  const applog::Log log = applog::open_shell_log(app_dir);

  const SettingsLoad load = load_settings_at_start(app_dir);
  const std::string status = settings_status_text(load);
  applog::log_info(log, "start",
                   {{"version", build_info::version},
                    {"commit", build_info::revision},
                    {"channel", "beta"},
                    {"pid", static_cast<int64_t>(::getpid())},
                    {"created", int64_t{0}},
                    {"settings_status", status},
                    {"settings_sha12", load.sha12.value_or("none")}});
  g_fresh_install = load.code == 0;
  if (load.code >= 2) applog::log_warn(log, "settings_attention", {{"status", status}});
  return 0;
}
