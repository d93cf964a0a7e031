#include "supervisor/run_files.h"

#include "app_files.h"
#include "common/files.h"
#include "common/json_depth.h"
#include "common/text.h"

namespace {
void drop_logged(const std::filesystem::path& path, const applog::Log& log, const char* why) {
  applog::log_warn(log, "run_file_dropped", {{"file", path.filename().string()}, {"why", why}});
}
}  // namespace

std::optional<std::string> take_run_file(const std::filesystem::path& path, const applog::Log& log) {
  const FileRead file = read_app_file(path, kSmallFileMaxBytes);
  if (!file.ok()) return std::nullopt;
  std::error_code ec;
  std::filesystem::remove(path, ec);  // errors ignored: the content is taken either way
  const std::string_view text = strip_utf8_bom(file.bytes);
  if (!is_valid_utf8(text)) {
    drop_logged(path, log, "not utf-8");
    return std::nullopt;
  }
  return std::string(text);
}

std::optional<nlohmann::json> take_run_json(const std::filesystem::path& path, const applog::Log& log) {
  const auto text = take_run_file(path, log);
  if (!text) return std::nullopt;
  BoundedJson parsed = parse_json_bounded(*text);
  if (!parsed.ok()) {
    drop_logged(path, log, parsed.fault == BoundedJson::Fault::too_deep ? "too deep" : "not json");
    return std::nullopt;
  }
  return std::move(parsed.value);
}

RunListing::RunListing(const std::filesystem::path& run) {
  std::error_code ec;
  std::filesystem::directory_iterator it(run, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) names_ = std::make_shared<const std::unordered_set<std::string>>();
    return;
  }
  std::unordered_set<std::string> names;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    names.insert(it->path().filename().string());
  }
  if (ec) return;
  names_ = std::make_shared<const std::unordered_set<std::string>>(std::move(names));
}

RunListing RunFolderGate::list(const std::filesystem::path& run, std::chrono::system_clock::time_point wall) {
  // The version is read before the names, so a change made in between is listed again.
  const std::optional<platform::FileVersion> now = platform::file_version(run);
  if (now && listing_ && now == seen_ && now->changed + kRunFolderSettle <= wall) return *listing_;
  RunListing fresh(run);
  if (now && fresh.listed()) {
    seen_ = now;
    listing_ = fresh;
  } else {
    seen_.reset();
    listing_.reset();
  }
  return fresh;
}
