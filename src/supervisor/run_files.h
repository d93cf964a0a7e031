#pragma once
// The small request files that overlay processes and tests leave in `run` for the shell.
// A file is taken at most once: once read it is removed, and a file that is not UTF-8
// or not JSON is logged once ("run_file_dropped") and removed rather than tried again
// on every tick.

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_set>

#include "applog.h"
#include "platform/files.h"

// The text without a leading byte-order mark; none when the file is absent, cannot be
// read or is refused as no regular file or over kSmallFileMaxBytes (it then stays, and a
// refusal is logged once), or when it is not UTF-8 (it is then removed and logged).
std::optional<std::string> take_run_file(const std::filesystem::path& path, const applog::Log& log);

// take_run_file, then JSON; a file that does not parse is logged. None on any failure.
std::optional<nlohmann::json> take_run_json(const std::filesystem::path& path, const applog::Log& log);

// The names in the `run` folder, listed once, so that a tick opens only the files that
// are there instead of trying every name it could expect. A folder that cannot be
// listed (other than a missing one) is taken to hold every name.
class RunListing {
 public:
  explicit RunListing(const std::filesystem::path& run);
  bool has(const std::string& file) const { return !names_ || names_->count(file) > 0; }
  // Whether the folder was listed (a missing one counts as listed, empty).
  bool listed() const { return names_ != nullptr; }

 private:
  std::shared_ptr<const std::unordered_set<std::string>> names_;  // shared by copies
};

// The tick's listing of the `run` folder, listed again only when the folder may hold
// something new. Its names change only with the folder's own version (a file made,
// renamed or removed in it); a version younger than the file system's clock may hide a
// later change in the same tick of that clock, so until it is `kRunFolderSettle` old the
// folder is listed every time.
class RunFolderGate {
 public:
  static constexpr std::chrono::seconds kRunFolderSettle{2};
  RunListing list(const std::filesystem::path& run, std::chrono::system_clock::time_point wall);

 private:
  std::optional<platform::FileVersion> seen_;
  std::optional<RunListing> listing_;
};
