#include "supervisor/run_files.h"

#include <atomic>

#include "app_files.h"
#include "common/files.h"
#include "common/json_depth.h"
#include "common/text.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrivatePrefix = ".taking-";
constexpr int kPrivateNameTries = 8;

void drop_logged(const fs::path& path, const applog::Log& log, const char* why) {
  applog::log_warn(log, "run_file_dropped", {{"file", path.filename().string()}, {"why", why}});
}

// Why a text cannot be used; `unfinished`: its writer may still be at it.
struct Unusable {
  const char* why;
  bool unfinished;
};
using TextCheck = std::function<std::optional<Unusable>(std::string_view text)>;

std::optional<Unusable> check_utf8(std::string_view text) {
  if (!is_valid_utf8(text)) return Unusable{"not utf-8", true};
  return std::nullopt;
}

// Renames the file to a private name beside it; none when it is gone.
std::optional<fs::path> set_aside(const fs::path& path) {
  static std::atomic<uint64_t> count{0};
  for (int i = 0; i < kPrivateNameTries; ++i) {
    fs::path aside = path.parent_path() / (std::string(kPrivatePrefix) + path.filename().string() + "." +
                                           std::to_string(platform::current_pid()) + "." + std::to_string(count++));
    const std::error_code ec = platform::rename_no_replace(path, aside);
    if (!ec) return aside;
    if (ec != std::errc::file_exists) return std::nullopt;  // a leftover of an earlier run has that name
  }
  return std::nullopt;
}

std::optional<std::string> take_checked(const fs::path& path, const applog::Log& log, const RunTake& take,
                                        const TextCheck& check) {
  // A first look under its own name: a file that does not read whole stays for its
  // writer while it is young.
  const FileRead peek = read_app_file(path, kSmallFileMaxBytes);
  if (!peek.ok()) return std::nullopt;
  if (const auto bad = check(strip_utf8_bom(peek.bytes)); bad && bad->unfinished) {
    const auto version = platform::file_version(path);
    if (version && version->changed + kRunFileGrace > take.now) return std::nullopt;
  }
  // Read under a private name, so that the name is free for a newer version meanwhile.
  const std::optional<fs::path> aside = set_aside(path);
  if (!aside) return std::nullopt;
  if (take.set_aside) take.set_aside();
  const FileRead file = read_app_file(*aside, kSmallFileMaxBytes);
  std::error_code ec;
  if (!file.ok()) {
    // Swapped for something that is no file to read: it stays under its name, unless a
    // newer version has the name already.
    if (platform::rename_no_replace(*aside, path)) fs::remove(*aside, ec);
    return std::nullopt;
  }
  fs::remove(*aside, ec);  // errors ignored: the content is taken either way
  const std::string_view text = strip_utf8_bom(file.bytes);
  if (const auto bad = check(text)) {
    drop_logged(path, log, bad->why);
    return std::nullopt;
  }
  return std::string(text);
}

}  // namespace

bool is_private_run_name(std::string_view name) { return name.starts_with(kPrivatePrefix); }

std::optional<std::string> take_run_file(const fs::path& path, const applog::Log& log, const RunTake& take) {
  return take_checked(path, log, take, check_utf8);
}

std::optional<nlohmann::json> take_run_json(const fs::path& path, const applog::Log& log, const RunTake& take) {
  std::optional<nlohmann::json> value;
  const auto text = take_checked(path, log, take, [&](std::string_view text) -> std::optional<Unusable> {
    if (auto bad = check_utf8(text)) return bad;
    BoundedJson parsed = parse_json_bounded(text);
    if (parsed.ok()) {
      value = std::move(parsed.value);
      return std::nullopt;
    }
    // A prefix of a document is never too deep where the whole is not.
    if (parsed.fault == BoundedJson::Fault::too_deep) return Unusable{"too deep", false};
    return Unusable{"not json", true};
  });
  if (!text) return std::nullopt;
  return value;
}

RunListing::RunListing(const fs::path& run, std::chrono::system_clock::time_point now) : now_(now) {
  std::error_code ec;
  fs::directory_iterator it(run, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) names_ = std::make_shared<const std::unordered_set<std::string>>();
    return;
  }
  std::unordered_set<std::string> names;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    std::string name = it->path().filename().string();
    if (!is_private_run_name(name)) names.insert(std::move(name));
  }
  if (ec) return;
  names_ = std::make_shared<const std::unordered_set<std::string>>(std::move(names));
}

RunListing RunFolderGate::list(const fs::path& run, std::chrono::system_clock::time_point wall) {
  // The version is read before the names, so a change made in between is listed again.
  const std::optional<platform::FileVersion> now = platform::file_version(run);
  const bool unchanged = now && listing_ && now == seen_ && now->changed + kRunFolderSettle <= wall;
  const RunListing present = unchanged ? RunListing(listing_->names_, wall) : RunListing(run, wall);
  if (!unchanged) {
    if (now && present.listed()) {
      seen_ = now;
      listing_ = present;
    } else {
      seen_.reset();
      listing_.reset();
    }
  }
  if (!watched_ || !present.listed()) return present;
  auto names = std::make_shared<std::unordered_set<std::string>>();
  for (auto it = finished_.begin(); it != finished_.end();) {
    if (!present.has(it->first)) {
      it = finished_.erase(it);
      continue;
    }
    // Changed since it was seen finished: written again in place, its close is to come.
    if (platform::file_version(run / it->first) == it->second) names->insert(it->first);
    ++it;
  }
  return RunListing(std::move(names), wall);
}

void RunFolderGate::set_watched(bool watched) {
  if (!watched) finished_.clear();
  watched_ = watched;
}

void RunFolderGate::note(const fs::path& run, const platform::EventWait::Finished& news) {
  if (news.lost) trust_present(run);
  for (const auto& [folder, name] : news.files) {
    if (folder == run) finished(run, name);
  }
}

void RunFolderGate::finished(const fs::path& run, const std::string& name) {
  if (is_private_run_name(name)) return;
  if (const auto version = platform::file_version(run / name)) finished_[name] = *version;
}

void RunFolderGate::trust_present(const fs::path& run) {
  std::error_code ec;
  fs::directory_iterator it(run, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) finished(run, it->path().filename().string());
}
