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

enum class UserFolder { downloads, desktop };

// The user's Downloads or Desktop folder as the desktop names it in its user-dirs file
// (`user-dirs.dirs` in `$XDG_CONFIG_HOME`, else in `<home>/.config`), else
// `<home>/Downloads` or `<home>/Desktop`. The folder need not exist.
std::filesystem::path user_folder(UserFolder which, const std::filesystem::path& home, const EnvLookup& env);

// The running executable's path; none when it cannot be found.
std::optional<std::filesystem::path> executable_path();

}  // namespace platform
