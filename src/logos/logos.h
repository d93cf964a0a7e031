#pragma once
// The car-logo folder: where it is, the key rule that turns a make name into a file
// stem, and which files in it are usable logos.

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "applog.h"
#include "platform/paths.h"

// OMBRIK_LOGOS_DIR when set and not empty; else `Ombrik-Beta/logos` in the roaming
// application-data folder (APPDATA when set and not empty); else `logos` in the
// application folder. Creates nothing.
std::filesystem::path logos_dir(const std::filesystem::path& app_dir, const platform::EnvLookup& env);
std::filesystem::path logos_dir(const std::filesystem::path& app_dir);

// Lower case; runs of anything but a-z and 0-9 between kept characters become one "_";
// cut to 40 characters; no "_" at the end.
std::string normalize_make_key(std::string_view make);

struct LogoLoad {
  std::optional<std::string> data_url;
  std::string trace;  // one entry per file tried, joined by "; "
};

// `<key>.svg`, then `<key>.png` in the folder; refused for a key that is not normalised.
LogoLoad load_logo_data_url(const std::filesystem::path& folder, std::string_view key);

struct LogoList {
  bool listed = false;
  std::set<std::string> keys;
};

// The keys in the folder that have a usable file. Runs the file checks of
// `load_logo_data_url` without encoding the pictures.
LogoList list_logos(const std::filesystem::path& folder);

// The distinct (key, found) pairs already logged by `lookup_logo`, at most 500; once
// full nothing more is logged. One per process, shared by every lookup.
class LogoLogBudget {
 public:
  static constexpr size_t kMaxPairs = 500;
  // True when the pair is new and there was room for it (it is now listed).
  bool first_time(const std::string& key, bool found);
  static LogoLogBudget& process();

 private:
  std::mutex lock_;
  std::set<std::pair<std::string, bool>> pairs_;
};

// The logos folder, then its first 8 sub-folders by path, then `logos` in the
// application folder when that is another folder. Logs `logo_lookup` once per new
// pair into `log`; with no log (not set up yet) nothing is written or listed.
LogoLoad lookup_logo(const std::filesystem::path& app_dir, std::string_view key, const applog::Log* log,
                     const platform::EnvLookup& env, LogoLogBudget& budget);
LogoLoad lookup_logo(const std::filesystem::path& app_dir, std::string_view key, const applog::Log* log);

// {"count","dir","exists"} of the logos folder, as compact JSON text.
std::string logo_pack_info(const std::filesystem::path& app_dir, const platform::EnvLookup& env);
std::string logo_pack_info(const std::filesystem::path& app_dir);
