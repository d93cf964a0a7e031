#include "shell/run_shell.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "app_dir.h"
#include "app_files.h"
#include "applog.h"
#include "build_info.h"
#include "common/big_stack.h"
#include "common/files.h"
#include "overlay/browser_args.h"
#include "platform/monitors.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "settings/load_at_start.h"
#include "shell/crash_records.h"
#include "shell/shared.h"
#include "shell/shell_commands.h"
#include "shell/shell_setup.h"
#include "shell/single_shell.h"
#include "shell/stale_temps.h"
#include "shell/start_migrations.h"
#include "supervisor/child_table.h"
#include "supervisor/tick_duties.h"
#include "updater/updater.h"
#include "webview/app.h"

namespace fs = std::filesystem;

namespace {

// The health report outlives the start and is never joined; it reads only files and
// logs through a log object of its own.
void start_health_report(const fs::path& app_dir, const nlohmann::json& beta, bool settings_ok) {
  applog::Log log = applog::open_shell_log(app_dir);
  HealthReportEnv env = system_health_report_env();
  try {
    std::thread([app_dir, beta, settings_ok, log = std::move(log), env = std::move(env)] {
      platform::name_current_thread("updater_health");
      updater_health_report(app_dir, beta, settings_ok, log, env);
    }).detach();
  } catch (const std::system_error& e) {
    shell_panic(std::string("failed to spawn the updater health report thread: ") + e.what());
  }
}

}  // namespace

int run_shell(const RunOptions& options) {
  // Read before the variable loses its DevTools port, which stays this process's.
  const std::string browser_args = build_browser_args();
  keep_devtools_port_to_this_process();

  // 1-3: folder, crash hook, log (nothing written yet).
  const fs::path app_dir = resolve_app_dir(options);
  // Everything below it is the user's alone: settings hold addresses with private keys.
  (void)make_folder_private(app_dir);
  install_shell_crash_hook(app_dir);
  applog::Log log = applog::open_shell_log(app_dir);
  log_file_refusals_to(log);

  // 4: own identity.
  const uint32_t pid = platform::current_pid();
  std::optional<platform::ProcessIdentity> identity;
  if (const auto created = platform::process_alive(pid)) identity = platform::ProcessIdentity{*created, pid};

  // One shell per folder is settled before anything below can apply an update, move a
  // damaged settings file aside or save a migration. The lock is held until the process
  // ends; it also covers a shell that could not read its own identity.
  ShellLockTry lock = take_shell_lock(app_dir, pid, identity);
  if (lock.outcome == ShellLockTry::Outcome::busy) {
    refuse_second_shell(app_dir, log, lock.holder, pid);
    std::_Exit(kExitSecondShell);
  }
  if (lock.outcome == ShellLockTry::Outcome::failed) {
    applog::log_warn(log, "shell_lock_unavailable", {{"err", lock.error}});
  }
  // A show request found now is stale; one written from here on comes from a shell that
  // this one refused, and is kept for it.
  remove_stale_show_request(app_dir);
  // Temporary files of a write that a killed process never finished. Only with the lock
  // held: without it another shell may be writing its own.
  if (lock.outcome == ShellLockTry::Outcome::held) remove_stale_temp_files(app_dir, log);

  // 5: an update being applied ends the start here.
  if (update_at_start(app_dir, read_beta_json(), log)) return 0;

  // 6-8: settings, the health report after an update, the status text.
  const SettingsLoad load = load_settings_at_start(app_dir);
  {
    const nlohmann::json beta = read_beta_json();
    std::error_code ec;
    if (inapp_updates_on(beta) && fs::exists(updater_pending_path(app_dir), ec)) {
      start_health_report(app_dir, beta, load.code == 1);
    }
  }
  const std::string status = settings_status_text(load);

  // 9-11.
  applog::log_info(log, "start",
                   {{"version", build_info::version},
                    {"commit", build_info::revision},
                    {"channel", build_info::channel},
                    {"pid", pid},
                    {"created", static_cast<int64_t>(identity ? identity->created : 0)},
                    {"settings_status", status},
                    {"settings_sha12", load.sha12.value_or("none")}});
  if (load.code >= 2) applog::log_warn(log, "settings_attention", {{"status", status}});

  // 12-14: the one-time conversions work on a copy that the rest of the start uses.
  ShellSettings working = load.settings;
  const DatablocksStartOutcome migrated =
      run_start_migrations(app_dir, load.code, working, log, platform::enum_monitor_rects, unix_ms_now() / 1000);

  // 15-16.
  std::vector<ChildRecord> children = build_child_table(working, options, app_dir);
  auto sh = std::make_shared<Shared>(options, identity, app_dir, std::move(log), std::move(working), status);
  sh->children = std::move(children);
  sh->fresh_install.store(load.code == 0);
  set_seen_settings_stamp(sh->tick, migrated.seen_settings_stamp);

  // 17-19.
  const SecondShellCheck second = check_second_shell(*sh);
  if (second.refused) std::_Exit(kExitSecondShell);
  if (second.document) scan_leftovers_at_start(*sh, *second.document);
  register_shell(*sh);

  // 20: the application context is built on a large stack; the event loop runs here,
  // with the setup step once the application exists.
  std::optional<Result<webview::AppContext>> context;
  if (!run_on_big_stack([&] { context = webview::build_app_context(); })) {
    std::fprintf(stderr, "%s\n", kBigStackFailure);
    std::fflush(stderr);
    std::_Exit(kExitAppFailure);
  }
  if (!*context) {
    std::fprintf(stderr, "shell failed to build its application context: %s\n", context->error().c_str());
    std::fflush(stderr);
    std::_Exit(kExitAppFailure);
  }
  webview::AppSpec spec;
  spec.context = std::move(context->value());
  spec.browser_args = browser_args;
  spec.commands = shell_invoke_router(sh);
  spec.log = sh->log;
  spec.setup = [sh] { return shell_setup(sh); };
  const Result<int> ran = webview::run_app(std::move(spec));
  if (!ran) {
    std::fprintf(stderr, "shell failed to run: %s\n", ran.error().c_str());
    std::fflush(stderr);
    std::_Exit(kExitAppFailure);
  }
  // The orderly shutdown has joined the threads but the one it ran on; any end of the
  // event loop joins what is left.
  sh->threads.stop_and_join();
  return *ran;
}
