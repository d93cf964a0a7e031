/*
 * Builds the JSON that the panel page polls for, out of the child processes, the settings, the
 * layout file and the notices in the overlays' logs. A poll first gathers its inputs, with files
 * represented by their versions, and compares them with those of the last kept answer. Only when
 * they differ, or a file changed too recently, is the model built again. A generation number goes
 * out with the answer, and a page that sends the current one back gets an empty text. Shared state
 * is copied or replaced under short locks, while logs are read and the model is built outside
 * them.
 */
#include "panel/panel_model.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "app_files.h"
#include "common/json_depth.h"
#include "engineer/engineer_switch.h"
#include "panel/overlay_toggle.h"
#include "panel/panel_layout.h"
#include "platform/files.h"
#include "settings/datablock_rows.h"
#include "settings/section_store.h"
#include "supervisor/overlay_names.h"
#include "supervisor/tick_duties.h"
#include "webview/commands.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

// The first match wins: a stopped overlay is "off" even while all are hidden, and hiding all
// outranks the overlay's own notice. For a running overlay, "hidden: in menu | speed=0" gives
// "waiting" with the reason "in menu"; without " | " the whole rest is the reason.
RealState overlay_status_text(bool active, std::string_view state, bool hide_all, std::string_view notice) {
  if (!active || (state != "running" && state != "restarting")) return {"off", ""};
  if (hide_all) return {"hidden_all", kHiddenAllWhy};
  constexpr std::string_view kHidden = "hidden: ";
  // A page may follow the reason with " | " and facts for the log; the panel shows the reason.
  if (notice.substr(0, kHidden.size()) == kHidden) {
    const std::string_view why = notice.substr(kHidden.size());
    return {"waiting", std::string(why.substr(0, why.find(" | ")))};
  }
  return {"on", ""};
}

// Walks the lines from the end, so the newest notice is found first and older lines need no
// parsing.
std::optional<std::string> last_notice_in(std::string_view tail) {
  size_t end = tail.size();
  while (end > 0) {
    // Searching from `end - 1` leaves out the newline at `end` that closed this line. For "a\nb\n"
    // the lines seen are "", "b" and "a".
    const size_t nl = tail.rfind('\n', end - 1);
    const size_t begin = nl == std::string_view::npos ? 0 : nl + 1;
    const std::string_view line = tail.substr(begin, end - begin);
    // The plain text search spares most work, as only a line holding the key is parsed. The first
    // line may be cut short by the tail read, so one that yields no object is passed over.
    if (line.find("\"notice\":") != std::string_view::npos) {
      const json j = parse_json_bounded(line).value;
      if (j.is_object()) {
        const auto it = j.find("notice");
        if (it != j.end() && it->is_string()) return it->get<std::string>();
      }
    }
    if (nl == std::string_view::npos) break;
    end = nl;
  }
  return std::nullopt;
}

// Entries for single data blocks fold into one group row at the place of the first:
// ["datablocks:a", "x", "datablocks"] becomes ["datablocks", "x"]. Other duplicates stay in and
// are dropped by `panel_display_names`.
std::vector<std::string> clean_layout_order(const json& layout) {
  std::vector<std::string> out;
  const auto it = layout.find("order");
  if (it == layout.end() || !it->is_array()) return out;
  bool group_placed = false;
  for (const json& e : *it) {
    if (!e.is_string()) continue;
    const std::string& name = e.get_ref<const std::string&>();
    if (name == "datablocks" || name.rfind("datablocks:", 0) == 0) {
      if (!group_placed) out.emplace_back("datablocks");
      group_placed = true;
      continue;
    }
    out.push_back(name);
  }
  return out;
}

namespace {

std::vector<std::string> text_entries(const json& layout, const char* key) {
  std::vector<std::string> out;
  const auto it = layout.find(key);
  if (it == layout.end() || !it->is_array()) return out;
  for (const json& e : *it) {
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

bool contains(const std::vector<std::string>& v, std::string_view s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// The last `kNoticeTailBytes` of a file; empty when it cannot be read.
std::string read_tail(const fs::path& path) {
  FileRead read = read_app_file(path, kNoticeTailBytes, platform::ReadPart::tail);
  return read.ok() ? std::move(read.bytes) : std::string();
}

using Notices = std::map<std::string, std::string, std::less<>>;

// Only a running overlay's notice is shown, so only the logs of `active` are read.
Notices overlay_notices(PanelShared& sh, const std::vector<std::string>& active,
                        std::chrono::steady_clock::time_point now) {
  {
    std::lock_guard lock(sh.notices_lock);
    // A caller whose `now` lies before the last read would get a negative age that passes as
    // fresh, hence the first comparison. A different list of running overlays also ends the cache
    // early.
    if (sh.notices_read_at && now >= *sh.notices_read_at && now - *sh.notices_read_at < kNoticeCacheAge &&
        sh.notices_of == active) {
      return sh.notices;
    }
  }
  // The logs are read outside the lock; two callers at once both read, and either copy is current.
  Notices fresh;
  const fs::path logs = sh.app_dir / "logs";
  for (const std::string& name : active) {
    // An overlay whose log has no notice gets no entry, which later reads as an empty notice.
    if (auto notice = last_notice_in(read_tail(logs / ("overlay-" + name + ".log")))) fresh.emplace(name, *notice);
  }
  std::lock_guard lock(sh.notices_lock);
  sh.notices = fresh;
  sh.notices_of = active;
  sh.notices_read_at = now;
  return fresh;
}

// An older version could take the Data Blocks row off the panel for good: it comes
// back once.
void repair_layout_once(PanelShared& sh) {
  // The exchange lets only the first caller through; later polls skip the file access altogether.
  if (sh.layout_repair_done.exchange(true)) return;
  bool repaired = false;
  const bool saved = update_panel_layout(sh, [&](json& layout) {
    const auto flag = layout.find("db_restored_166");
    // Answering false leaves the file unwritten, here because the repair was already made.
    if (flag != layout.end() && *flag == true) return false;
    const auto removed = layout.find("removed");
    if (removed == layout.end() || !removed->is_array()) return false;
    json kept = json::array();
    for (const json& e : *removed) {
      if (e == "datablocks") {
        repaired = true;
      } else {
        kept.push_back(e);
      }
    }
    if (!repaired) return false;
    *removed = std::move(kept);
    // Saved together with the repair, so a later removal by the user stands.
    layout["db_restored_166"] = true;
    return true;
  });
  if (repaired) applog::log_info(sh.log, "panel_layout_datablocks_restored", {{"saved", saved}});
}

}  // namespace

// Saved order comes first, then built rows the order does not mention, in table order. With built
// [a, b, c], order [c, x] and removed [a] the result is [c, b]: x is not built, and b is new to
// the layout.
std::vector<std::string> panel_display_names(const json& layout, const std::vector<std::string>& built) {
  const std::vector<std::string> order = clean_layout_order(layout);
  const std::vector<std::string> removed = text_entries(layout, "removed");
  std::vector<std::string> out;
  for (const std::string& name : order) {
    if (contains(built, name) && !contains(removed, name) && !contains(out, name)) out.push_back(name);
  }
  for (const std::string& name : built) {
    if (!contains(order, name) && !contains(removed, name)) out.push_back(name);
  }
  return out;
}

namespace {

std::vector<std::string> built_names(const fs::path& app_dir, const std::vector<DatablockName>& blocks) {
  std::vector<std::string> out;
  // The data blocks row is built even when no block exists; the model then marks it as empty.
  for (const OverlaySwitchRow& row : panel_overlay_table()) {
    if (row.name == "datablocks" || is_available_overlay(app_dir, row.name, blocks)) out.emplace_back(row.name);
  }
  return out;
}

bool is_active(std::string_view state) { return state == "running" || state == "restarting"; }

// The files are taken by their versions before they are read, so a change in between
// is seen by the next poll.
std::vector<PanelModelInputs::Child> child_inputs(PanelShared& sh) {
  // Copies what the model needs, so `children_lock` is not held while logs are read or JSON is
  // built.
  std::vector<PanelModelInputs::Child> out;
  std::lock_guard lock(sh.children_lock);
  for (const ChildRecord& r : sh.children) out.push_back({r.name, r.state, r.edit});
  return out;
}

// The table's rows whose process runs, in the table's order.
std::vector<std::string> active_rows(const std::vector<PanelModelInputs::Child>& children) {
  std::vector<std::string> active;
  for (const OverlaySwitchRow& row : panel_overlay_table()) {
    const auto child = std::find_if(children.begin(), children.end(),
                                    [&](const PanelModelInputs::Child& c) { return c.name == row.name; });
    if (child != children.end() && is_active(child_state_text(child->state))) active.emplace_back(row.name);
  }
  return active;
}

// This is the key of the answer cache: a new value that `model_json` depends on must be added
// here, or a change to it can leave the old answer in use.
PanelModelInputs model_inputs(PanelShared& sh, std::chrono::steady_clock::time_point now) {
  PanelModelInputs in;
  in.children = child_inputs(sh);
  // Uses the children copied just above, so notices and states describe the same moment.
  in.notices = overlay_notices(sh, active_rows(in.children), now);
  in.blocks = datablock_names_snapshot();
  in.layout_file = platform::file_version(panel_layout_path(sh.app_dir));
  in.settings_file = platform::file_version(settings_file_of(settings_dir_of(sh.app_dir)));
  in.engineer_file = platform::file_version(engineer_flag_path(sh.app_dir));
  in.revision = panel_revision(sh.tick);
  in.selected = sh.panel_selected.load();
  in.hide_all = sh.hide_all.load();
  in.stay_open = sh.panel_stay_open.load();
  in.group_move = sh.datablocks_group_move.load();
  {
    std::lock_guard lock(sh.settings_lock);
    in.blocks_enabled = sh.settings.datablocks_enabled;
    in.auto_hide = sh.settings.panel_auto_hide;
    in.at_start = sh.settings.panel_at_start;
  }
  return in;
}

// A version younger than this may hide a later write of the same size in the same tick
// of the file system's clock (whole seconds on some), so it is not trusted yet.
constexpr auto kFileSettle = std::chrono::seconds(2);

// A file changed at 12:00:00 is unsettled at 12:00:01 and settled from 12:00:02 on. A file without
// a version does not hold the answer back.
bool settled(const PanelModelInputs& in, std::chrono::system_clock::time_point wall) {
  for (const auto* file : {&in.layout_file, &in.settings_file, &in.engineer_file}) {
    if (*file && (*file)->changed + kFileSettle > wall) return false;
  }
  return true;
}

// Rows are first made for all built names, then laid out: the displayed ones in panel order, the
// removed ones as a list the user can add back from.
json model_json(PanelShared& sh, const PanelModelInputs& in) {
  std::map<std::string, std::string, std::less<>> states;
  for (const PanelModelInputs::Child& c : in.children) states.emplace(c.name, child_state_text(c.state));
  const auto state_of = [&](std::string_view name) -> std::string {
    const auto it = states.find(name);
    return it == states.end() ? std::string() : it->second;
  };
  const auto& table = panel_overlay_table();

  std::map<std::string, json, std::less<>> rows;
  const std::vector<std::string> built = built_names(sh.app_dir, in.blocks);
  for (const std::string& name : built) {
    // Always has a value, since the built names come from the same table.
    const auto index = panel_row_index(name);
    json row = {{"name", name}, {"title", table[*index].title}, {"settings", name}, {"picked", *index == in.selected}};
    if (name == "datablocks") {
      const std::vector<DatablockRow> blocks = datablock_rows(read_settings_section(settings_dir_of(sh.app_dir), "datablocks"));
      bool some_active = false;
      json list = json::array();
      for (const DatablockRow& b : blocks) {
        // One running block is enough for the group to count as running.
        some_active = some_active || is_active(state_of(b.name));
        list.push_back({{"name", b.name}, {"label", b.label}, {"shown", b.shown}});
      }
      const std::string state = some_active ? "running" : "stopped";
      const RealState real = overlay_status_text(some_active, state, in.hide_all, "");
      // `master_off` needs the saved switch off, at least one block and none running, so a block
      // that still runs keeps it false. The group passes no notice above and therefore never reads
      // "waiting".
      row.update({{"enabled", some_active},
                  {"state", state},
                  {"real", real.real},
                  {"why", real.why},
                  {"shown", real.real == "on"},
                  {"blocks", std::move(list)},
                  {"empty", blocks.empty()},
                  {"master", in.blocks_enabled},
                  {"master_off", !in.blocks_enabled && !blocks.empty() && !some_active},
                  {"count", static_cast<int64_t>(blocks.size())},
                  {"group_move", !blocks.empty() && in.group_move},
                  {"move_off", blocks.empty()}});
    } else {
      const std::string state = state_of(name);
      const auto notice = in.notices.find(name);
      const RealState real = overlay_status_text(is_active(state), state, in.hide_all,
                                                 notice == in.notices.end() ? std::string_view() : notice->second);
      row.update({{"enabled", is_active(state)},
                  {"state", state},
                  {"real", real.real},
                  {"why", real.why},
                  {"shown", real.real == "on"}});
    }
    rows.emplace(name, std::move(row));
  }

  const json layout = read_panel_layout(sh.app_dir);
  json overlays = json::array();
  // `at` finds each name, because the displayed names are a subset of the built ones.
  for (const std::string& name : panel_display_names(layout, built)) overlays.push_back(rows.at(name));
  const std::vector<std::string> removed = text_entries(layout, "removed");
  json available = json::array();
  for (const std::string& name : built) {
    if (contains(removed, name)) available.push_back({{"name", name}, {"title", rows.at(name)["title"]}});
  }
  const bool moving = std::any_of(in.children.begin(), in.children.end(), [&](const PanelModelInputs::Child& c) {
    return c.edit && is_known_overlay(c.name, in.blocks);
  });
  const auto collapsed = layout.find("collapsed");
  // `auto_hide` is what applies now, with staying open taken into account, while `auto_hide_keys`
  // is the setting as saved.
  return json{{"overlays", std::move(overlays)},
              {"selected", in.selected},
              {"rev", in.revision},
              {"hidden_all", in.hide_all},
              {"moving", moving},
              {"available", std::move(available)},
              {"collapsed", collapsed != layout.end() && *collapsed == true},
              {"auto_hide", in.auto_hide && !in.stay_open},
              {"at_start", in.at_start},
              {"auto_hide_keys", in.auto_hide}};
}

// The text for a poll from the last model kept; under `answer_lock`.
std::string answer_text(PanelShared& sh, std::optional<int64_t> since) {
  if (since && *since == sh.answer_gen) return {};
  // The model is an object: its generation goes in before the closing brace.
  std::string text = sh.answer_body;
  // With generation 7, {"a":1} becomes {"a":1,"sig":7} and {} becomes {"sig":7}. The body must not
  // be empty, which holds because it is stored before this is called.
  text.pop_back();
  text += (text.size() > 1 ? ",\"sig\":" : "\"sig\":") + std::to_string(sh.answer_gen) + "}";
  return text;
}

}  // namespace

std::vector<std::string> panel_built_names(const fs::path& app_dir) {
  return built_names(app_dir, datablock_names_snapshot());
}

json panel_state_json(PanelShared& sh, std::chrono::steady_clock::time_point now) {
  repair_layout_once(sh);
  return model_json(sh, model_inputs(sh, now));
}

std::string panel_state_text(PanelShared& sh, std::optional<int64_t> since, std::chrono::steady_clock::time_point now,
                             std::chrono::system_clock::time_point wall) {
  // Before the inputs are taken: its write is one of them.
  repair_layout_once(sh);
  PanelModelInputs in = model_inputs(sh, now);
  const bool trusted = settled(in, wall);
  {
    std::lock_guard lock(sh.answer_lock);
    // After a reset `answer_inputs` is empty and equals no inputs, so the model is built anew.
    if (trusted && sh.answer_inputs == in) return answer_text(sh, since);
  }
  // Built outside the lock; two polls at once both build, and either answer is current.
  std::string body = model_json(sh, in).dump();
  std::lock_guard lock(sh.answer_lock);
  ++sh.answer_builds;
  if (trusted) {
    sh.answer_inputs = std::move(in);
  } else {
    // Forgetting the inputs makes the next poll build again, until the files have settled.
    sh.answer_inputs.reset();
  }
  // The generation moves only when the text differs. If the page holds 5 and a rebuild gives the
  // same text, it gets an empty answer; a different text goes out as 6.
  if (body != sh.answer_body) {
    sh.answer_body = std::move(body);
    ++sh.answer_gen;
  }
  return answer_text(sh, since);
}

void publish_overlay_notices(PanelShared& sh, std::chrono::steady_clock::time_point now) {
  Notices fresh = overlay_notices(sh, active_rows(child_inputs(sh)), now);
  {
    std::lock_guard lock(sh.notices_lock);
    // Compared with what was last announced, not with the cache, which a poll may already have
    // refreshed.
    if (fresh == sh.notices_told) return;
    sh.notices_told = std::move(fresh);
  }
  // Called after the lock is released, so whoever reacts can take `notices_lock`.
  sh.changes.changed(kShellTopic);
}

void add_panel_model_commands(webview::CommandTable& table, PanelHandle sh) {
  table.add({"panel_state", {{"since", webview::ArgKind::integer, true}}, [sh](const json& args) -> Result<json> {
               const auto it = args.find("since");
               // A missing or non-integer `since` gets the full model, as on a page's first poll.
               const std::optional<int64_t> since =
                   it != args.end() && it->is_number_integer() ? std::optional<int64_t>(it->get<int64_t>()) : std::nullopt;
               return json(panel_state_text(*sh, since));
             }});
}
