/*
 * Reads one boolean from a small JSON file, and each failure on the way from bytes to value
 * answers off.
 */
#include "engineer/engineer_switch.h"

#include <nlohmann/json.hpp>

#include "app_files.h"
#include "common/files.h"
#include "common/json_depth.h"
#include "common/text.h"

std::filesystem::path engineer_flag_path(const std::filesystem::path& app_dir) {
  return app_dir / "engineer" / "flag.json";
}

bool engineer_enabled(const std::filesystem::path& app_dir) {
  const FileRead read = read_app_file(engineer_flag_path(app_dir), kSmallFileMaxBytes);
  if (!read.ok()) return false;
  const nlohmann::json doc = parse_json_bounded(strip_utf8_bom(read.bytes)).value;
  if (!doc.is_object()) return false;
  auto it = doc.find("on");
  // The type test comes before get, which would throw on a non-boolean: 1 or "true" is off.
  return it != doc.end() && it->is_boolean() && it->get<bool>();
}
