/*
 * Picks the application folder from the first source that has a value; the environment comes in as
 * a function, so a caller can supply its own.
 */
#include "app_dir.h"

#include <cstdlib>

namespace core_sim {

std::optional<std::string> process_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::filesystem::path resolve_app_dir(const std::optional<std::string>& option, const EnvLookup& env) {
  if (option && !option->empty()) return *option;
  // This folder and the option's are used as given; only the bases below get `Ombrik-Beta`
  // appended.
  if (auto v = env("OMBRIK_APP_DIR")) return *v;
  std::filesystem::path base;
  if (auto v = env("LOCALAPPDATA")) {
    base = *v;
  } else if (auto x = env("XDG_DATA_HOME")) {
    base = *x;
  } else if (auto h = env("HOME")) {
    base = std::filesystem::path(*h) / ".local" / "share";
  } else {
    base = ".";
  }
  return base / "Ombrik-Beta";
}

}  // namespace core_sim
