/*
 * Works out where a Linux user's data, settings, desktop and downloads live, and where the running
 * program itself is. The folder functions take their variables through an EnvLookup, for which
 * process_env() supplies the real environment, and try their sources in a fixed order until one
 * gives a usable value. Nothing here creates a folder or checks that one exists.
 */
#include "platform/paths.h"

#include <cstdlib>

#include "common/files.h"
#include "common/text.h"

namespace platform {

EnvLookup process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    // Copied at once, since a later setenv or putenv may invalidate the pointer getenv returned.
    return std::string(v);
  };
}

std::optional<std::filesystem::path> local_appdata_dir(const EnvLookup& env) {
  // The Windows name wins when someone sets it; an empty value still counts as set.
  if (auto v = env("LOCALAPPDATA"); v && is_valid_utf8(*v)) return std::filesystem::path(*v);
  // From here on an empty value, or one that is not valid UTF-8, counts as unset and the next
  // source is tried.
  if (auto v = env("XDG_DATA_HOME"); v && !v->empty() && is_valid_utf8(*v)) {
    return std::filesystem::path(*v);
  }
  if (auto v = env("HOME"); v && !v->empty() && is_valid_utf8(*v)) {
    return std::filesystem::path(*v) / ".local" / "share";
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> roaming_appdata_dir(const EnvLookup& env) {
  for (const char* name : {"APPDATA", "XDG_CONFIG_HOME"}) {
    if (auto v = env(name); v && !v->empty() && is_valid_utf8(*v)) return std::filesystem::path(*v);
  }
  if (auto v = env("HOME"); v && !v->empty() && is_valid_utf8(*v)) return std::filesystem::path(*v) / ".config";
  return std::nullopt;
}

std::filesystem::path user_folder(UserFolder which, const std::filesystem::path& home, const EnvLookup& env) {
  const bool downloads = which == UserFolder::downloads;
  std::filesystem::path config = home / ".config";
  if (auto v = env("XDG_CONFIG_HOME"); v && !v->empty() && is_valid_utf8(*v)) config = *v;
  const FileRead read = read_whole_file(config / "user-dirs.dirs");
  const std::string key = downloads ? "XDG_DOWNLOAD_DIR=\"" : "XDG_DESKTOP_DIR=\"";
  // Later lines overwrite this, so the last usable entry for the key wins.
  std::optional<std::filesystem::path> named;
  size_t start = 0;
  while (read.ok() && start < read.bytes.size()) {
    size_t end = read.bytes.find('\n', start);
    if (end == std::string::npos) end = read.bytes.size();
    std::string_view line = std::string_view(read.bytes).substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    const size_t quote = line.find('"');
    if (quote == std::string_view::npos) continue;
    const std::string_view value = line.substr(0, quote);
    // The file's two forms: relative to the home folder, or absolute.
    if (value == "$HOME") {
      named = home;
    } else if (value.starts_with("$HOME/")) {
      // Six characters, "$HOME/", are dropped: "$HOME/Files" becomes home / "Files". Leaving the
      // slash would make the right side absolute, and joining it would discard home.
      named = home / std::string(value.substr(6));
    } else if (value.starts_with("/")) {
      named = std::filesystem::path(std::string(value));
    }
  }
  if (named && is_valid_utf8(named->string())) return *named;
  return home / (downloads ? "Downloads" : "Desktop");
}

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  // With ec passed in, a failed read gives nullopt rather than an exception.
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p;
}

}  // namespace platform
