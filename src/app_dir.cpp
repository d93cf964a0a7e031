/*
 * Decides which folder the program works in, names fixed paths below it, and reads beta.json
 * beside the executable. The path helpers only join names and touch no disk. Problems with
 * beta.json never surface as exceptions or messages: they become an empty optional or an empty
 * object.
 */
#include "app_dir.h"

#include "app_files.h"
#include "common/files.h"
#include "common/json_depth.h"
#include "common/text.h"

std::filesystem::path resolve_app_dir(const RunOptions& options, const platform::EnvLookup& env) {
  // An option given as empty text counts as not given.
  if (options.app_dir && !options.app_dir->empty()) return *options.app_dir;
  // A value that is not valid UTF-8 is passed over in favour of the default folder.
  if (auto v = env("OMBRIK_APP_DIR"); v && !v->empty() && is_valid_utf8(*v)) return *v;
  const auto base = platform::local_appdata_dir(env);
  return base ? *base / "Ombrik-Beta" : std::filesystem::path("Ombrik-Beta");
}

std::filesystem::path resolve_app_dir(const RunOptions& options) {
  return resolve_app_dir(options, platform::process_env());
}

std::optional<nlohmann::json> read_beta_object_at(const std::filesystem::path& file) {
  const FileRead read = read_app_file(file, kSmallFileMaxBytes);
  if (!read.ok()) return std::nullopt;
  // A parse failure arrives here as a discarded value.
  auto doc = parse_json_bounded(strip_all_utf8_boms(read.bytes)).value;
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return doc;
}

nlohmann::json read_beta_json_at(const std::filesystem::path& file) {
  // This hides the difference between a broken file and an empty object; read_beta_object_at keeps
  // it.
  return read_beta_object_at(file).value_or(nlohmann::json::object());
}

std::optional<std::filesystem::path> beta_json_path() {
  const auto exe = platform::executable_path();
  if (!exe) return std::nullopt;
  return exe->parent_path() / "beta.json";
}

nlohmann::json read_beta_json() {
  const auto file = beta_json_path();
  return file ? read_beta_json_at(*file) : nlohmann::json::object();
}

bool inapp_updates_on(const nlohmann::json& beta) {
  if (!beta.is_object()) return true;
  const auto it = beta.find("inapp_updates");
  // A present value of null, 1 or "true" turns updates off, while an unreadable beta.json arrives
  // as an empty object and leaves them on.
  return it == beta.end() || (it->is_boolean() && it->get<bool>());
}

std::filesystem::path running_flag_path(const std::filesystem::path& app_dir) {
  return app_dir / "run" / "running.flag";
}

std::filesystem::path core_port_path(const std::filesystem::path& app_dir) {
  return app_dir / "run" / "core-port.json";
}

std::filesystem::path crash_last_log_path(const std::filesystem::path& app_dir) {
  return app_dir / "logs" / "crash-last.log";
}

std::filesystem::path control_storage_dir(const std::filesystem::path& app_dir) {
  return app_dir / "webview" / "control";
}
