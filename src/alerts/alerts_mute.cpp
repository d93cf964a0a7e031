/*
 * Stores the mute state in a small JSON file and hands out the mutex that guards it. Neither the
 * read nor the write locks: callers hold the mutex around them, and taking it again inside would
 * deadlock, as it is not recursive.
 */
#include "alerts/alerts_mute.h"

#include <nlohmann/json.hpp>

#include "app_files.h"
#include "common/files.h"
#include "settings/section_store.h"
#include "settings/shell_settings.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

fs::path alerts_mute_file(const fs::path& app_dir) { return settings_dir_of(app_dir) / "alerts-mute.json"; }

bool read_alerts_muted(const fs::path& app_dir) {
  const FileRead read = read_app_file(alerts_mute_file(app_dir), kSmallFileMaxBytes);
  if (!read.ok()) return false;
  json doc;
  if (parse_settings_bytes(read.bytes, doc) != DocumentParse::ok || !doc.is_object()) return false;
  const auto it = doc.find("muted");
  // A `muted` of 1 or "true" counts as not muted.
  return it != doc.end() && it->is_boolean() && it->get<bool>();
}

Status write_alerts_muted(const fs::path& app_dir, bool muted) {
  const fs::path file = alerts_mute_file(app_dir);
  std::error_code ec = create_private_dirs(file.parent_path());
  if (ec) return make_error(error_text(ec));
  const std::string text = json{{"muted", muted}, {"t", unix_ms_now()}}.dump();
  if (std::error_code wrote = write_file_replacing(file, text)) return make_error(error_text(wrote));
  return ok_status();
}

std::mutex& alerts_mute_lock() {
  static std::mutex lock;
  return lock;
}
