#include "webview/app.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include "webview/ask_count.h"
#include "webview/asset_scheme.h"
#include "webview/bridge.h"
#include "webview/devtools_relay.h"
#include "webview/engine_env.h"
#include "webview/gui_thread.h"
#include "webview/window.h"

namespace webview {

namespace {
const AppSpec* g_app = nullptr;
std::atomic<bool> g_outside_pages{false};
std::atomic<bool> g_sandbox_off{false};
}  // namespace

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void log_asks(const applog::Log& log, AskCount& count) {
  for (const AskCount::PageAsks& line : count.take(steady_ms())) {
    applog::log_info(log, "page_asks",
                     {{"page", line.page}, {"asks", line.asks}, {"ms", line.ms}, {"commands", line.commands}});
  }
}

bool outside_pages_allowed() { return g_outside_pages.load(); }

bool engine_sandbox_off() { return g_sandbox_off.load(); }

const AppSpec* detail::running_app() { return g_app; }

Result<AppContext> build_app_context() {
  AppContext context;
  context.bridge_script = bridge_script();
  if (context.bridge_script.empty()) return make_error("the page bridge script is missing");
  return context;
}

Result<int> run_app(AppSpec spec) {
  // The window operations are X11's: under a Wayland session the windows go through
  // XWayland.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  const EngineEnvironment engine = prepare_engine_environment(spec.browser_args, spec.engine_user);
  g_outside_pages.store(engine.outside_pages);
  g_sandbox_off.store(engine.disable_sandbox);
  register_asset_scheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

  // Qt reads options of its own from argv; ours are not for it. The engine's flags go
  // there, after its marker, which Qt leaves alone. They must outlive the application.
  static std::vector<std::string> args;
  static std::vector<char*> argv;
  static int argc = 0;
  args = {"ombrik"};
  for (std::string& a : engine_arguments(engine)) args.push_back(std::move(a));
  argv.clear();
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  argc = static_cast<int>(args.size());
  auto app = std::make_unique<QApplication>(argc, argv.data());
  // Windows are hidden and shown by the process, never closed by the user; the
  // application ends only when asked to.
  QApplication::setQuitOnLastWindowClosed(false);
  std::unique_ptr<DevToolsRelay> devtools;
  if (engine.devtools_port != 0) {
    std::string error;
    devtools = DevToolsRelay::start(engine.devtools_port, engine.engine_devtools_port, error);
    if (!devtools) std::fprintf(stderr, "%s\n", error.c_str());
  }
  // A process whose pages keep their storage makes no default profile: the engine in one
  // process holds one profile only, and its persistent one serves the pages itself.
  if (!spec.engine_user.own_profile) install_asset_scheme_handler();
  g_app = &spec;
  // Counting the pages' asks, only when asked for: off, nothing of it exists.
  std::unique_ptr<AskCount> asks;
  const std::optional<int> ask_secs = spec.log ? ask_count_interval(std::getenv("OMBRIK_ASK_COUNT")) : std::nullopt;
  if (ask_secs) {
    asks = std::make_unique<AskCount>(steady_ms());
    detail::set_ask_count(asks.get());
    auto* timer = new QTimer(app.get());
    QObject::connect(timer, &QTimer::timeout, [&spec, &asks] { log_asks(*spec.log, *asks); });
    timer->start(*ask_secs * 1000);
  }

  Status setup = spec.setup ? spec.setup() : ok_status();
  int code = 0;
  if (setup) code = QApplication::exec();
  if (asks) {
    log_asks(*spec.log, *asks);
    detail::set_ask_count(nullptr);
  }
  mark_gui_closed();
  close_all_windows();
  g_app = nullptr;
  devtools.reset();
  app.reset();
  if (!setup) return Error{setup.error()};
  return code;
}

void request_app_exit(int code) {
  post_to_gui([code] { QCoreApplication::exit(code); });
}

}  // namespace webview
