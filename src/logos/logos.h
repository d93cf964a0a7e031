#pragma once
// The car-logo folder: where it is, the key rule that turns a make name into a file
// stem, and which files in it are usable logos.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/paths.h"

// OMBRIK_LOGOS_DIR when set and not empty; else `Ombrik-Beta/logos` in the roaming
// application-data folder (APPDATA when set and not empty); else `logos` in the
// application folder. Creates nothing.
std::filesystem::path logos_dir(const std::filesystem::path& app_dir, const EnvLookup& env);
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

// The keys in the folder that have a usable file.
LogoList list_logos(const std::filesystem::path& folder);
