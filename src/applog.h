#pragma once
// The JSON-lines application log: one object per line, size rotation with
// numbered backups, and redaction of fields whose names look secret.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace applog {

enum class Level { info, warn, error };

struct Field {
  // Every kind of value a log line carries: text, a signed integer or a boolean.
  using Value = std::variant<std::string, int64_t, bool>;

  Field(std::string_view n, std::string_view v) : name(n), value(std::string(v)) {}
  Field(std::string_view n, const char* v) : name(n), value(std::string(v)) {}
  Field(std::string_view n, const std::string& v) : name(n), value(v) {}
  Field(std::string_view n, bool v) : name(n), value(v) {}
  template <class I,
            class = std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>>
  Field(std::string_view n, I v) : name(n), value(static_cast<int64_t>(v)) {}

  std::string name;
  Value value;
};

using Fields = std::vector<Field>;

class Log {
 public:
  Log(std::filesystem::path path, uint64_t max_bytes, uint32_t backups);

  const std::filesystem::path& path() const { return path_; }
  uint64_t max_bytes() const { return max_bytes_; }
  uint32_t backups() const { return backups_; }

  // Held for the whole of one line. Every Log of the same file in this process
  // shares one lock, so two writers never rotate the same file twice.
  std::mutex& lock() const { return *lock_; }

 private:
  std::filesystem::path path_;
  uint64_t max_bytes_;
  uint32_t backups_;
  std::shared_ptr<std::mutex> lock_;
};

// `<name>.log` in `folder`. Touches nothing on disk.
Log open_log(const std::filesystem::path& folder, std::string_view name, uint64_t max_bytes,
             uint32_t backups);

// Appends one line. Never fails and never reports: a file error loses the line.
void log_event(const Log& log, Level level, std::string_view event, const Fields& fields = {});
void log_info(const Log& log, std::string_view event, const Fields& fields = {});
void log_warn(const Log& log, std::string_view event, const Fields& fields = {});
void log_error(const Log& log, std::string_view event, const Fields& fields = {});
void log_overlay_crash(const Log& log, const Fields& fields = {});

std::filesystem::path rotated_log_path(const Log& log, uint32_t n);

std::string json_escape_for_log(std::string_view text);

// The whole line, line feed included, as log_event writes it at time `ts`.
std::string build_log_line(int64_t ts, Level level, std::string_view event, const Fields& fields);

bool is_secret_field_name(std::string_view name);

// Text a page sent, as it may appear in a log line or in an error text that repeats
// it: control characters removed, cut after `max_chars` characters. A page's text is
// never logged uncut, so no page can fill the log or rotate other lines out of it.
inline constexpr size_t kPageTextMaxChars = 300;
std::string cut_page_text(std::string_view text, size_t max_chars = kPageTextMaxChars);
// Logs `ui_note` {note}, cut as above.
void ui_note(const Log& log, std::string_view msg);

// The shell's log and an overlay process's log, with their fixed limits.
inline constexpr uint64_t kShellLogMaxBytes = 2000000;
inline constexpr uint32_t kShellLogBackups = 5;
inline constexpr uint64_t kOverlayLogMaxBytes = 1000000;
inline constexpr uint32_t kOverlayLogBackups = 3;

Log open_shell_log(const std::filesystem::path& app_dir);
Log open_overlay_log(const std::filesystem::path& app_dir, std::string_view overlay_name);

}  // namespace applog
