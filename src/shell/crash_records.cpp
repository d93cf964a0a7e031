/*
 * Records a crash on disk when it happens and turns that record into a report at the next start.
 * An uncaught exception, a fatal signal and a direct panic all lead to the same marker file, and a
 * shared atomic flag lets just the first of them write it. The signal path works from path buffers
 * filled at install time and builds its text by hand; the other two use the ordinary JSON writer.
 * The next start reads the marker, deletes it and joins its text with the log tails into the kept
 * report, which a page command can dismiss.
 */
#include "shell/crash_records.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_files.h"
#include "common/files.h"
#include "common/text.h"
#include "platform/crash_signal.h"
#include "settings/catalogue.h"
#include "webview/commands.h"

namespace fs = std::filesystem;

namespace {

// A log is rotated at its limit, so one never holds much more than the shell's.
constexpr size_t kCrashReportLogMaxBytes = 2 * applog::kShellLogMaxBytes;

// The first `limit` characters; an invalid byte counts as one character.
std::string first_characters(std::string_view text, size_t limit) {
  // Counting code points keeps a multi-byte character whole: with limit 2, "aéb" gives "aé", which
  // is three bytes.
  size_t pos = 0;
  for (size_t n = 0; n < limit && pos < text.size(); ++n) (void)next_code_point(text, pos);
  return std::string(text.substr(0, pos));
}

// Lines split at line feeds; a carriage return before a line feed belongs to the line
// end, and a final line feed does not start another line.
std::vector<std::string_view> text_lines(std::string_view text) {
  // The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b"; a last
  // line without a line feed keeps its carriage return.
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

// ---- the crash hook ------------------------------------------------------------

// Set once by install_shell_crash_hook and never freed: the hook may run while the
// process is being torn down.
struct HookState {
  fs::path app_dir;
  // What std::set_terminate returned; on_terminate calls it once the marker has been dealt with.
  std::terminate_handler previous_terminate = nullptr;
};
// Null until the hook is installed; on_terminate and shell_panic test it and write no marker
// without it.
HookState* g_hook = nullptr;
std::atomic<bool> g_installed{false};
// The process's own fatal end writes one marker: the abort that follows an uncaught
// exception must not replace that exception's description with a bare signal.
std::atomic<bool> g_fatal_marker_written{false};

// What the signal path needs, built before any signal can arrive.
char g_run_dir[platform::kSignalSafePathMax];
char g_marker_file[platform::kSignalSafePathMax];
// True only when both paths fitted their buffers; otherwise on_fatal_signal writes nothing.
bool g_signal_paths_ready = false;

// Only async-signal-safe calls from here on: no allocation, no locks, no stdio.
void append_raw(char* buf, size_t cap, size_t& len, const char* text) {
  while (*text && len + 1 < cap) buf[len++] = *text++;
}

// Digits come out lowest first and are copied backwards: 1700 is stored as 0, 0, 7, 1. A negative
// value becomes 0, as in crash_marker_text, and 24 places are enough for the 20 digits of the
// largest uint64_t.
void append_decimal(char* buf, size_t cap, size_t& len, int64_t value) {
  char digits[24];
  size_t n = 0;
  uint64_t v = value < 0 ? 0 : static_cast<uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0 && len + 1 < cap) buf[len++] = digits[--n];
}

// Builds by hand the same shape that crash_marker_text produces, with the keys in the same sorted
// order. For the name SIGSEGV the detail reads "panicked at fatal signal SIGSEGV:", as
// panic_description would give it without a message. The name goes in without JSON escaping, so it
// must hold no quotes, backslashes or control characters.
void write_marker_signal_safe(const char* signal_name) {
  char buf[256];
  size_t len = 0;
  append_raw(buf, sizeof buf, len, "{\"at\":");
  append_decimal(buf, sizeof buf, len, platform::unix_seconds_signal_safe());
  append_raw(buf, sizeof buf, len, ",\"detail\":\"panicked at fatal signal");
  if (signal_name) {
    append_raw(buf, sizeof buf, len, " ");
    append_raw(buf, sizeof buf, len, signal_name);
  }
  append_raw(buf, sizeof buf, len, ":\",\"what\":\"panic\"}");
  platform::make_dirs_signal_safe(g_run_dir);
  platform::write_file_signal_safe(g_marker_file, buf, len);
}

// The paths are tested first, so the flag is not claimed when no marker could be written from
// here.
void on_fatal_signal(const char* signal_name) {
  if (g_signal_paths_ready && !g_fatal_marker_written.exchange(true)) write_marker_signal_safe(signal_name);
}

// Rethrowing the current exception is the way to reach its message. Without one, std::terminate
// was called directly, and the description is just "panicked at std::terminate:". Building the
// strings can itself throw, hence the outer catch. The final abort covers a missing previous
// handler and one that returns.
void on_terminate() {
  std::string message;
  std::string where = "uncaught exception";
  try {
    if (const std::exception_ptr current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        message = e.what();
      } catch (...) {
        message = "an exception of unknown type";
      }
    } else {
      where = "std::terminate";
    }
    // The exchange claims the marker before writing, so the SIGABRT raised by the abort below
    // finds the flag set and leaves this description in place.
    if (g_hook && !g_fatal_marker_written.exchange(true)) {
      write_crash_marker(g_hook->app_dir, "panic", panic_description(where, message));
    }
  } catch (...) {
    // The previous handler still runs: a failed marker must not change how the process ends.
  }
  if (g_hook && g_hook->previous_terminate) g_hook->previous_terminate();
  std::abort();
}

// The extra byte is the terminating zero: with cap 10, nine characters fit and ten do not. A path
// that is too long is refused, since a shortened one would name a different file.
bool copy_path(char* out, size_t cap, const std::string& text) {
  if (text.size() + 1 > cap) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

fs::path crash_marker_path(const fs::path& app_dir) { return app_dir / "run" / "crashed.json"; }
fs::path show_request_path(const fs::path& app_dir) { return app_dir / "run" / "show.request"; }

std::string crash_marker_text(int64_t unix_seconds, std::string_view what, std::string_view detail) {
  const nlohmann::json marker{{"at", unix_seconds < 0 ? 0 : unix_seconds},
                              {"detail", first_characters(detail, kCrashDetailChars)},
                              {"what", std::string(what)}};
  // The `replace` handler puts U+FFFD in place of invalid UTF-8; the default handler would throw,
  // and an exception message may hold any bytes.
  return marker.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void write_crash_marker(const fs::path& app_dir, std::string_view what, std::string_view detail) {
  const fs::path path = crash_marker_path(app_dir);
  (void)create_private_dirs(path.parent_path());
  (void)write_file_synced(path, crash_marker_text(unix_ms_now() / 1000, what, detail));
}

std::string panic_description(std::string_view where, std::string_view message) {
  std::string out = "panicked at " + std::string(where) + ":";
  if (!message.empty()) out += "\n" + std::string(message);
  return out;
}

void install_shell_crash_hook(const fs::path& app_dir) {
  // The exchange lets one caller through even when two threads arrive together. A second pass
  // would make on_terminate its own previous handler and so call itself without end.
  if (g_installed.exchange(true)) return;
  g_hook = new HookState{app_dir, nullptr};
  std::error_code ec;
  // An absolute path keeps the signal path's marker in the right folder if the working directory
  // changes later; if it cannot be worked out, the path is used as given.
  const fs::path absolute = fs::absolute(app_dir, ec);
  const fs::path base = ec ? app_dir : absolute;
  g_signal_paths_ready = copy_path(g_run_dir, sizeof g_run_dir, (base / "run").string()) &&
                         copy_path(g_marker_file, sizeof g_marker_file, crash_marker_path(base).string());

  // Both hooks go in last, after g_hook and the path buffers they read have been filled.
  platform::install_fatal_signal_hook(on_fatal_signal);
  g_hook->previous_terminate = std::set_terminate(on_terminate);
}

void shell_panic(std::string_view message, std::source_location where) {
  const std::string location = std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" +
                               std::to_string(where.column());
  const std::string description = panic_description(location, message);
  // Without an installed hook there is no folder to write to, and the description goes to standard
  // error alone.
  if (g_hook && !g_fatal_marker_written.exchange(true)) write_crash_marker(g_hook->app_dir, "panic", description);
  std::fprintf(stderr, "%s\n", description.c_str());
  std::fflush(stderr);
  // _Exit runs no static destructors and no atexit handlers, so nothing can fail or hang on the
  // way out; it does not raise SIGABRT either.
  std::_Exit(101);
}

const std::vector<std::string>& crash_report_logs() {
  // Built on the first call and shared afterwards. Each catalogue kind adds one name: a kind "abc"
  // gives "overlay-abc.log".
  static const std::vector<std::string> logs = [] {
    std::vector<std::string> out = {"shell.log", "core.log"};
    for (std::string_view kind : catalogue_list(&ListPlaces::crash_log)) {
      out.push_back("overlay-" + std::string(kind) + ".log");
    }
    return out;
  }();
  return logs;
}

std::string build_crash_report(std::string_view marker_text, const fs::path& logs_dir) {
  std::string report = "===== crash\n" + std::string(marker_text) + "\n";
  for (const std::string& name : crash_report_logs()) {
    const FileRead read = read_app_file(logs_dir / name, kCrashReportLogMaxBytes);
    // A log that cannot be read or is not UTF-8 is left out together with its heading; the report
    // goes on with the next one.
    if (!read.ok() || !is_valid_utf8(read.bytes)) continue;
    // The lines are views into `read.bytes`, so `read` has to live until they have been copied
    // into the report.
    const std::vector<std::string_view> lines = text_lines(read.bytes);
    const size_t first = lines.size() > kCrashReportLines ? lines.size() - kCrashReportLines : 0;
    report += "===== ";
    report += name;
    report += "\n";
    for (size_t i = first; i < lines.size(); ++i) {
      if (i > first) report += "\n";
      report += lines[i];
    }
    report += "\n";
  }
  return report;
}

void check_previous_run(const fs::path& app_dir, const applog::Log& log, uint32_t pid) {
  std::error_code ec;
  // Both files are looked at before anything is written, because this run's own flag replaces the
  // old one at the end. A marker leads to a report whether or not the flag is there.
  const bool flag = fs::exists(running_flag_path(app_dir), ec);
  const bool marker = fs::exists(crash_marker_path(app_dir), ec);
  if (flag && !marker) {
    applog::log_info(log, "previous_run_not_closed",
                     {{"note", "ended from outside (PC shutdown, Task Manager): no crash report offered"}});
  }
  if (marker) {
    const FileRead read = read_app_file(crash_marker_path(app_dir), kSmallFileMaxBytes);
    // An unreadable marker still counts as a crash: the report is then built with an empty marker
    // text.
    const std::string why = read.ok() && is_valid_utf8(read.bytes) ? read.bytes : std::string();
    // Deleted once its text is in `why`, so that the next start does not report the same crash
    // again.
    fs::remove(crash_marker_path(app_dir), ec);
    const fs::path kept = crash_last_log_path(app_dir);
    ec = create_private_dirs(kept.parent_path());
    (void)write_file_synced(kept, build_crash_report(why, app_dir / "logs"));
    applog::log_warn(log, "previous_run_crashed", {{"kept", kept.string()}, {"why", why}});
  }
  ec = create_private_dirs(app_dir / "run");
  (void)write_file_synced(running_flag_path(app_dir), std::to_string(pid));
}

void remove_stale_show_request(const fs::path& app_dir) {
  std::error_code ec;
  // With an error code, remove does not throw, and a file that is not there is no error.
  fs::remove(show_request_path(app_dir), ec);
}

void write_show_request(const fs::path& app_dir, uint32_t pid) {
  (void)create_private_dirs(app_dir / "run");
  (void)write_file_synced(show_request_path(app_dir), std::to_string(pid));
}

bool crash_dismiss(const fs::path& app_dir) {
  std::error_code ec;
  // remove gives false when there was no file, so dismissing the same report twice answers true,
  // then false.
  return fs::remove(crash_last_log_path(app_dir), ec) && !ec;
}

void add_crash_commands(webview::CommandTable& table, const fs::path& app_dir) {
  // The folder is captured by value because the handler runs long after this call has returned.
  table.add({"crash_dismiss", {}, [app_dir](const nlohmann::json&) -> Result<nlohmann::json> {
               return nlohmann::json(crash_dismiss(app_dir));
             }});
}
