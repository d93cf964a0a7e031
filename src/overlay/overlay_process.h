#pragma once
// The overlay process's setup hook and the ways the process ends on its own.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "applog.h"
#include "common/result.h"
#include "run_options.h"
#include "webview/engine_env.h"

inline constexpr int kExitOverlayCrash = 3;

// The web engine's user for an overlay process of that name, from its catalogue row
// (an unknown name opens the test overlay).
webview::EngineUser overlay_engine_user(std::string_view name);

// Starts the control-line reader, the parent watchdog and the crash test hook, then
// builds and shows the window, logs "overlay_ready" and raises the Blind Spot 0.8 s
// later. An error of the window build is returned; the threads already started keep
// running.
Status overlay_setup(const RunOptions& options, const std::string& name, const std::filesystem::path& root,
                     const applog::Log& log);

// Waits until the process with that id and creation time is gone (polled every 2 s;
// an id now used by another process counts as gone).
void wait_parent_gone(uint32_t pid, uint64_t created);

// Thread bodies.
void parent_watchdog(uint32_t pid, uint64_t created, applog::Log log);
void crash_after_thread(int64_t seconds, applog::Log log);
void delayed_exit();

// Starts `delayed_exit` on a thread of its own (once per process).
void start_delayed_exit();

// Ends the process at once with the code: no destructor runs, so no thread still
// working can trip over one.
[[noreturn]] void exit_process_now(int code);
