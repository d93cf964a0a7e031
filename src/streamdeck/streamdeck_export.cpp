/*
 * Saves the shipped plugin file or a profile built by a page into a folder of the user. Both ways
 * first check their source, then meet in save_into_user_folder, which finds the home folder, picks
 * the target, writes, shows the file and logs. Failures come back as a JSON answer with an error
 * text. Nothing is kept between calls.
 */
#include "streamdeck/streamdeck_export.h"

#include <algorithm>

#include "common/files.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr std::string_view kProfilePrefix = "Ombrik";
constexpr std::string_view kProfileSuffix = ".streamDeckProfile";
constexpr size_t kProfileNameMin = 18;
// The prefix takes 6 characters and the suffix 18, which leaves up to 36 in between.
constexpr size_t kProfileNameMax = 60;

json failed(std::string error) { return {{"ok", false}, {"error", std::move(error)}}; }

// Writes the bytes as `folder/name`, logs under `ev` and shows the file.
json save_into_user_folder(const StreamdeckEnv& env, std::string_view ev, std::string_view name,
                           std::string_view bytes) {
  const std::optional<fs::path> home = user_home(env.env);
  if (!home) return failed("no user folder");
  const fs::path file = streamdeck_save_folder(*home, env.env) / std::string(name);
  // The user's own folder: the file keeps the user's umask, as any download there.
  if (const std::error_code ec = write_file_replacing(file, bytes, FileAccess::user_document); ec) {
    const std::string error = error_text(ec);
    if (env.log) applog::log_warn(*env.log, ev, {{"ok", false}, {"error", error}});
    return failed(error);
  }
  // Reached after a successful write, so the file manager is not sent to a file that is missing.
  if (env.reveal) env.reveal(file);
  if (env.log) applog::log_info(*env.log, ev, {{"ok", true}, {"bytes", static_cast<int64_t>(bytes.size())}});
  return {{"ok", true}, {"file", file.string()}};
}

}  // namespace

std::optional<fs::path> streamdeck_pack_path(const fs::path& exe_dir) {
  const fs::path file = exe_dir / "streamdeck" / std::string(kDeckPluginFileName);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  return file;
}

json streamdeck_pack_state(const fs::path& exe_dir) {
  if (const std::optional<fs::path> file = streamdeck_pack_path(exe_dir)) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(*file, ec);
    // The file can vanish between the check and this size query; it is then reported as not
    // present.
    if (!ec) return {{"present", true}, {"bytes", size}};
  }
  return {{"present", false}};
}

std::optional<fs::path> user_home(const platform::EnvLookup& env) {
  for (const char* name : {"USERPROFILE", "HOME"}) {
    // An empty variable counts as unset, so an empty `USERPROFILE` still lets `HOME` be used.
    if (const auto v = env(name); v && !v->empty()) return fs::path(*v);
  }
  return std::nullopt;
}

fs::path streamdeck_save_folder(const fs::path& home, const platform::EnvLookup& env) {
  for (const fs::path& folder : {platform::user_folder(platform::UserFolder::downloads, home, env),
                                 platform::user_folder(platform::UserFolder::desktop, home, env), home}) {
    std::error_code ec;
    // With an error code the test does not throw: a folder that cannot be examined is passed over
    // like a missing one.
    if (fs::is_directory(folder, ec)) return folder;
  }
  return home;
}

// The name becomes part of a path. The allowed characters hold no slash, backslash or colon and
// the prefix is fixed, so the file stays directly inside the chosen folder. Of the content just
// the size and the first two bytes are looked at; the archive is not opened.
bool is_streamdeck_profile(std::string_view name, std::string_view bytes) {
  const bool name_ok = name.size() >= kProfileNameMin && name.size() <= kProfileNameMax &&
                       name.starts_with(kProfilePrefix) && name.ends_with(kProfileSuffix) &&
                       std::all_of(name.begin(), name.end(), [](char c) {
                         return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_';
                       });
  const bool bytes_ok =
      bytes.size() >= kDeckProfileMinBytes && bytes.size() <= kDeckProfileMaxBytes && bytes.starts_with("PK");
  return name_ok && bytes_ok;
}

json save_streamdeck_pack(const StreamdeckEnv& env) {
  const std::optional<fs::path> pack = streamdeck_pack_path(env.exe_dir);
  if (!pack) return failed("not in this build");
  // Asked here as well as in the save, so that the plugin file is not read when there is nowhere
  // to put it.
  if (!user_home(env.env)) return failed("no user folder");
  const FileRead read = read_whole_file(*pack);
  if (!read.ok()) {
    const std::string error = error_text(read.error);
    if (env.log) applog::log_warn(*env.log, "streamdeck_pack_saved", {{"ok", false}, {"error", error}});
    return failed(error);
  }
  return save_into_user_folder(env, "streamdeck_pack_saved", kDeckPluginFileName, read.bytes);
}

json save_streamdeck_profile(const StreamdeckEnv& env, std::string_view name, std::string_view bytes) {
  // A refused profile is answered before any folder is looked up, and it is not logged.
  if (!is_streamdeck_profile(name, bytes)) return failed("not a Stream Deck profile");
  return save_into_user_folder(env, "streamdeck_profile", name, bytes);
}
