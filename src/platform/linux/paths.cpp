#include "platform/paths.h"

#include <cstdlib>

#include "common/text.h"

namespace platform {

EnvLookup process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

std::optional<std::filesystem::path> local_appdata_dir(const EnvLookup& env) {
  // The Windows name wins when someone sets it; an empty value still counts as set.
  if (auto v = env("LOCALAPPDATA"); v && is_valid_utf8(*v)) return std::filesystem::path(*v);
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

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p;
}

}  // namespace platform
