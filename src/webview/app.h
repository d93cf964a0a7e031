#pragma once
// The webview application of a window role: the engine's environment, the asset
// scheme, the application object, the role's setup hook and the event loop, which
// runs on the calling thread.

#include <functional>
#include <optional>
#include <string>

#include "applog.h"
#include "common/result.h"
#include "webview/commands.h"
#include "webview/engine_env.h"

namespace webview {

// What the windows of the application share, prepared before the application exists
// (a window role builds it on its large-stack thread).
struct AppContext {
  std::string bridge_script;  // installs window.OmbrikBridge in every page
};

Result<AppContext> build_app_context();

struct AppSpec {
  AppContext context;
  std::string browser_args;  // the engine takes them once, for every window
  EngineUser engine_user;    // decides the engine's processes; the shell's by default
  CommandTable commands;     // what the pages of this process may invoke
  std::function<Status()> setup;  // runs once the application exists, before the loop
  // Where the pages' asks are logged when OMBRIK_ASK_COUNT is set (see ask_count.h).
  std::optional<applog::Log> log;
};

// Runs the application; answers the exit code the loop ended with, or the setup
// hook's error (the loop then never runs).
Result<int> run_app(AppSpec spec);

// Whether this process's engine may show a page from elsewhere: only with its sandbox
// (see engine_env.h). False until the application runs; from any thread.
bool outside_pages_allowed();

// Whether this process's engine runs without its sandbox (as root it must); what an
// overlay started from here is told. False until the application runs; from any thread.
bool engine_sandbox_off();

// Asks the event loop to end with that code; from any thread. The loop takes it as
// soon as it runs, also when asked before it started.
void request_app_exit(int code);

namespace detail {
// The running application's spec; only on the event loop's thread; null when none.
const AppSpec* running_app();
}  // namespace detail

}  // namespace webview
