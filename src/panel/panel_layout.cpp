/*
 * Keeps the panel's layout as one JSON object on disk and changes it by patches. A command's patch
 * text is parsed first, then the file is read, patched and written back inside
 * `update_panel_layout`, whose lock spans all three steps, so two writers cannot lose each other's
 * change. No copy stays in memory between calls. Once the lock is released, the change counter
 * moves on and the result is logged.
 */
#include "panel/panel_layout.h"

#include <algorithm>
#include <mutex>

#include "app_files.h"
#include "common/files.h"
#include "common/json_depth.h"
#include "supervisor/tick_duties.h"
#include "webview/commands.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

fs::path panel_layout_path(const fs::path& app_dir) { return app_dir / "run" / "panel-layout.json"; }

json read_panel_layout(const fs::path& app_dir) {
  const FileRead read = read_app_file(panel_layout_path(app_dir), kSmallFileMaxBytes);
  if (!read.ok()) return json::object();
  std::string_view bytes = read.bytes;
  // A UTF-8 byte order mark, which some editors put first, is cut off before parsing.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  json doc = parse_json_bounded(bytes).value;
  return doc.is_object() ? doc : json::object();
}

bool write_panel_layout(const fs::path& app_dir, const json& layout) {
  const fs::path path = panel_layout_path(app_dir);
  (void)create_private_dirs(path.parent_path());
  // Invalid UTF-8 in a string is written as replacement characters; the default handler would
  // throw instead.
  return !write_file_replacing(path, layout.dump(-1, ' ', false, json::error_handler_t::replace));
}

bool is_layout_name(std::string_view name) {
  if (name.empty() || name.size() > kLayoutNameMax) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' ||
           c == '_';
  });
}

namespace {

// The pointer leads into `v` itself and holds only while `v` is unchanged; null means no string or
// no valid name.
const std::string* layout_name_of(const json& v) {
  if (!v.is_string()) return nullptr;
  const std::string* s = v.get_ptr<const std::string*>();
  return is_layout_name(*s) ? s : nullptr;
}

// The member as an array, made one when it is missing or of another kind.
json& array_member(json& layout, const char* key) {
  // `[]` adds a missing key as null, which the next line turns into an array.
  json& v = layout[key];
  if (!v.is_array()) v = json::array();
  return v;
}

void erase_all(json& arr, const std::string& name) {
  json kept = json::array();
  for (json& e : arr) {
    if (!(e.is_string() && e.get_ref<const std::string&>() == name)) kept.push_back(std::move(e));
  }
  arr = std::move(kept);
}

}  // namespace

// With order [a, b] and removed [a], the patch {"add": "a"} gives removed [] and order [b, a]: an
// added row goes to the end. When one patch removes and adds the same name, the add wins because
// it runs later.
json apply_panel_layout_patch(json layout, const json& patch) {
  if (!layout.is_object()) layout = json::object();
  if (!patch.is_object()) return layout;
  if (auto it = patch.find("order"); it != patch.end() && it->is_array()) {
    json order = json::array();
    for (const json& e : *it) {
      // Only accepted names count towards the limit; entries that are skipped do not.
      if (order.size() >= kLayoutOrderLimit) break;
      if (const std::string* name = layout_name_of(e)) order.push_back(*name);
    }
    layout["order"] = std::move(order);
  }
  if (auto it = patch.find("remove"); it != patch.end()) {
    if (const std::string* name = layout_name_of(*it)) {
      json& removed = array_member(layout, "removed");
      // The name stays in `order`; being listed once in `removed` is enough to keep the row off
      // the panel.
      if (std::find(removed.begin(), removed.end(), json(*name)) == removed.end()) removed.push_back(*name);
    }
  }
  if (auto it = patch.find("add"); it != patch.end()) {
    if (const std::string* name = layout_name_of(*it)) {
      erase_all(array_member(layout, "removed"), *name);
      json& order = array_member(layout, "order");
      erase_all(order, *name);
      order.push_back(*name);
    }
  }
  if (auto it = patch.find("collapsed"); it != patch.end() && it->is_boolean()) layout["collapsed"] = *it;
  return layout;
}

bool update_panel_layout(PanelShared& sh, const std::function<bool(json& layout)>& change) {
  std::lock_guard lock(sh.layout_lock);
  json layout = read_panel_layout(sh.app_dir);
  if (!change(layout)) return true;
  return write_panel_layout(sh.app_dir, layout);
}

Result<json> panel_layout_set(PanelShared& sh, std::string_view patch_text) {
  // Text that does not parse is refused before the file is touched.
  const BoundedJson parsed = parse_json_bounded(patch_text);
  if (!parsed.ok()) return make_error("the panel layout patch is " + parsed.error());
  const json& patch = parsed.value;
  json out;
  // A patch that is JSON but no object still rewrites the file as it was read.
  const bool ok = update_panel_layout(sh, [&](json& layout) {
    layout = apply_panel_layout_patch(std::move(layout), patch);
    out = layout;
    return true;
  });
  // The counter is among the inputs the panel's model is compared by, so the next poll sees a
  // change.
  advance_panel_revision(sh);
  applog::log_info(sh.log, "panel_layout", {{"ok", ok}});
  return out;
}

void add_panel_layout_commands(webview::CommandTable& table, PanelHandle sh) {
  table.add({"panel_layout_set", {{"json", webview::ArgKind::text}}, [sh](const json& args) -> Result<json> {
               Result<json> layout = panel_layout_set(*sh, args.at("json").get<std::string>());
               if (!layout) return Error{layout.error()};
               // The page gets the layout as JSON text inside a string, not as an object.
               return json(layout->dump());
             }});
}
