#pragma once
// What the shell hands to Stream Deck: the plugin file shipped beside the executable,
// copied into the user's Downloads folder, and a profile file that a page built. The
// shell never installs either; the user opens the saved file.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "applog.h"
#include "platform/paths.h"

// The plugin's file name, after its reverse-domain identifier.
inline constexpr std::string_view kDeckPluginFileName = "com.ombrik.deck.streamDeckPlugin";
inline constexpr size_t kDeckProfileMinBytes = 22;  // an empty ZIP archive
inline constexpr size_t kDeckProfileMaxBytes = 5000000;

struct StreamdeckEnv {
  std::filesystem::path exe_dir;
  platform::EnvLookup env;
  // Shows the saved file in the file manager.
  std::function<void(const std::filesystem::path&)> reveal;
  const applog::Log* log = nullptr;
};

// `streamdeck/<plugin>.streamDeckPlugin` beside the executable, only when it exists.
std::optional<std::filesystem::path> streamdeck_pack_path(const std::filesystem::path& exe_dir);

// {"present": true, "bytes": size} when the plugin file is there and its size can be
// read, else {"present": false}.
nlohmann::json streamdeck_pack_state(const std::filesystem::path& exe_dir);

// `USERPROFILE`, else `HOME`; none when neither is set.
std::optional<std::filesystem::path> user_home(const platform::EnvLookup& env);

// Where both saves go: the first existing folder of Downloads, Desktop and the home
// folder; the home folder when none exists.
std::filesystem::path streamdeck_save_folder(const std::filesystem::path& home, const platform::EnvLookup& env);

// `Ombrik*.streamDeckProfile`, 18..60 letters, digits, '-', '.', '_', and 22..5,000,000
// bytes that begin as a ZIP archive.
bool is_streamdeck_profile(std::string_view name, std::string_view bytes);

// The command answers: {"ok": true, "file"} or {"ok": false, "error"}.
nlohmann::json save_streamdeck_pack(const StreamdeckEnv& env);
nlohmann::json save_streamdeck_profile(const StreamdeckEnv& env, std::string_view name, std::string_view bytes);
