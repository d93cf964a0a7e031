/*
 * Connects the updater's job code to the running shell by filling host structures with the shell's
 * folder, log, state and callbacks. Callbacks that may run later hold a weak handle and check it,
 * so a host does not keep the shell alive. The start step uses such a host for the logo thread and
 * gives the voices thread the shell handle itself.
 */
#include "shell/pack_threads.h"

#include "app_dir.h"
#include "build_info.h"
#include "shell/quit.h"
#include "updater/pack_loops.h"
#include "webview/commands.h"

namespace {

void log_start_failure(const Shared& sh, const Status& started) {
  if (!started) applog::log_error(sh.log, "pack_thread_failed", {{"err", started.error()}});
}

}  // namespace

ToolJobHost tool_job_host(const SharedHandle& sh) {
  ToolJobHost host;
  host.app_dir = sh->app_dir;
  // The log and the updater state are passed as plain addresses into Shared, so the host must not
  // use them once that object is gone.
  host.log = &sh->log;
  host.state = &sh->updater;
  host.place = current_tool_place();
  host.shell_pid = platform::current_pid();
  host.env = platform::process_env();
  host.publisher_key = build_info::update_public_key;
  host.read_beta = [] { return read_beta_json(); };
  std::weak_ptr<Shared> weak = sh;
  host.start_thread = [weak](std::string name, std::function<void(std::stop_token)> body) -> Status {
    const auto s = weak.lock();
    // A job asked for after the shell state has gone gets an error status instead of a thread.
    if (!s) return make_error("the shell is gone");
    return s->threads.start(std::move(name), std::move(body));
  };
  return host;
}

RunUpdateHooks system_run_update_hooks(const SharedHandle& sh) {
  RunUpdateHooks hooks;
  hooks.start_installer = [](int program, const std::filesystem::path& shown_as) {
    return platform::start_detached(program, shown_as);
  };
  std::weak_ptr<Shared> weak = sh;
  // An update's close starts once the page that asked has its answer: the shutdown ends
  // the windows, and a page cut off would never learn that its call went through.
  hooks.begin_shutdown = [weak](std::string_view reason) {
    // The reason is copied into a string because the view may no longer be valid when the callback
    // runs. If the shell has gone by then, nothing happens.
    webview::after_answer([weak, why = std::string(reason)] {
      if (auto s = weak.lock()) begin_shutdown(s, why);
    });
  };
  return hooks;
}

UpdaterHost updater_host(const SharedHandle& sh) {
  UpdaterHost host;
  host.app_dir = sh->app_dir;
  host.log = &sh->log;
  host.place = current_tool_place();
  host.read_beta = [] { return read_beta_json(); };
  host.begin_shutdown = system_run_update_hooks(sh).begin_shutdown;
  return host;
}

void start_pack_threads(const SharedHandle& sh, int64_t since) {
  const ToolJobHost host = tool_job_host(sh);
  // The two starts are independent: if this one fails, the failure is logged and the voices thread
  // is still tried.
  log_start_failure(*sh, sh->threads.start("logo_pack", [host](std::stop_token stop) {
    logo_pack_thread(stop, host, system_pack_sleep());
  }));
  // Capturing `sh` keeps the folder and the log alive while the loop uses them.
  log_start_failure(*sh, sh->threads.start("voices_auto", [sh, since](std::stop_token stop) {
    voices_auto_loop(stop, sh->app_dir, since, sh->log, current_tool_place(), system_pack_sleep());
  }));
}
