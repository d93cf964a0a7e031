#pragma once
// The small request files that overlay processes and tests leave in `run` for the shell.
// A file is taken at most once: it is first renamed to a private name of the shell's, so
// a newer version renamed in meanwhile stays for the next take, then read and removed.
// A file that is not UTF-8 or not JSON may be one its writer has not finished: it is
// left for a later look until it is kRunFileGrace old, then removed and logged once
// ("run_file_dropped").

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "applog.h"
#include "platform/events.h"
#include "platform/files.h"

// How long a request that does not read whole may still be being written.
inline constexpr std::chrono::seconds kRunFileGrace{10};

struct RunTake {
  // The wall clock's now, against which a file's last change is aged.
  std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
  // Called once the file is held under its private name, before it is read.
  std::function<void()> set_aside;
};

// The private name a file is read under while it is taken: hidden, so no listing or
// folder watch of the shell takes it for a request.
bool is_private_run_name(std::string_view name);

// The text without a leading byte-order mark; none when the file is absent, cannot be
// read or is refused as no regular file or over kSmallFileMaxBytes (it then stays, and a
// refusal is logged once), or when it is not UTF-8 (left while young, see above).
std::optional<std::string> take_run_file(const std::filesystem::path& path, const applog::Log& log,
                                         const RunTake& take = {});

// take_run_file, then JSON (one too deep is refused at once). None on any failure.
std::optional<nlohmann::json> take_run_json(const std::filesystem::path& path, const applog::Log& log,
                                            const RunTake& take = {});

// The names in the `run` folder, listed once, so that a tick opens only the files that
// are there instead of trying every name it could expect. A folder that cannot be
// listed (other than a missing one) is taken to hold every name.
class RunListing {
 public:
  // `now`: the wall clock's time of the listing, which its takes go by.
  explicit RunListing(const std::filesystem::path& run,
                      std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
  bool has(const std::string& file) const { return !names_ || names_->count(file) > 0; }
  // Whether the folder was listed (a missing one counts as listed, empty).
  bool listed() const { return names_ != nullptr; }
  RunTake take() const { return RunTake{now_, {}}; }

 private:
  friend class RunFolderGate;
  RunListing(std::shared_ptr<const std::unordered_set<std::string>> names, std::chrono::system_clock::time_point now)
      : names_(std::move(names)), now_(now) {}
  std::shared_ptr<const std::unordered_set<std::string>> names_;  // shared by copies
  std::chrono::system_clock::time_point now_;
};

// The tick's listing of the `run` folder, listed again only when the folder may hold
// something new. While the folder is watched, a listing holds only the files whose
// writers have finished them: those a watch saw finished (`finished`) or that were there
// when the watch began (`trust_present`), as long as they stay the version seen then. A
// file written in place is so not taken before its writer closes it. Its names change only with the folder's own version (a file made,
// renamed or removed in it); a version younger than the file system's clock may hide a
// later change in the same tick of that clock, so until it is `kRunFolderSettle` old the
// folder is listed every time.
class RunFolderGate {
 public:
  static constexpr std::chrono::seconds kRunFolderSettle{2};
  RunListing list(const std::filesystem::path& run, std::chrono::system_clock::time_point wall);

  // Whether finished files are told by a watch; while not, every file counts as finished.
  void set_watched(bool watched);
  // What a watch told since: the files it saw finished in `run` (those of other folders
  // are passed over), or that it missed some.
  void note(const std::filesystem::path& run, const platform::EventWait::Finished& news);
  // Every file in `run` now counts as finished (the watch began, or missed events).
  void trust_present(const std::filesystem::path& run);

 private:
  std::optional<platform::FileVersion> seen_;
  std::optional<RunListing> listing_;
  bool watched_ = false;
  std::unordered_map<std::string, platform::FileVersion> finished_;  // the version seen finished
  void finished(const std::filesystem::path& run, const std::string& name);
};
