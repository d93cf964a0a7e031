/*
 * Keeps reference laps as one JSON file each and offers saving and deleting them as page commands.
 * A command handler passes the page's id to the save or delete function, and both get their path
 * from telemetry_ref_path, so an id that fails the check never reaches the file system. The
 * resulting Status then goes through logged_answer, which logs a failure and builds the reply.
 */
#include "telemetry/telemetry_ref_store.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "common/files.h"
#include "common/json_depth.h"
#include "webview/commands.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool ref_id_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

constexpr const char* kBadName = "not a valid reference name";

// The answer the pages parse: {"ok":true} or {"error":...,"ok":false}, as JSON text.
json answer_text(const Status& s) {
  // Building a json from the dumped text gives a JSON string value, not an object, so the receiver
  // has to parse it once more.
  if (s.ok()) return json(json{{"ok", true}}.dump());
  return json(json{{"error", s.error()}, {"ok", false}}.dump());
}

fs::path settings_dir_of(const fs::path& app_dir) { return app_dir / "settings"; }

}  // namespace

bool is_telemetry_ref_id(std::string_view id) {
  if (id.empty() || id.size() > kTelemetryRefIdMax || id.front() == '-') return false;
  // Neither a dot nor a slash is in the allowed set, so "../x" fails at its first character while
  // "lap-1" passes.
  for (const char c : id) {
    if (!ref_id_char(c)) return false;
  }
  return true;
}

std::optional<fs::path> telemetry_ref_path(const fs::path& settings_dir, std::string_view id) {
  if (!is_telemetry_ref_id(id)) return std::nullopt;
  return settings_dir / "telemetry-refs" / (std::string(id) + ".json");
}

Status save_telemetry_ref(const fs::path& settings_dir, std::string_view id, std::string_view text) {
  const auto path = telemetry_ref_path(settings_dir, id);
  if (!path) return make_error(kBadName);
  // Measured before parsing, so a huge text costs nothing more.
  if (text.size() > kTelemetryRefMaxBytes) return make_error("the reference is too big");
  const BoundedJson parsed = parse_json_bounded(text);
  if (!parsed.ok()) return make_error(parsed.error());
  const json& doc = parsed.value;
  const auto meta = doc.is_object() ? doc.find("meta") : doc.end();
  const auto data = doc.is_object() ? doc.find("data") : doc.end();
  // The order of the tests matters: an iterator may be read only once it is known not to be end().
  // {"meta":{},"data":[]} is refused because data is an array; what the two objects hold is not
  // checked.
  if (!doc.is_object() || meta == doc.end() || !meta->is_object() || data == doc.end() || !data->is_object()) {
    return make_error("not a reference lap");
  }
  std::error_code ec;
  const fs::path folder = path->parent_path();
  ec = create_private_dirs(folder);
  // is_directory can set ec itself, and the last test keeps that error from being overwritten by
  // not_a_directory.
  if (!ec && !fs::is_directory(folder, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) return make_error("could not create the folder (" + error_text(ec) + ")");
  // The text as received: what the page built is what the core serves back.
  if (const auto wec = write_file_replacing(*path, text)) return make_error("could not save (" + error_text(wec) + ")");
  return ok_status();
}

Status delete_telemetry_ref(const fs::path& settings_dir, std::string_view id) {
  const auto path = telemetry_ref_path(settings_dir, id);
  if (!path) return make_error(kBadName);
  std::error_code ec;
  fs::remove(*path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return make_error(error_text(ec));
  return ok_status();
}

namespace {

// A failure goes to the log with the id as the page sent it, cut like any page text.
json logged_answer(const applog::Log& log, std::string_view event, std::string_view id, const Status& s) {
  if (!s.ok()) applog::log_warn(log, event, {{"id", applog::cut_page_text(id)}, {"err", s.error()}});
  // A failure still travels as an ordinary command result, with ok false inside the text, so the
  // handlers never return the error side of Result.
  return answer_text(s);
}

}  // namespace

void add_telemetry_ref_save(webview::CommandTable& table, const applog::Log& log, const fs::path& app_dir) {
  table.add({"telemetry_ref_save",
             {{"id", webview::ArgKind::text}, {"json", webview::ArgKind::text}},
             [log, app_dir](const json& a) -> Result<json> {
               // at() and get_ref throw unless the argument is present as a string, which is what
               // the ArgKind::text entries declare. The handler holds its own copies of log and
               // app_dir because it outlives this function.
               const std::string& id = a.at("id").get_ref<const std::string&>();
               const Status s = save_telemetry_ref(settings_dir_of(app_dir), id, a.at("json").get_ref<const std::string&>());
               return logged_answer(log, "telemetry_ref_save_failed", id, s);
             }});
}

void add_telemetry_ref_delete(webview::CommandTable& table, const applog::Log& log, const fs::path& app_dir) {
  table.add({"telemetry_ref_delete",
             {{"id", webview::ArgKind::text}},
             [log, app_dir](const json& a) -> Result<json> {
               const std::string& id = a.at("id").get_ref<const std::string&>();
               return logged_answer(log, "telemetry_ref_delete_failed", id,
                                    delete_telemetry_ref(settings_dir_of(app_dir), id));
             }});
}
