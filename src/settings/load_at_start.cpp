/*
 * Reads the settings file once, sorts the outcome into a code and puts that code into words for
 * the user. The record starts as the defaults and is replaced only when the file parses to an
 * object, so each early return leaves a usable record. A file that does not parse is renamed.
 */
#include "settings/load_at_start.h"

#include "app_files.h"
#include "common/files.h"
#include "settings/section_store.h"

using nlohmann::json;

SettingsLoad load_settings_at_start(const std::filesystem::path& app_dir) {
  SettingsLoad load;
  load.settings = settings_default();
  const std::filesystem::path dir = settings_dir_of(app_dir);
  const std::filesystem::path path = settings_file_of(dir);

  FileRead file = read_app_file(path, kSettingsFileMaxBytes);
  if (!file.ok()) {
    if (file.not_found()) {
      load.code = 0;
    } else {
      load.code = 3;
      load.detail = error_text(file.error);
    }
    return load;
  }
  // Set before parsing, so the hash is there for an unparsable file too.
  load.sha12 = sha12_hex(file.bytes);

  json doc;
  // Valid JSON that is no object, such as `[]`, takes the same way out as broken text and is moved
  // aside.
  if (parse_settings_bytes(file.bytes, doc) == DocumentParse::ok && doc.is_object()) {
    load.code = 1;
    if (auto it = doc.find("schema_version"); it != doc.end()) {
      // Only an unsigned integer of 2 or more counts as newer; text, a negative number or 2.0
      // leaves the code at 1. The settings are still read for code 4.
      if (it->is_number_unsigned() && it->get<uint64_t>() >= 2) {
        load.code = 4;
        load.detail = std::to_string(it->get<uint64_t>());
      }
    }
    const auto shell = doc.find("shell");
    load.settings = settings_from_json(shell != doc.end() ? *shell : json());
    return load;
  }

  // The time in milliseconds keeps files moved aside at different moments apart.
  const std::string moved_name = "settings.corrupt-" + std::to_string(unix_ms_now()) + ".json";
  std::error_code ec;
  std::filesystem::rename(path, dir / moved_name, ec);
  if (ec) {
    load.code = 3;
    load.detail = "unparsable and could not be moved aside: " + error_text(ec);
  } else {
    load.code = 2;
    load.detail = moved_name;
  }
  return load;
}

std::string settings_status_text(const SettingsLoad& load) {
  switch (load.code) {
    case 0:
      return "defaults (no settings file yet)";
    case 1:
      return "loaded";
    case 2:
      return "file was unreadable and was moved to " + load.detail + "; defaults in use";
    case 3:
      return "file could not be read (" + load.detail + "); defaults in use, file left untouched";
    default:
      return "file is schema " + load.detail + " (newer than this build); read-only, saving is refused";
  }
}
