#include "app_files.h"

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>


namespace {

enum class Refusal { not_regular = 1, too_big };

class RefusalCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "ombrik.file"; }
  std::string message(int code) const override {
    return code == static_cast<int>(Refusal::not_regular) ? "not a regular file: a link, pipe, device or folder"
                                                           : "larger than a file of its kind may be";
  }
};

const RefusalCategory& refusal_category() {
  static const RefusalCategory category;
  return category;
}

// Which refusals were logged, and where to. Process-wide, as the settings file's read
// cache is: the readers are free functions that both roles call from many threads, and
// a refusal logged per read would fill the log from a reader that runs every tick. It
// holds at most kRemembered paths (the program's own file names); past them a refusal
// is not logged.
struct Refusals {
  static constexpr size_t kRemembered = 256;
  std::mutex lock;
  std::optional<applog::Log> log;
  std::set<std::string> logged;
};

Refusals& refusals() {
  static Refusals r;
  return r;
}

void note_refusal(const std::filesystem::path& path, Refusal why, size_t max) {
  Refusals& r = refusals();
  std::lock_guard guard(r.lock);
  if (!r.log || r.logged.size() >= Refusals::kRemembered || !r.logged.insert(path.string()).second) return;
  applog::log_warn(*r.log, "file_refused",
                   {{"file", path.string()},
                    {"why", why == Refusal::not_regular ? "not a regular file" : "larger than its cap"},
                    {"max", max}});
}

void note_normal(const std::filesystem::path& path) {
  Refusals& r = refusals();
  std::lock_guard guard(r.lock);
  if (!r.logged.empty()) r.logged.erase(path.string());
}

}  // namespace

FileRead read_app_file(const std::filesystem::path& path, size_t max, platform::ReadPart part) {
  platform::BoundedRead read = platform::read_regular_file(path, max, part);
  FileRead out;
  switch (read.end) {
    case platform::BoundedRead::End::ok:
      out.bytes = std::move(read.bytes);
      note_normal(path);
      return out;
    case platform::BoundedRead::End::failed:
      out.error = read.error;
      if (out.not_found()) note_normal(path);
      return out;
    case platform::BoundedRead::End::not_regular:
      out.error = {static_cast<int>(Refusal::not_regular), refusal_category()};
      note_refusal(path, Refusal::not_regular, max);
      return out;
    case platform::BoundedRead::End::too_big:
      out.error = {static_cast<int>(Refusal::too_big), refusal_category()};
      note_refusal(path, Refusal::too_big, max);
      return out;
  }
  return out;
}

void log_file_refusals_to(std::optional<applog::Log> log) {
  Refusals& r = refusals();
  std::lock_guard guard(r.lock);
  r.log = std::move(log);
}
