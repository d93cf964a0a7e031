#pragma once
// The shell's one way to end: `shutdown_all` runs once, asks every child to quit, waits
// a bounded time, ends what is left, logs what it found and ends the application. A
// watchdog thread ends the process 8 seconds after it started, whatever blocks.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "applog.h"
#include "supervisor/supervisor_state.h"
#include "supervisor/owned_list.h"

namespace webview {
class CommandTable;
}

inline constexpr std::chrono::milliseconds kWatchdogDelay{8000};
inline constexpr std::chrono::milliseconds kQuitWait{3000};
inline constexpr std::chrono::milliseconds kFinalWait{2000};
inline constexpr std::chrono::milliseconds kShutdownPoll{100};
inline constexpr int64_t kUpdaterCloseLimitSecs = 5;

// What the shutdown does outside the shell state; tests replace the exits and the
// updater call.
struct ShutdownHooks {
  std::function<void(int code)> request_exit;  // asks the application's event loop to end
  std::function<nlohmann::json()> read_beta;   // the install configuration beside the executable
  // The updater's `on-close` answer, bounded by its time limit.
  std::function<nlohmann::json(const std::filesystem::path& app_dir, const nlohmann::json& beta)> updater_on_close;
  std::chrono::milliseconds watchdog_delay = kWatchdogDelay;
  std::function<void(int code)> end_process;  // the watchdog's immediate end
};

// Runs once per shell; a call while the shutdown runs returns at once. It arms the
// watchdog, then stops and joins the shell's threads before it ends the children.
void shutdown_all(SupervisorShared& sh, std::string_view reason, const ShutdownHooks& hooks);

// The tray icon's removal, stored by the tray once it exists. The shutdown takes it
// out and clears the slot in one step, so the icon is removed at most once.
void set_tray_icon_slot(ShutdownState& st, std::function<void()> remove_icon);
std::function<void()> take_tray_icon_slot(ShutdownState& st);

// The watchdog's body: after `delay`, unless stopped first, logs `force_exit`, ends the
// live overlay entries and ends the process.
void shutdown_watchdog(std::stop_token stop, std::vector<OwnedEntry> entries, applog::Log log,
                       std::chrono::milliseconds delay, std::function<void(int)> end_process);
// Stops a watchdog that has not fired (the shell state's end does the same).
void stop_shutdown_watchdog(ShutdownState& st);

// The test hook behind `crash_overlay`: writes the `crash` line to the named child.
bool crash_overlay(SupervisorShared& sh, std::string_view name);

// Adds `quit_all` and `crash_overlay` to the shell's table.
void add_shutdown_commands(webview::CommandTable& table, SupervisorHandle sh, ShutdownHooks hooks);

// The `--auto` timer's body: after that many whole seconds, unless stopped first, shuts
// the shell down with the reason `auto`.
void auto_shutdown_timer(std::stop_token stop, SupervisorHandle sh, int64_t secs, ShutdownHooks hooks);
