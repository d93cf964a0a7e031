/*
 * Turns the browser arguments, the environment and the kind of process running the engine into one
 * EngineEnvironment, then into the application's argument list. engine_environment only computes:
 * it reads variables through the lookup it is given and changes nothing.
 * prepare_engine_environment feeds it the real process and machine, then alters the environment,
 * so the order of reading and unsetting matters there. Flags travel as one space-separated string
 * that engine_arguments splits again, so no single flag may contain white space.
 */
#include "webview/engine_env.h"

#include <cstdlib>
#include <filesystem>

#include "common/text.h"
#include "common/white_space.h"
#include "platform/net.h"
#include "platform/process.h"

namespace webview {

// The variable can only move an overlay away from one process: exactly "0" does so, while "1", an
// empty value or none leaves it single. The shell and overlays with outside content return before
// it is read.
EngineProcesses engine_processes(const platform::EnvLookup& env, const EngineUser& user) {
  if (!user.overlay || user.outside_content) return EngineProcesses::separate;
  const auto single = env("OMBRIK_SINGLE_PROCESS");
  return single && *single == "0" ? EngineProcesses::separate : EngineProcesses::single;
}

namespace {

constexpr std::string_view kDevToolsPortFlag = "--remote-debugging-port=";

bool is_devtools_port_token(std::string_view token) {
  return token.substr(0, kDevToolsPortFlag.size()) == kDevToolsPortFlag;
}

// 0 stands for both "another flag" and "a port that cannot be used", so a caller that must tell
// them apart also asks is_devtools_port_token. The range check comes before the cast, which would
// otherwise turn 70000 into 4464.
uint16_t devtools_port_of(std::string_view token) {
  if (!is_devtools_port_token(token)) return 0;
  uint64_t port = 0;
  if (!parse_u64(token.substr(kDevToolsPortFlag.size()), port) || port > 65535) return 0;
  return static_cast<uint16_t>(port);
}

}  // namespace

// The first usable port wins: a token with port 0 followed by one with 9222 gives 9222.
// engine_environment picks by the same rule, so the two agree.
uint16_t browser_args_devtools_port(std::string_view browser_args) {
  for (std::string_view token : split_white_space(browser_args)) {
    if (const uint16_t port = devtools_port_of(token)) return port;
  }
  return 0;
}

namespace {

// A process that may show a page from the internet opens no DevTools server; a test that
// drives such a page says so with OMBRIK_TEST_OUTSIDE_DEVTOOLS=1.
bool devtools_closed(const platform::EnvLookup& env, const EngineUser& user) {
  // An unset variable compares unequal to "1", so it leaves the server closed.
  return user.outside_page && env("OMBRIK_TEST_OUTSIDE_DEVTOOLS") != "1";
}

}  // namespace

std::string without_devtools_port(std::string_view browser_args) {
  std::string out;
  for (std::string_view token : split_white_space(browser_args)) {
    if (is_devtools_port_token(token)) continue;
    if (!out.empty()) out += ' ';
    out += token;
  }
  return out;
}

EngineEnvironment engine_environment(const platform::EnvLookup& env, bool running_as_root, bool has_gpu_render_node,
                                     std::string_view browser_args, const EngineUser& user,
                                     uint16_t engine_devtools_port) {
  EngineEnvironment out;
  const auto sandbox = env("QTWEBENGINE_DISABLE_SANDBOX");
  // A variable that is set decides even for root: empty or "0" keeps the sandbox, anything else
  // turns it off.
  out.disable_sandbox = sandbox ? (!sandbox->empty() && *sandbox != "0") : running_as_root;
  out.outside_pages = !out.disable_sandbox || env("OMBRIK_TEST_UNSANDBOXED_OUTSIDE") == "1";

  const auto software = env("OMBRIK_SOFTWARE_RENDERING");
  if (software && *software == "1") {
    out.software_rendering = true;
  } else if (software && *software == "0") {
    out.software_rendering = false;
  } else {
    // Any value other than "1" and "0" counts as unset.
    out.software_rendering = !has_gpu_render_node;
  }

  out.software_scene_graph = out.software_rendering && !env("QT_QUICK_BACKEND");
  out.processes = engine_processes(env, user);

  auto add = [&](std::string_view flag) {
    if (!out.chromium_flags.empty()) out.chromium_flags += ' ';
    out.chromium_flags += flag;
  };
  for (std::string_view token : split_white_space(browser_args)) {
    // Only the first usable port token survives, rewritten to the engine's port. With an engine
    // port of 41000, "--remote-debugging-port=9222 --foo --remote-debugging-port=9333" becomes
    // "--remote-debugging-port=41000 --foo", and devtools_port is 9222. When the engine port is 0
    // every such token is dropped and both port fields stay 0.
    const uint16_t port = devtools_port_of(token);
    if (!is_devtools_port_token(token)) {
      add(token);
    } else if (port != 0 && out.devtools_port == 0 && engine_devtools_port != 0 && !devtools_closed(env, user)) {
      out.devtools_port = port;
      out.engine_devtools_port = engine_devtools_port;
      add(std::string(kDevToolsPortFlag) + std::to_string(engine_devtools_port));
    }
  }
  if (out.software_rendering) add("--disable-gpu");
  if (out.processes == EngineProcesses::single) add("--single-process");
  // Read-aloud: without it the engine offers pages no voice on Linux. Only the shell's
  // pages speak; the overlays' engines leave the speech service alone.
  if (!user.overlay) add("--enable-speech-dispatcher");
  return out;
}

namespace {

bool gpu_render_node_present() {
  std::error_code ec;
  // With the error code, a missing /dev/dri gives an empty range instead of an exception, and so
  // the answer false.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

}  // namespace

EngineEnvironment prepare_engine_environment(std::string_view browser_args, const EngineUser& user) {
  const uint16_t engine_devtools_port = browser_args_devtools_port(browser_args) && !devtools_closed(platform::process_env(), user)
                                           ? platform::free_loopback_port().value_or(0)
                                           : 0;
  // The engine opens a DevTools server of its own for this variable, past the browser
  // arguments: never where outside pages are shown.
  if (devtools_closed(platform::process_env(), user)) unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
  EngineEnvironment e = engine_environment(platform::process_env(), platform::running_as_root(),
                                           gpu_render_node_present(), browser_args, user, engine_devtools_port);
  // Unset only now, because engine_environment has just read the sandbox variable; from here on
  // the decision lives in `e.disable_sandbox`.
  unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (e.software_scene_graph) setenv("QT_QUICK_BACKEND", "software", 1);
  return e;
}

std::vector<std::string> engine_arguments(const EngineEnvironment& e) {
  std::vector<std::string> out{"--webEngineArgs"};
  for (std::string_view flag : split_white_space(e.chromium_flags)) out.emplace_back(flag);
  if (e.disable_sandbox) out.emplace_back("--no-sandbox");
  return out;
}

}  // namespace webview
