#pragma once
// The application folder as the stand-in core finds it, and the files in it that it uses.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace core_sim {

using EnvLookup = std::function<std::optional<std::string>(const char*)>;

// The process environment; unset and empty variables read as nothing.
std::optional<std::string> process_env(const char* name);

// `--app-dir` when given, else OMBRIK_APP_DIR, else `Ombrik-Beta` in the local
// application-data folder (LOCALAPPDATA, XDG_DATA_HOME, ~/.local/share).
std::filesystem::path resolve_app_dir(const std::optional<std::string>& option, const EnvLookup& env);

struct AppPaths {
  std::filesystem::path root;

  std::filesystem::path settings_dir() const { return root / "settings"; }
  std::filesystem::path settings_file() const { return settings_dir() / "settings.json"; }
  std::filesystem::path run_dir() const { return root / "run"; }
  std::filesystem::path port_file() const { return run_dir() / "core-port.json"; }
  std::filesystem::path logs_dir() const { return root / "logs"; }
  std::filesystem::path log_file() const { return logs_dir() / "core.log"; }
  std::filesystem::path deck_dir() const { return settings_dir() / "shell-cmd"; }
  std::filesystem::path mute_file() const { return settings_dir() / "alerts-mute.json"; }
  std::filesystem::path telemetry_refs_dir() const { return settings_dir() / "telemetry-refs"; }
  std::filesystem::path trackmap_dir() const { return root / "trackmap"; }
  std::filesystem::path engineer_flag() const { return root / "engineer" / "flag.json"; }
};

}  // namespace core_sim
