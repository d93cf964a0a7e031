#pragma once
// Where the program lives and where per-user data goes on this platform.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// Looks up an environment variable; none when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
EnvLookup process_env();

// The folder that per-user local application data goes in: `LOCALAPPDATA` when set
// (even when empty), else `$XDG_DATA_HOME`, else `~/.local/share`. None when the
// environment names none of these.
std::optional<std::filesystem::path> local_appdata_dir(const EnvLookup& env);

// The folder that per-user roaming application data goes in: `APPDATA` when set and
// not empty, else `$XDG_CONFIG_HOME`, else `~/.config`. None when the environment names
// none of these.
std::optional<std::filesystem::path> roaming_appdata_dir(const EnvLookup& env);

// The running executable's path; none when it cannot be found.
std::optional<std::filesystem::path> executable_path();

}  // namespace platform
