#pragma once
// What Qt WebEngine needs from the process environment, decided in one place and set
// before the application object exists (the engine reads it once, at its start).
//
// - Sandbox: Chromium refuses to run as root with its sandbox on, so as root the
//   sandbox is switched off (QTWEBENGINE_DISABLE_SANDBOX=1). An explicit value wins.
//   Without the sandbox no page from elsewhere is shown (the alert box's): its renderer
//   would run with every right of the user. Tests, which run as root, may allow it with
//   OMBRIK_TEST_UNSANDBOXED_OUTSIDE=1.
// - A process that may show a page from the internet (the alert box's) opens no DevTools
//   server; a test that drives its page allows one with OMBRIK_TEST_OUTSIDE_DEVTOOLS=1.
// - Software rendering: OMBRIK_SOFTWARE_RENDERING=1 forces it, =0 forbids it; unset,
//   it is on when the machine has no GPU render node (a headless server, Xvfb in CI).
//   It adds --disable-gpu, so pages are rastered and composited on the CPU, and puts
//   Qt's own scene graph (which shows the page's frames in the widget) on its software
//   renderer too (QT_QUICK_BACKEND=software, unless that is already set): otherwise
//   every frame also goes through OpenGL emulated on the CPU and is read back, which
//   costs an overlay drawing ten frames a second about a third of its processor time.
// - Processes: see `engine_processes`. One process adds --single-process.
// - Speech: the shell adds --enable-speech-dispatcher, so its pages' speech synthesis
//   has the system's voices (speech-dispatcher); overlays do not.
// - Browser arguments: the engine's Chromium flags are exactly the program's browser
//   arguments (plus the flags above). A QTWEBENGINE_CHROMIUM_FLAGS already in the
//   environment is dropped, not extended: the engine would otherwise take any flag
//   from it unfiltered, past the browser-argument filter.
// - The flags and the sandbox switch reach the engine as the application's arguments
//   (`engine_arguments`), never through the environment: every process started from
//   here inherits the environment (an overlay, the core, the speech service the engine
//   starts, what the desktop opens for a link), and a DevTools port or a sandbox switch
//   there would open in it too. An overlay is told the sandbox switch by the shell.
// - DevTools: the port that the browser arguments open is the program's relay (see
//   devtools_relay.h); the engine's own DevTools server listens behind it on a free
//   loopback port, or, when none can be had, nowhere. A process showing outside content
//   opens none: a DevTools client drives every page of the engine, and a page there
//   could reach the port. A port token that is not a port is dropped, not passed on.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"

namespace webview {

// Who runs the engine, as far as the choice of its processes goes.
struct EngineUser {
  bool overlay = false;          // an overlay process; otherwise the shell
  bool outside_content = false;  // its pages show text or pages from the internet
  bool outside_page = false;     // it may show a whole page from the internet (the alert box)
  bool own_profile = false;      // its page keeps its storage in a persistent profile, its only one
};

enum class EngineProcesses {
  separate,  // the engine's own browser, renderer and helper processes
  single,    // all of the engine inside the calling process
};

// The engine's processes for a user. An overlay showing only our own embedded pages runs
// the engine inside its own process unless OMBRIK_SINGLE_PROCESS=0:
// - Such an overlay is already a process of its own, which the shell restarts alone
//   when it crashes, so the engine's split into a browser, a renderer and helpers buys
//   it nothing and costs memory, start time and CPU on every one of up to 25 overlays.
//   A renderer crash then ends the overlay with a crash code, and the shell restarts it.
// - An engine in one process cannot match a system font by `@font-face { src: local() }`,
//   so the theme names its colour emoji families in the font stack instead.
// - The shell keeps separate processes: a page fault in the control window takes down
//   a renderer, never the supervisor of every overlay.
// - An overlay whose pages show outside content (chat messages, a stream-alert page)
//   keeps separate processes and the engine's sandbox where it runs: text or a page
//   written by strangers is drawn in a sandboxed renderer, away from the process that
//   holds the page bridge, the settings and the user's files.
// - An overlay whose page keeps its storage across runs has a persistent profile of its
//   own. The engine in one process holds only one profile, so such a process never makes
//   the engine's default one (see `run_app`): its persistent profile is its only one.
EngineProcesses engine_processes(const platform::EnvLookup& env, const EngineUser& user);

struct EngineEnvironment {
  bool disable_sandbox = false;
  bool outside_pages = false;  // a page from elsewhere may be shown
  bool software_rendering = false;
  bool software_scene_graph = false;  // set QT_QUICK_BACKEND=software
  EngineProcesses processes = EngineProcesses::separate;
  std::string chromium_flags;
  uint16_t devtools_port = 0;         // the relay's, from the browser arguments; 0 for none
  uint16_t engine_devtools_port = 0;  // the engine's own server's, behind the relay
};

// The DevTools port that the browser arguments open; 0 for none.
uint16_t browser_args_devtools_port(std::string_view browser_args);

// The browser arguments without their DevTools port tokens, joined by single spaces.
std::string without_devtools_port(std::string_view browser_args);

// `engine_devtools_port` is where the engine's DevTools server is to listen when the
// browser arguments open a DevTools port (0: it is left closed).
EngineEnvironment engine_environment(const platform::EnvLookup& env, bool running_as_root, bool has_gpu_render_node,
                                     std::string_view browser_args, const EngineUser& user,
                                     uint16_t engine_devtools_port = 0);

// The application's arguments after the program name that hand the engine its flags:
// `--webEngineArgs`, the flags, and `--no-sandbox` when the sandbox is off.
std::vector<std::string> engine_arguments(const EngineEnvironment& e);

// Reads the process's environment and the machine, sets what Qt itself reads, and takes
// the engine's variables out of the environment (see above).
EngineEnvironment prepare_engine_environment(std::string_view browser_args, const EngineUser& user);

}  // namespace webview
