#pragma once
// How the shell remembers across runs whether its last run ended cleanly: the run flag,
// the crash marker written by the crash hook (or for a child that stopped by itself),
// the crash report kept at the next start, and the show request of a refused second shell.

#include <cstdint>
#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "app_dir.h"
#include "applog.h"

namespace webview {
class CommandTable;
}

std::filesystem::path crash_marker_path(const std::filesystem::path& app_dir);
std::filesystem::path show_request_path(const std::filesystem::path& app_dir);

inline constexpr size_t kCrashDetailChars = 300;
inline constexpr size_t kCrashReportLines = 300;

// The marker's compact JSON: `at` (Unix seconds), `detail` (the description's first
// 300 characters) and `what` ("panic" or "child").
std::string crash_marker_text(int64_t at, std::string_view what, std::string_view detail);

// Writes crashed.json directly (no temporary file), creating `run`; failures are ignored.
void write_crash_marker(const std::filesystem::path& app_dir, std::string_view what, std::string_view detail);

// "panicked at <where>:" and, when there is a message, a line feed and the message.
std::string panic_description(std::string_view where, std::string_view message);

// Installs the shell's crash hook: an uncaught exception on any thread, or a fatal
// signal, first writes the crash marker with what "panic", then runs whatever handler
// was in force before. Installed once per process; later calls do nothing.
void install_shell_crash_hook(const std::filesystem::path& app_dir);

// A failure the start cannot survive: writes the marker through the hook, prints the
// description on standard error and ends the process with exit code 101.
[[noreturn]] void shell_panic(std::string_view message,
                              std::source_location where = std::source_location::current());

// The logs whose tails a crash report keeps, in report order.
const std::vector<std::string>& crash_report_logs();

// The kept crash report: the marker's text, then the tail of each log of the run that
// can be read as UTF-8 text.
std::string build_crash_report(std::string_view marker_text, const std::filesystem::path& logs_dir);

// The start check: reports an unclean end or a crash of the previous run (keeping the
// report in crash-last.log), then writes this run's flag with `pid`. Never fails.
void check_previous_run(const std::filesystem::path& app_dir, const applog::Log& log, uint32_t pid);

// Deletes a show request left by an earlier run, so only a new one shows the window.
void remove_stale_show_request(const std::filesystem::path& app_dir);

// A refused second shell's request to the running one; failures are ignored.
void write_show_request(const std::filesystem::path& app_dir, uint32_t pid);

// Deletes the kept report; true when it was deleted.
bool crash_dismiss(const std::filesystem::path& app_dir);

// Adds the page command `crash_dismiss` to the shell's table.
void add_crash_commands(webview::CommandTable& table, const std::filesystem::path& app_dir);
