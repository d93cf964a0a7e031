/*
 * Supplies the real actions for the shell's shutdown and starts it on a thread of its own, so the
 * caller does not wait for it.
 */
#include "shell/quit.h"

#include <cstdlib>
#include <string>

#include "app_dir.h"
#include "updater/updater_helper.h"
#include "webview/app.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

ShutdownHooks system_shutdown_hooks() {
  ShutdownHooks h;
  h.request_exit = [](int code) { webview::request_app_exit(code); };
  h.read_beta = [] { return read_beta_json(); };
  h.updater_on_close = [](const fs::path& app_dir, const json& beta) {
    return run_updater_helper(app_dir, beta, "on-close", "{}", kUpdaterCloseLimitSecs);
  };
  h.watchdog_delay = kWatchdogDelay;
  // _Exit skips static destructors and atexit handlers, so a part that hangs cannot hold up the
  // end.
  h.end_process = [](int code) { std::_Exit(code); };
  return h;
}

void shutdown_all(Shared& sh, std::string_view reason) { shutdown_all(sh, reason, system_shutdown_hooks()); }

void begin_shutdown(SharedHandle sh, std::string_view reason, std::function<void(Shared&)> shutdown) {
  if (!sh) return;
  // The thread can outlive the caller's view, so the reason is copied first.
  const std::string why(reason);
  if (!shutdown) shutdown = [why](Shared& s) { shutdown_all(s, why, system_shutdown_hooks()); };
  // "tray_quit" gives "ombrik-trayquit"; any other reason is appended unchanged, so "update" gives
  // "ombrik-update".
  const std::string name = why == "tray_quit" ? "ombrik-trayquit" : "ombrik-" + why;
  // Refused only once the shutdown has taken the threads down, that is once it runs.
  (void)sh->threads.start(name, [sh, shutdown](std::stop_token) { shutdown(*sh); });
}
