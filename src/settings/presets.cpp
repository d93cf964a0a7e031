/*
 * Turns the settings on disk and the shell record into one shareable JSON document, saves it, and
 * checks such a document when it is read back. An export goes from preset_export through
 * build_preset, which reads the named sections, drops private and secret members and converts
 * overlay rectangles to monitor-relative places, then on to the save dialog and the file write.
 * The folder of a successful export is noted in the settings folder and offered next time. A
 * place's monitor number is an index into the order of sort_monitor_rects, so a reader has to sort
 * its own monitors the same way.
 */
#include "settings/presets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "app_files.h"
#include "applog.h"
#include "build_info.h"
#include "common/files.h"
#include "common/json_depth.h"
#include "common/json_int.h"
#include "common/text.h"
#include "common/white_space.h"
#include "settings/catalogue.h"
#include "settings/secret_members.h"
#include "settings/section_store.h"
#include "settings/settings_state.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Counted in bytes, not characters; a longer title is replaced by the default one, not cut.
constexpr size_t kTitleMaxBytes = 80;
// A preset holds each section two levels in (the document, then `sections`), so any
// section a page could save fits in one.
constexpr int kPresetMaxDepth = kJsonMaxDepth + 2;

// A missing, non-integer or out-of-range value gives 0 and is not clamped. Holding the result to
// 32 bits is what lets preset_place add and subtract in 64 bits without overflow.
int32_t record_i32(const json& record, const std::string& key) {
  auto it = record.find(key);
  const std::optional<int64_t> v = it == record.end() ? std::nullopt : json_int64(*it);
  if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(*v);
}

bool record_bool(const json& record, const std::string& key, bool def) {
  auto it = record.find(key);
  return it != record.end() && it->is_boolean() ? it->get<bool>() : def;
}

// A fraction of the room left on the monitor, kept to four decimals.
double room_fraction(int64_t offset, int64_t room) {
  // The divisor is at least 1, so an overlay as large as its monitor or larger causes no division
  // by zero or flipped sign. An offset of 480 in a room of 1440 gives 0.3333; an offset of -120
  // gives 0.
  const double f = std::clamp(static_cast<double>(offset) / static_cast<double>(std::max<int64_t>(1, room)), 0.0, 1.0);
  return std::round(f * 10000.0) / 10000.0;
}

// Invalid UTF-8 is written as the replacement character; the default handler would throw, and a
// path or stored text can hold such bytes.
std::string answer_text(const json& answer) { return answer.dump(-1, ' ', false, json::error_handler_t::replace); }

// The error_code overload does not throw, so a missing or unreachable path simply counts as no
// folder.
bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// A file in `folder` named like `name` that does not exist yet, so a preset saved
// without the dialog never replaces one the user already has.
fs::path unused_file_in(const fs::path& folder, std::string_view name) {
  const fs::path first = folder / name;
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as a
  // taken name.
  if (!fs::exists(fs::symlink_status(first, ec))) return first;
  const std::string stem = fs::path(name).stem().string();
  const std::string ext = fs::path(name).extension().string();
  // Counting starts at 2 because the plain name is the first: after "Ombrik-preset.ombrikpreset"
  // comes "Ombrik-preset (2).ombrikpreset".
  for (int n = 2;; ++n) {
    fs::path candidate = folder / (stem + " (" + std::to_string(n) + ")" + ext);
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
}

}  // namespace

const std::vector<std::string_view>& preset_section_names() {
  static const std::vector<std::string_view> names = catalogue_list(&ListPlaces::preset, {{0, "theme"}});
  return names;
}

const std::vector<std::string_view>& preset_place_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const OverlayKind& k : overlay_kinds()) {
      if (k.preset_place) out.push_back(k.name);
    }
    return out;
  }();
  return names;
}

bool is_preset_section_name(std::string_view name) {
  const std::vector<std::string_view>& names = preset_section_names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Works on its own copy of the section. Absent keys are ignored, and a value that is not an object
// comes back unchanged.
json strip_private_keys(json section) {
  if (section.is_object()) {
    for (std::string_view key : kPresetPrivateKeys) section.erase(std::string(key));
  }
  return section;
}

// The checks run from cheap to specific: size before parsing, then JSON, then the marker, then the
// sections. Callers may rely on `sections` being an object, but its members and `places` are not
// looked at here.
Result<json> check_preset_file(std::string_view text) {
  if (text.size() > kPresetMaxBytes) return make_error("the file is too large to be an Ombrik preset");
  BoundedJson parsed = parse_json_bounded(strip_all_utf8_boms(text), kPresetMaxDepth);
  if (parsed.fault == BoundedJson::Fault::not_json) return make_error("this is not an Ombrik preset file (not JSON)");
  json doc = std::move(parsed.value);
  // Text that is JSON but was refused by the bounded parser, as for its depth, ends here with the
  // general message, not the "not JSON" one.
  if (!parsed.ok() || !doc.is_object()) return make_error("this is not an Ombrik preset file");
  auto marker = doc.find("ombrik_preset");
  const bool is_one = marker != doc.end() && json_int64(*marker) == 1;
  if (!is_one) return make_error("this is not an Ombrik preset file");
  auto sections = doc.find("sections");
  if (sections == doc.end() || !sections->is_object()) return make_error("the preset has no settings in it");
  return doc;
}

MonitorList sort_monitor_rects(MonitorList monitors) {
  std::stable_sort(monitors.begin(), monitors.end(), [](const MonitorRect& a, const MonitorRect& b) {
    // With no primary flag set, the left edge decides first. A primary at 0 and others at -1920
    // and 1920 come out as 0, -1920, 1920.
    if (a.primary != b.primary) return a.primary;
    if (a.left != b.left) return a.left < b.left;
    return a.top < b.top;
  });
  return monitors;
}

std::optional<fs::path> default_preset_folder(const std::optional<fs::path>& given) {
  if (given) return given;
  const char* profile = std::getenv("USERPROFILE");
  // An empty variable counts as unset, so HOME is tried in both cases.
  if (!profile || !*profile) profile = std::getenv("HOME");
  if (!profile || !*profile) return std::nullopt;
  const fs::path home(profile);
  for (const fs::path& candidate : {home / "Downloads", home / "Desktop", home}) {
    if (is_folder(candidate)) return candidate;
  }
  // Reached when not even the profile folder exists; the path is returned anyway and the later
  // write reports the failure.
  return home;
}

// The monitor is the one holding the overlay's centre, and fx and fy are shares of the room left
// beside the overlay, not of the full width and height. With the centre on no monitor, `mon`, `fx`
// and `fy` are left out, so readers must allow for their absence.
json preset_place(const json& record, std::string_view name, const MonitorList& sorted_monitors) {
  const std::string n(name);
  const int32_t x = record_i32(record, n + "_x");
  const int32_t y = record_i32(record, n + "_y");
  const int32_t w = record_i32(record, n + "_w");
  const int32_t h = record_i32(record, n + "_h");
  json place{{"w", w},
             {"h", h},
             {"on", record_bool(record, n + "_enabled", false)},
             {"placed", record_bool(record, n + "_placed", true)}};
  // Widened before adding, since x near the 32-bit limit plus half the width would overflow. For x
  // 1800 and w 400 the centre is 2000, which picks a monitor spanning 1920 to 3840 although the
  // left edge lies outside it; fx is then -120 / 1520, clamped to 0.
  const int64_t cx = int64_t{x} + w / 2;
  const int64_t cy = int64_t{y} + h / 2;
  for (size_t i = 0; i < sorted_monitors.size(); ++i) {
    const MonitorRect& m = sorted_monitors[i];
    // Right and bottom edges are exclusive, so a centre on the border of two adjoining monitors
    // belongs to just one.
    if (m.left <= cx && cx < m.right && m.top <= cy && cy < m.bottom) {
      place["mon"] = i;
      place["fx"] = room_fraction(int64_t{x} - m.left, m.width() - w);
      place["fy"] = room_fraction(int64_t{y} - m.top, m.height() - h);
      break;
    }
  }
  return place;
}

json build_preset(const fs::path& settings_dir, const ShellSettings& record, const MonitorList& monitors,
                  std::string_view version) {
  json sections = json::object();
  for (std::string_view name : preset_section_names()) {
    // Two separate filters: the fixed private keys go from the top level of the section, then the
    // members listed as secret for this section name go at whatever depth the list gives.
    sections[std::string(name)] = without_secret_members(name, strip_private_keys(read_settings_section(settings_dir, name)));
  }
  // preset_place looks values up by key, such as `<name>_x`, so it needs the record in its JSON
  // form.
  const json serialised = settings_to_json(record);
  const MonitorList sorted = sort_monitor_rects(monitors);
  json places = json::object();
  for (std::string_view name : preset_place_names()) places[std::string(name)] = preset_place(serialised, name, sorted);
  return json{{"ombrik_preset", 1}, {"version", std::string(version)}, {"sections", std::move(sections)},
              {"places", std::move(places)}};
}

std::optional<fs::path> remembered_preset_folder(const fs::path& settings_dir) {
  FileRead file = read_app_file(settings_dir / kPresetFolderFile, kSmallFileMaxBytes);
  if (!file.ok()) return std::nullopt;
  // Trimmed so that a line end after the path does not become part of the folder name.
  const fs::path folder(std::string(trim_white_space(file.bytes)));
  if (folder.empty() || !folder.is_absolute() || !is_folder(folder)) return std::nullopt;
  return folder;
}

// The document is built before the dialog opens, so the file holds the settings as they were when
// the command came, not as they are when the user confirms. Cancelling writes nothing and is
// answered apart from an error.
std::string preset_export(SettingsShared& sh, const std::optional<std::string>& title, const PresetExportHooks& hooks) {
  const fs::path settings_dir = settings_dir_of(sh.app_dir);
  const MonitorList monitors = hooks.monitors ? hooks.monitors() : MonitorList{};
  const std::string text = answer_text(build_preset(settings_dir, copy_settings(sh), monitors, build_info::version));

  const std::optional<fs::path> remembered = remembered_preset_folder(settings_dir);
  platform::SaveDialogRequest request;
  // Trimming only tests for a blank title; the dialog gets the title as it was given.
  const bool title_usable = title && !trim_white_space(*title).empty() && title->size() <= kTitleMaxBytes;
  request.title = title_usable ? *title : "Export preset";
  request.filter_description = "Ombrik preset (*.ombrikpreset)";
  request.filter_pattern = "*.ombrikpreset";
  request.file_name = std::string(kPresetFileName);
  request.default_extension = "ombrikpreset";
  request.folder = remembered ? remembered : default_preset_folder();

  // Without a dialog hook the outcome is treated as a failed dialog, which still saves to a
  // default folder.
  platform::SaveDialogOutcome chosen = hooks.save_dialog
                                           ? hooks.save_dialog(request)
                                           : platform::SaveDialogOutcome{platform::SaveDialogOutcome::Kind::failed,
                                                                         {}, "no dialog"};
  fs::path target;
  switch (chosen.kind) {
    case platform::SaveDialogOutcome::Kind::chosen:
      target = chosen.path;
      break;
    case platform::SaveDialogOutcome::Kind::cancelled:
      applog::log_info(sh.log, "preset_export", {{"ok", false}, {"cancelled", true}});
      return answer_text(json{{"ok", false}, {"cancelled", true}});
    case platform::SaveDialogOutcome::Kind::failed: {
      const std::optional<fs::path> folder = remembered ? remembered : default_preset_folder();
      if (!folder) return answer_text(json{{"ok", false}, {"error", "no folder to save into"}});
      // No dialog has asked about overwriting here, so an unused name is picked.
      target = unused_file_in(*folder, kPresetFileName);
      break;
    }
  }

  // A file in a folder of the user's choosing, to keep or share: it keeps the user's umask.
  std::error_code ec = write_file_replacing(target, text, FileAccess::user_document);
  // Returning here leaves the remembered folder as it was, so a failed target is not offered next
  // time.
  if (ec) {
    const std::string error = error_text(ec);
    applog::log_warn(sh.log, "preset_export", {{"ok", false}, {"error", error}});
    return answer_text(json{{"ok", false}, {"error", error}});
  }

  {
    (void)create_private_dirs(settings_dir);
    (void)write_file_synced(settings_dir / kPresetFolderFile, target.parent_path().string());
  }
  // Comes after the write so the file exists when it is shown. Failing to note the folder does not
  // stop this or change the answer.
  if (hooks.show_file) hooks.show_file(target);
  applog::log_info(sh.log, "preset_export",
                   {{"ok", true},
                    {"sections", static_cast<int64_t>(preset_section_names().size())},
                    {"bytes", static_cast<int64_t>(text.size())},
                    {"file", target.string()}});
  return answer_text(json{{"ok", true}, {"file", target.string()}});
}
