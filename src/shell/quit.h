#pragma once
// The shell's real shutdown effects, and the one way its windows start the shutdown.

#include <functional>
#include <string_view>

#include "shell/shared.h"
#include "supervisor/shutdown.h"

// Ends the event loop, reads beta.json, asks the updater helper, ends the process.
ShutdownHooks system_shutdown_hooks();

// The orderly shutdown with the real effects.
void shutdown_all(Shared& sh, std::string_view reason);

// How the tray's Quit and the control window's close request end the shell: the
// orderly shutdown with `reason`, on a thread of the shell's set, so the caller (the
// event loop) returns at once. `shutdown` stands in for `shutdown_all` in tests.
void begin_shutdown(SharedHandle sh, std::string_view reason, std::function<void(Shared&)> shutdown = {});
