/*
 * Answers section reads as JSON text, adding live status when the section is `core`. That status
 * is layered: the stored section gives defaults, the port file overrides them, and the last-port
 * file is consulted only while the engine still counts as starting. Overlay processes get the same
 * read through a command, except that `shell` is cut down to a single key.
 */
#include "settings/section_read.h"

#include "app_dir.h"
#include "app_files.h"
#include "common/files.h"
#include "common/json_depth.h"
#include "common/json_int.h"
#include "common/text.h"
#include "settings/section_store.h"
#include "settings/shell_settings.h"
#include "webview/commands.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::string answer_text(const json& answer) { return answer.dump(-1, ' ', false, json::error_handler_t::replace); }

// A port as the core and the section give it: an integer from 1 to 65535.
std::optional<int64_t> valid_port(const json& obj, const char* key) {
  // Out-of-range and non-integer values count as absent, so callers fall back instead of using a
  // bad port.
  auto it = obj.find(key);
  const std::optional<int64_t> v = it == obj.end() ? std::nullopt : json_int64(*it);
  return v && *v >= 1 && *v <= 65535 ? v : std::nullopt;
}

// A port file's object; none when it is missing, unreadable, not JSON or not an object.
std::optional<json> read_port_file(const fs::path& path) {
  FileRead file = read_app_file(path, kSmallFileMaxBytes);
  if (!file.ok()) return std::nullopt;
  // The house rule tolerates a byte-order mark on every read.
  json doc = parse_json_bounded(strip_utf8_bom(file.bytes)).value;
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return doc;
}

std::optional<std::string> text_member(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

// Steps by whole code points so a cut never splits a multi-byte character; text shorter than the
// limit comes back whole.
std::string first_chars(std::string_view text, size_t limit) {
  size_t pos = 0;
  for (size_t n = 0; n < limit && pos < text.size(); ++n) (void)next_code_point(text, pos);
  return std::string(text.substr(0, pos));
}

std::string read_section_with_core_status(std::string_view name, const fs::path& app_dir) {
  json section = read_settings_section(settings_dir_of(app_dir), name);
  if (name != "core") return answer_text(section);
  if (!section.is_object()) section = json::object();

  const int64_t section_port = valid_port(section, "port").value_or(kDefaultCorePort);
  // A stored `last_port` would be mistaken for the flag set further down, so it goes first.
  section.erase("last_port");
  section["port"] = section_port;
  section["wanted_port"] = section_port;
  section["busy_by"] = "";
  section["engine_error"] = "";
  // The state that stands when there is no readable port file.
  section["engine"] = "starting";

  const fs::path port_path = core_port_path(app_dir);
  if (std::optional<json> file = read_port_file(port_path)) {
    const std::optional<int64_t> port = valid_port(*file, "port");
    if (std::optional<int64_t> wanted = valid_port(*file, "wanted")) section["wanted_port"] = *wanted;
    if (std::optional<std::string> busy = text_member(*file, "busy_by")) {
      section["busy_by"] = first_chars(*busy, kBusyByChars);
    }
    const std::string error = first_chars(text_member(*file, "error").value_or(""), kEngineErrorChars);
    // Failure is either stated outright or inferred from an error without a valid port. An error
    // beside a valid port still counts as running, with the text passed along.
    const bool failed = text_member(*file, "engine") == std::optional<std::string>("failed") ||
                        (!port && !error.empty());
    if (port) section["port"] = *port;
    section["engine"] = failed ? "failed" : (port ? "running" : "starting");
    section["engine_error"] = error;
  }
  // A port from the last-port file is only a guess until the core reports, so `last_port` marks it
  // and `engine` stays "starting".
  if (section["engine"] == "starting") {
    if (std::optional<json> last = read_port_file(port_path.parent_path() / "core-port.last.json")) {
      if (std::optional<int64_t> port = valid_port(*last, "port")) {
        section["port"] = *port;
        section["last_port"] = true;
      }
    }
  }
  return answer_text(section);
}

std::string overlay_shell_keys(const fs::path& app_dir) {
  const FileRead file = read_app_file(settings_file_of(settings_dir_of(app_dir)), kSettingsFileMaxBytes);
  json doc;
  // An unreadable or malformed settings file answers the same "{}" as a missing key.
  if (!file.ok() || parse_settings_bytes(file.bytes, doc) != DocumentParse::ok || !doc.is_object()) return "{}";
  const auto shell = doc.find("shell");
  if (shell == doc.end()) return "{}";
  // Read as the shell reads its record, so the window shows the key the shell binds.
  const ShellSettings record = settings_from_json(*shell);
  const auto key = record.action_keys.find("ask_engineer");
  if (key == record.action_keys.end()) return "{}";
  return answer_text(json{{"action_keys", {{"ask_engineer", key->second}}}});
}

void add_overlay_read_section(webview::CommandTable& table, fs::path app_dir) {
  // The folder is captured by value, so the handler does not depend on this function's parameter
  // after it returns.
  table.add({"read_section", {{"name", webview::ArgKind::text}}, [app_dir](const json& args) -> Result<json> {
               const std::string name = args.at("name").get<std::string>();
               // Must come before the general read, which would hand over the whole section. Both
               // results are JSON strings that hold JSON text, not objects.
               if (name == "shell") return json(overlay_shell_keys(app_dir));
               return json(read_section_with_core_status(name, app_dir));
             }});
}
