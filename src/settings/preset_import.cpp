/*
 * Previews a preset file or applies it to the user's settings, answering both as JSON text. Both
 * ways check the file first and turn its relative window places into settings keys for the
 * monitors at hand. An import then backs up the settings file, saves the sections one by one,
 * saves the places and last tells the running windows to move. A failed check or backup ends it
 * before any setting changes; later failures are collected and reported together.
 */
#include "app_files.h"
#include "common/json_int.h"
#include "common/saturate.h"
#include "settings/preset_import.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

#include "applog.h"
#include "common/files.h"
#include "common/text.h"
#include "common/white_space.h"
#include "platform/files.h"
#include "settings/presets.h"
#include "settings/section_store.h"
#include "settings/shell_settings_save.h"
#include "settings/settings_state.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kBackupFailed = "could not make a backup of your settings first, so nothing was changed";

// Invalid UTF-8 is replaced in the output; with the default handler dump would throw on it.
std::string answer_text(const json& answer) { return answer.dump(-1, ' ', false, json::error_handler_t::replace); }

const json* member(const json& obj, const char* key) {
  // A value that is no object has no members, so callers need not test for that first.
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

bool is_non_negative_integer(const json& v) {
  // Unsigned is asked first because a value above the int64_t range would not survive the signed
  // read.
  return v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0);
}

int64_t capped_size(const json& v) {
  // A number that does not convert and a negative one both become 0, which the places code takes
  // as no size.
  return std::clamp<int64_t>(json_int64(v).value_or(0), 0, kPresetSizeCap);
}

// Edge plus the rounded share of the room, halves away from zero.
int32_t place_on(int32_t edge, double fraction, int64_t room) {
  // A fraction outside 0 to 1 is pulled to the nearer end, which keeps the result between the edge
  // and the edge plus the room. Edge 1920, fraction 0.25 and room 1000 give 2170.
  const double f = std::clamp(fraction, 0.0, 1.0);
  return saturate_i32(static_cast<double>(edge) + std::round(f * static_cast<double>(room)));
}

fs::path backup_candidate(const fs::path& folder, int64_t secs, int n) {
  std::string name = "settings-before-preset-" + std::to_string(secs);
  // The first candidate has no counter: for second 100 the names run
  // `settings-before-preset-100.json`, then `settings-before-preset-100-2.json`.
  if (n > 1) name += "-" + std::to_string(n);
  return folder / (name + ".json");
}

// The first candidate name that is not taken.
fs::path free_backup_name(const fs::path& folder, int64_t secs) {
  for (int n = 1;; ++n) {
    fs::path p = backup_candidate(folder, secs, n);
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as taken.
    if (!fs::exists(fs::symlink_status(p, ec))) return p;
  }
}

// Writes the bytes to a backup file that did not exist before: two imports within one
// second keep two backups.
Result<fs::path> write_new_backup(const fs::path& folder, int64_t secs, std::string_view bytes) {
  for (int n = 1; n < 10000; ++n) {
    fs::path p = backup_candidate(folder, secs, n);
    // Claimed empty first, so a failed write below removes only a file of ours.
    if (const std::error_code claimed = platform::write_file(p, "", platform::WriteMode::create_new)) {
      // Only a taken name moves on to the next number; any other error would meet each candidate
      // alike, so it ends the search.
      if (claimed == std::errc::file_exists) continue;
      return make_error(claimed.message());
    }
    if (std::error_code ec = write_file_synced(p, bytes)) {
      // The outcome of the removal is dropped so that the write error is the one reported.
      std::error_code ignored;
      fs::remove(p, ignored);
      return make_error(error_text(ec));
    }
    return p;
  }
  return make_error("no free backup name");
}

// Calls `visit(path, text)` for every text in `value` at any depth, with its path from
// the section (member names and array indexes, dotted); `visit` may change the text.
template <typename Visit>
void each_text(json& value, const std::string& path, Visit&& visit) {
  // The visitor gets a reference into `value`, so its changes land in the tree. Numbers, booleans
  // and nulls are passed over. The text in {"a": [{"b": "t"}]} is visited with the path `a.0.b`.
  if (value.is_string()) {
    visit(path, value.get_ref<std::string&>());
  } else if (value.is_object()) {
    for (auto& [k, v] : value.items()) each_text(v, path.empty() ? k : path + "." + k, visit);
  } else if (value.is_array()) {
    for (size_t i = 0; i < value.size(); ++i) {
      each_text(value[i], path.empty() ? std::to_string(i) : path + "." + std::to_string(i), visit);
    }
  }
}

// The section as the import saves it: without the private keys, and without its outside
// addresses unless the user kept them.
json imported_section(const json& value, bool keep_outside) {
  json section = strip_private_keys(value);
  if (!keep_outside) {
    each_text(section, "", [](const std::string&, std::string& text) {
      // The member stays in place with an empty text, so the section keeps its shape.
      if (is_outside_address(text)) text.clear();
    });
  }
  return section;
}

bool names_outside_address(std::string_view trimmed) {
  const std::string t = ascii_lower(trimmed);
  // An address without a scheme that starts with two slashes names a host too.
  if (t.rfind("//", 0) == 0) return true;
  const size_t sep = t.find("://");
  if (sep == std::string::npos || sep == 0) return false;
  for (size_t i = 0; i < sep; ++i) {
    const char c = t[i];
    const bool ok = (c >= 'a' && c <= 'z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  // One scheme is exempt, compared whole and in lower case: a longer scheme that merely begins
  // with it still counts as outside.
  return t.compare(0, sep, "ombrik") != 0;
}

}  // namespace

// Read as each reader of the text will: the program trims White_Space (U+0085 too), the
// pages' trim() also U+FEFF. An address either one finds counts.
bool is_outside_address(std::string_view text) {
  return names_outside_address(trim_white_space(text)) || names_outside_address(trim_js_white_space(text));
}

json preset_outside_addresses(const json& preset) {
  json found = json::array();
  const json* sections = member(preset, "sections");
  if (!sections || !sections->is_object()) return found;
  for (const auto& [name, value] : sections->items()) {
    // The same filter and key stripping as in preset_import, so the list holds the addresses an
    // import would clear.
    if (!is_preset_section_name(name) || !value.is_object()) continue;
    json section = strip_private_keys(value);
    each_text(section, "", [&](const std::string& path, std::string& text) {
      if (is_outside_address(text)) found.push_back({{"section", name}, {"member", path}, {"address", text}});
    });
  }
  return found;
}

json preset_places_to_keys(const json& preset, const MonitorList& monitors) {
  // `mon` is an index into this sorted order, not into the order the caller passed.
  const MonitorList sorted = sort_monitor_rects(monitors);
  json keys = json::object();
  const json* places = member(preset, "places");
  if (!places || !places->is_object()) return keys;
  for (std::string_view name : preset_place_names()) {
    const json* entry = member(*places, std::string(name).c_str());
    if (!entry || !entry->is_object()) continue;
    const std::string n(name);
    const json* wj = member(*entry, "w");
    const json* hj = member(*entry, "h");
    const int64_t w = wj && is_non_negative_integer(*wj) ? capped_size(*wj) : 0;
    const int64_t h = hj && hj->is_number_integer() ? capped_size(*hj) : 0;
    // Width and height are written only as a pair; with one of them missing or 0 the record keeps
    // both of its sizes.
    if (w > 0 && h > 0) {
      keys[n + "_w"] = w;
      keys[n + "_h"] = h;
    }
    if (const json* on = member(*entry, "on"); on && on->is_boolean()) keys[n + "_enabled"] = on->get<bool>();

    const json* fx = member(*entry, "fx");
    const json* fy = member(*entry, "fy");
    // The size and the switch above are already written by now, so an entry without usable
    // fractions, or a call with no monitors, still carries those.
    if (!fx || !fx->is_number() || !fy || !fy->is_number() || sorted.empty()) continue;
    size_t index = 0;
    if (const json* mon = member(*entry, "mon"); mon && is_non_negative_integer(*mon)) {
      const uint64_t m = mon->is_number_unsigned() ? mon->get<uint64_t>() : static_cast<uint64_t>(mon->get<int64_t>());
      // A monitor number past the end falls back to the first one, as a missing number does.
      index = m < sorted.size() ? static_cast<size_t>(m) : 0;
    }
    const MonitorRect& m = sorted[index];
    // The room is what the window leaves free on the monitor, in 64 bits so that the sums cannot
    // overflow. A monitor from 1920 to 3840 and a width of 400 leave 1520, so a fraction of 0.5
    // puts x at 2680. A window wider than the monitor has room 0 and sits at the left edge.
    const int64_t room_x = std::max<int64_t>(0, int64_t{m.right} - (w + m.left));
    const int64_t room_y = std::max<int64_t>(0, int64_t{m.bottom} - (h + m.top));
    keys[n + "_x"] = place_on(m.left, fx->get<double>(), room_x);
    keys[n + "_y"] = place_on(m.top, fy->get<double>(), room_y);
    // Kinds placed by `record_when_placed` use their stored position only once this flag is set.
    keys[n + "_placed"] = true;
  }
  return keys;
}

std::string preset_preview(std::string_view text, const MonitorList& monitors) {
  Result<json> checked = check_preset_file(text);
  if (!checked) return answer_text(json{{"ok", false}, {"error", checked.error()}});
  const json& preset = *checked;
  json sections = json::array();
  // `at` throws on a missing member, so this relies on check_preset_file to refuse a preset
  // without `sections`.
  for (const auto& [name, _] : preset.at("sections").items()) {
    if (is_preset_section_name(name)) sections.push_back(name);
  }
  const json* version = member(preset, "version");
  return answer_text(json{{"ok", true},
                          {"from_version", version ? *version : json(nullptr)},
                          {"sections", std::move(sections)},
                          {"places", preset_places_to_keys(preset, monitors)},
                          {"monitors", monitors.size()},
                          {"outside", preset_outside_addresses(preset)}});
}

std::string preset_import(SettingsShared& sh, std::string_view text, const PresetImportHooks& hooks, bool keep_outside) {
  Result<json> checked = check_preset_file(text);
  if (!checked) return answer_text(json{{"ok", false}, {"error", checked.error()}});
  const json& preset = *checked;
  const fs::path settings_dir = settings_dir_of(sh.app_dir);

  const fs::path backups = settings_dir / "backups";
  (void)create_private_dirs(backups);
  // Without a clock hook the system time is used; a negative time becomes 0.
  const int64_t secs = std::max<int64_t>(0, hooks.unix_secs ? hooks.unix_secs() : unix_ms_now() / 1000);
  fs::path backup;
  // The backup has to come before the first section is saved, while the file still holds the old
  // settings.
  FileRead current = read_app_file(settings_file_of(settings_dir), kSettingsFileMaxBytes);
  if (current.not_found()) {
    // A missing settings file is no failure: there are no bytes to copy, so only a name is chosen.
    backup = free_backup_name(backups, secs);
  } else {
    if (!current.ok()) return answer_text(json{{"ok", false}, {"error", kBackupFailed}});
    Result<fs::path> written = write_new_backup(backups, secs, current.bytes);
    if (!written) return answer_text(json{{"ok", false}, {"error", kBackupFailed}});
    backup = *written;
  }

  json applied = json::array();
  std::vector<std::string> failed;
  for (const auto& [name, value] : preset.at("sections").items()) {
    if (!is_preset_section_name(name) || !value.is_object()) continue;
    // Each section is saved on its own: a failure is noted and the loop goes on, and sections
    // already saved stay saved.
    Result<std::string> saved = save_settings_section(settings_dir, name, imported_section(value, keep_outside));
    if (saved) {
      applied.push_back(name);
    } else {
      applog::log_error(sh.log, "section_save_failed", {{"section", name}, {"err", saved.error()}});
      failed.push_back(name + " (" + saved.error() + ")");
    }
  }

  // Without a monitors hook the list is empty, so no positions come out, only sizes and switches.
  const json keys = preset_places_to_keys(preset, hooks.monitors ? hooks.monitors() : MonitorList{});
  const bool places_saved = settings_patch_and_save(sh, keys);
  // A window moved to a place that was not saved would jump back at its next start.
  if (places_saved && hooks.send_child_line) {
    for (std::string_view name : preset_place_names()) {
      const std::string n(name);
      auto x = keys.find(n + "_x");
      auto y = keys.find(n + "_y");
      // Only names that got both coordinates are moved. The line sent reads like `move 2680 40`.
      if (x == keys.end() || y == keys.end() || !x->is_number_integer() || !y->is_number_integer()) continue;
      hooks.send_child_line(name, "move " + std::to_string(x->get<int64_t>()) + " " + std::to_string(y->get<int64_t>()));
    }
  }

  // Logged before `applied` is moved into the answer, which would lose its count.
  applog::log_info(sh.log, "preset_import",
                   {{"sections", static_cast<int64_t>(applied.size())},
                    {"places", places_saved},
                    {"backup", backup.filename().string()}});

  json answer{{"sections", std::move(applied)}, {"backup", backup.string()}, {"restart", false}};
  std::string error;
  if (!failed.empty()) {
    error = "some settings of the preset could not be saved:";
    // The names are joined as `a (reason); b (reason)`, with a plain space before the first.
    for (size_t i = 0; i < failed.size(); ++i) error += (i ? "; " : " ") + failed[i];
  }
  if (!places_saved) {
    if (!error.empty()) error += ". ";
    error += "the window places of the preset could not be saved";
  }
  // A partial failure gives `ok` false but still lists the saved sections and the backup path, so
  // the caller can tell what was changed.
  answer["ok"] = error.empty();
  if (!error.empty()) answer["error"] = error;
  return answer_text(answer);
}
