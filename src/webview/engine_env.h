#pragma once
// What Qt WebEngine needs from the process environment, decided in one place and set
// before the application object exists (the engine reads it once, at its start).
//
// - Sandbox: Chromium refuses to run as root with its sandbox on, so as root the
//   sandbox is switched off (QTWEBENGINE_DISABLE_SANDBOX=1). An explicit value wins.
// - Software rendering: OMBRIK_SOFTWARE_RENDERING=1 forces it, =0 forbids it; unset,
//   it is on when the machine has no GPU render node (a headless server, Xvfb in CI).
//   It adds --disable-gpu, so pages are rastered and composited on the CPU.
// - Browser arguments: the engine's Chromium flags are exactly the program's browser
//   arguments (plus --disable-gpu when rendering in software). A QTWEBENGINE_CHROMIUM_FLAGS
//   already in the environment is replaced, not extended: the engine would otherwise
//   take any flag from it unfiltered, past the browser-argument filter.

#include <string>
#include <string_view>

#include "platform/paths.h"

namespace webview {

struct EngineEnvironment {
  bool disable_sandbox = false;
  bool software_rendering = false;
  std::string chromium_flags;
};

EngineEnvironment engine_environment(const platform::EnvLookup& env, bool running_as_root, bool has_gpu_render_node,
                                     std::string_view browser_args);

// Reads the process's environment and the machine, and sets the variables.
EngineEnvironment prepare_engine_environment(std::string_view browser_args);

}  // namespace webview
