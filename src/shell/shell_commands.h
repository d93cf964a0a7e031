#pragma once
// The shell's command table: every command a page of the shell process may invoke,
// each routed to the subsystem that does its work, and `get_state`, the status
// snapshot the Home page polls.

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/shared.h"
#include "webview/commands.h"

// Binding ids of the six shell keys, in the order `get_state` reports them.
inline constexpr const char* kShellKeyNames[] = {"hide_all",   "move_all",       "iracing_ui",
                                                 "delta_cycle", "telemetry_view", "alerts_mute"};

// Where `get_state` finds what other subsystems keep.
struct ShellStatusSources {
  // The binding state of an id ("off" when none was registered).
  std::function<std::string(int id)> binding_state;
  std::function<bool()> engineer_on;
  std::function<bool()> fresh_install;
};

// The real sources; they read `sh` while the answer is built.
ShellStatusSources system_status_sources(Shared& sh);

// The `get_state` answer as an object (the command answers its compact text).
nlohmann::json shell_status(Shared& sh, const ShellStatusSources& sources);

// Builds the shell's table; every command gets the shell state and its folder.
webview::CommandTable shell_invoke_router(SharedHandle sh);
