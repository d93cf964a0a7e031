/*
 * Runs an overlay process from its name to its exit. The name is checked and put in its slot, then
 * the log is opened, and after that the command table, setup hook and web context are collected in
 * one AppSpec for run_app. Failures and the normal end both leave through exit_process_now, so
 * control does not come back to the caller.
 */
#include "overlay/overlay_role.h"

#include <cstdio>
#include <optional>

#include "app_dir.h"
#include "app_files.h"
#include "applog.h"
#include "build_info.h"
#include "common/big_stack.h"
#include "common/safe_name.h"
#include "logos/logos.h"
#include "overlay/browser_args.h"
#include "overlay/overlay_commands.h"
#include "overlay/overlay_process.h"
#include "overlay/overlay_slots.h"
#include "platform/process.h"
#include "webview/app.h"

namespace {

[[noreturn]] void fail_to_run(const std::string& why) {
  std::fprintf(stderr, "overlay failed to run: %s\n", why.c_str());
  // std::_Exit need not flush C streams, so the message is pushed out first.
  std::fflush(stderr);
  exit_process_now(kExitAppFailure);
}

}  // namespace

int run_overlay_role(const RunOptions& options, const std::string& name) {
  // The name becomes part of file names (the log, the position file); one that would
  // leave its folder is refused before any path is built.
  if (!is_safe_name_part(name)) fail_to_run("the overlay name \"" + name + "\" cannot name a file");
  // The command handlers find their window through this slot, so it is filled before the app runs.
  set_overlay_name_slot(name);
  const std::filesystem::path root = resolve_app_dir(options);
  const applog::Log log = applog::open_overlay_log(root, name);
  applog::log_info(log, "overlay_start",
                   {{"name", name}, {"pid", platform::current_pid()}, {"instance", options.instance},
                    {"version", build_info::version}});
  set_overlay_log_slot(log);
  log_file_refusals_to(log);
  const std::filesystem::path logos = logos_dir(root);
  // The list is read here just for the log line below.
  const LogoList found = list_logos(logos);
  applog::log_info(log, "logo_pack", {{"dir", logos.string()}, {"exists", found.listed}, {"count", found.keys.size()}});

  webview::AppSpec spec;
  spec.browser_args = build_browser_args();
  spec.engine_user = overlay_engine_user(name);
  spec.commands = overlay_invoke_router(log, root);
  spec.log = log;
  // The hook runs later, inside run_app, so it holds copies of what it needs.
  spec.setup = [options, name, root, log] { return overlay_setup(options, name, root, log); };

  std::optional<Result<webview::AppContext>> context;
  // When this returns false the context may still be empty, so it must not be dereferenced; that
  // case ends the process here, and the check below sees a filled one.
  if (!run_on_big_stack([&] { context = webview::build_app_context(); })) {
    std::fprintf(stderr, "%s\n", kBigStackFailure);
    std::fflush(stderr);
    exit_process_now(kExitAppFailure);
  }
  if (!*context) fail_to_run(context->error());
  spec.context = std::move(context->value());

  const Result<int> ran = webview::run_app(std::move(spec));
  if (!ran) fail_to_run(ran.error());
  exit_process_now(*ran);
}
