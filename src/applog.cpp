/*
 * Writes log events as one JSON object per line into a file that is rotated when it reaches its
 * size limit. The level functions all end in log_event, which builds the line first and then,
 * under the path's mutex, checks the size, rotates if needed and appends. Log objects for the same
 * path share that mutex through a registry, which reaches no further than this process. Values of
 * fields with secret-looking names are replaced before the line is put together.
 */
#include "applog.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/files.h"
#include "common/text.h"
#include "platform/files.h"
#include "secret_members_data.h"

namespace applog {

namespace {

std::shared_ptr<std::mutex> lock_for_path(const std::filesystem::path& path) {
  static std::mutex registry_lock;
  static std::map<std::string, std::weak_ptr<std::mutex>> registry;
  std::error_code ec;
  // Different spellings of a path must meet at one mutex, so "logs/../logs/shell.log" and
  // "logs/shell.log" get the same key.
  std::string key = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (ec) key = path.string();
  std::lock_guard guard(registry_lock);
  // A new key starts with an empty weak pointer, so a first use and an expired mutex take the same
  // way below. The registry doesn't keep a mutex alive; the Log objects do.
  auto& slot = registry[key];
  if (auto existing = slot.lock()) return existing;
  auto made = std::make_shared<std::mutex>();
  slot = made;
  return made;
}

const char* level_word(Level level) {
  switch (level) {
    case Level::warn:
      return "warn";
    case Level::error:
      return "error";
    case Level::info:
      break;
  }
  return "info";
}

std::string stem_of(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  // "shell.log" gives "shell", while a bare ".log" is left empty and becomes "log".
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".log") == 0) name.resize(name.size() - 4);
  return name.empty() ? std::string("log") : name;
}

void append_bytes(const std::filesystem::path& path, std::string_view line) {
  (void)platform::write_file(path, line, platform::WriteMode::append);
}

// The caller must hold the log's lock. Errors are ignored, so a backup that doesn't exist yet
// doesn't stop the others from moving.
void rotate(const Log& log) {
  std::error_code ec;
  if (log.backups() == 0) {
    std::filesystem::remove(log.path(), ec);
    return;
  }
  std::filesystem::remove(rotated_log_path(log, log.backups()), ec);
  // The highest number moves first, or a rename would overwrite a backup not yet moved. With three
  // backups, 3 is deleted, 2 becomes 3, 1 becomes 2, and the live file then becomes 1.
  for (uint32_t n = log.backups(); n >= 2; --n) {
    std::filesystem::rename(rotated_log_path(log, n - 1), rotated_log_path(log, n), ec);
  }
  std::filesystem::rename(log.path(), rotated_log_path(log, 1), ec);
}

}  // namespace

// The lock is looked up from `path_`, because the parameter has been moved from by then. Members
// are built in declaration order, so the class must declare `path_` before `lock_`.
Log::Log(std::filesystem::path path, uint64_t max_bytes, uint32_t backups)
    : path_(std::move(path)), max_bytes_(max_bytes), backups_(backups), lock_(lock_for_path(path_)) {}

Log open_log(const std::filesystem::path& folder, std::string_view name, uint64_t max_bytes,
             uint32_t backups) {
  return Log(folder / (std::string(name) + ".log"), max_bytes, backups);
}

Log open_shell_log(const std::filesystem::path& app_dir) {
  return open_log(app_dir / "logs", "shell", kShellLogMaxBytes, kShellLogBackups);
}

Log open_overlay_log(const std::filesystem::path& app_dir, std::string_view overlay_name) {
  return open_log(app_dir / "logs", "overlay-" + std::string(overlay_name), kOverlayLogMaxBytes,
                  kOverlayLogBackups);
}

std::filesystem::path rotated_log_path(const Log& log, uint32_t n) {
  return log.path().parent_path() / (stem_of(log.path()) + "." + std::to_string(n) + ".log");
}

std::string json_escape_for_log(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 8);
  size_t pos = 0;
  while (pos < text.size()) {
    // Without the cast, bytes from 0x80 up could be negative and miss the UTF-8 branch.
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80) {
      // Copy valid UTF-8 unchanged; a broken sequence becomes U+FFFD so every
      // line stays readable as UTF-8.
      const size_t start = pos;
      if (next_code_point(text, pos) < 0) {
        out += "\xEF\xBF\xBD";
      } else {
        out.append(text.substr(start, pos - start));
      }
      continue;
    }
    ++pos;
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// The listed words match anywhere in the name, so "key" also redacts "ref_key" or "keyboard".
// Names from the settings catalogue must match as a whole. Both comparisons ignore ASCII case.
bool is_secret_field_name(std::string_view name) {
  static constexpr std::array<std::string_view, 12> words = {
      "secret", "token",   "password",      "passwd",  "apikey",       "api_key",
      "api-key", "authorization", "bearer", "private", "service_role", "key"};
  // A field named as a settings member the catalogue marks secret holds its value.
  static const std::vector<std::string> members = [] {
    std::vector<std::string> out;
    const nlohmann::json list = nlohmann::json::parse(kSecretMembersJson);
    for (const auto& [section, paths] : list.items()) {
      for (const auto& dotted : paths) {
        const std::string path = dotted.get<std::string>();
        // Only the last part of a dotted path is kept, so "a.b.pin" gives "pin". Without a dot,
        // rfind returns npos, and adding 1 wraps to 0, which keeps the whole path.
        out.push_back(ascii_lower(path.substr(path.rfind('.') + 1)));
      }
    }
    return out;
  }();
  const std::string lower = ascii_lower(name);
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return lower.find(w) != std::string::npos; }) ||
         std::find(members.begin(), members.end(), lower) != members.end();
}

std::string build_log_line(int64_t ts, Level level, std::string_view event, const Fields& fields) {
  std::string line = "{\"ts\":" + std::to_string(ts) + ",\"level\":\"" +
                     json_escape_for_log(level_word(level)) + "\",\"ev\":\"" +
                     json_escape_for_log(event) + "\"";
  for (const Field& f : fields) {
    line += ",\"";
    line += json_escape_for_log(f.name);
    line += "\":";
    // The name is tested before the type of the value, so a secret number or boolean is hidden as
    // well.
    if (is_secret_field_name(f.name)) {
      line += "\"[redacted]\"";
    } else if (const auto* s = std::get_if<std::string>(&f.value)) {
      line += '"';
      line += json_escape_for_log(*s);
      line += '"';
    } else if (const auto* i = std::get_if<int64_t>(&f.value)) {
      line += std::to_string(*i);
    } else {
      // Whatever is neither text nor integer is taken as a boolean, and std::get throws for
      // another type; a new type in Field needs its own branch before this.
      line += std::get<bool>(f.value) ? "true" : "false";
    }
  }
  line += "}\n";
  return line;
}

void log_event(const Log& log, Level level, std::string_view event, const Fields& fields) {
  const std::string line = build_log_line(unix_ms_now(), level, event, fields);
  try {
    std::lock_guard guard(log.lock());
    std::error_code ec = create_private_dirs(log.path().parent_path());
    // This call resets `ec`, so the test below sees only the size query. For a file that doesn't
    // exist yet it fails, which skips the rotation and lets the append go ahead.
    const auto size = std::filesystem::file_size(log.path(), ec);
    // The size is compared before the new line is added, so a file can end up past the limit by
    // one line.
    if (!ec && size >= log.max_bytes()) rotate(log);
    append_bytes(log.path(), line);
  } catch (...) {
    // The log never reports its own failures.
  }
}

void log_info(const Log& log, std::string_view event, const Fields& fields) {
  log_event(log, Level::info, event, fields);
}
void log_warn(const Log& log, std::string_view event, const Fields& fields) {
  log_event(log, Level::warn, event, fields);
}
void log_error(const Log& log, std::string_view event, const Fields& fields) {
  log_event(log, Level::error, event, fields);
}
void log_overlay_crash(const Log& log, const Fields& fields) {
  log_event(log, Level::warn, "overlay_crash", fields);
}

std::string cut_page_text(std::string_view msg, size_t max_chars) {
  std::string out;
  size_t kept = 0;
  size_t pos = 0;
  // The limit counts code points, not bytes, so no character is cut in half and the result can
  // have more bytes than `max_chars`.
  while (pos < msg.size() && kept < max_chars) {
    const size_t start = pos;
    const int32_t cp = next_code_point(msg, pos);
    // Control characters, line breaks included, are dropped without using up the limit: "a\nbc"
    // cut to 2 gives "ab". A broken sequence does count, as one replacement character.
    if (cp >= 0 && (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F))) continue;
    if (cp < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(msg.substr(start, pos - start));
    }
    ++kept;
  }
  return out;
}

void ui_note(const Log& log, std::string_view msg) {
  // The cut comes before the escaping, so backslashes added for quotes don't shorten the note.
  log_info(log, "ui_note", {{"note", cut_page_text(msg)}});
}

}  // namespace applog
