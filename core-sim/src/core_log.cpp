/*
 * Builds each log entry as one line of JSON and appends it to a file that is opened and closed for
 * every entry. CoreLog::write formats the text first, then holds lock_ while it rotates and
 * appends, so threads sharing one CoreLog cannot mix their lines. A failed open or write drops the
 * line without telling the caller.
 */
#include "core_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "common.h"
#include "files.h"

namespace core_sim {

CoreLog::CoreLog(std::filesystem::path path, uint64_t max_bytes)
    : path_(std::move(path)), max_bytes_(max_bytes) {}

std::string log_line(int64_t ts_ms, std::string_view level, std::string_view ev,
                     const std::vector<CoreLog::Field>& fields) {
  nlohmann::ordered_json line;
  line["ts"] = ts_ms;
  line["level"] = std::string(level);
  line["ev"] = std::string(ev);
  for (const auto& f : fields) {
    // A field that reuses a fixed name is dropped; assigning it would overwrite the real value.
    if (f.name == "ts" || f.name == "level" || f.name == "ev") continue;
    std::visit([&](const auto& v) { line[f.name] = v; }, f.value);
  }
  // Invalid UTF-8 becomes a replacement character, where the default handler would throw.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void CoreLog::write(std::string_view level, std::string_view ev, std::vector<Field> fields) {
  if (path_.empty()) return;
  const std::string text = log_line(unix_ms_now(), level, ev, fields) + "\n";
  std::lock_guard<std::mutex> hold(lock_);
  std::error_code ec;
  (void)create_private_dirs(path_.parent_path());
  const auto size = std::filesystem::file_size(path_, ec);
  // Checked before the append, so a file one byte under the limit still takes a whole line. A
  // limit of 0 turns rotation off.
  if (!ec && max_bytes_ > 0 && size >= max_bytes_) {
    // One backup is enough: the shell reads only the tail of the live file.
    std::filesystem::path backup = path_;
    backup.replace_extension(".1.log");
    std::filesystem::rename(path_, backup, ec);
  }
  // The user's alone, and never appended through a link planted at its name.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace core_sim
