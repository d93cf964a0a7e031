/*
 * Puts all overlays in or out of move mode, or out of sight, by sending each process its line in
 * turn and then publishing the combined state. Whether anything moves is worked out from the edit
 * marks in the child records each time, and update_move_state turns the answer into the state file
 * and the hint. The two modes exclude each other at the switch: hiding ends editing first, and
 * starting a move ends hide all first.
 */
#include "panel/move_mode.h"

#include <utility>

#include "common/files.h"
#include "panel/edit_mode.h"
#include "panel/move_hint.h"
#include "panel/position_commands.h"
#include "settings/catalogue.h"
#include "settings/section_store.h"
#include "supervisor/child_table.h"
#include "supervisor/overlay_names.h"
#include "supervisor/tick_duties.h"
#include "webview/gui_thread.h"

using json = nlohmann::json;

namespace {

// The names of the child records in move mode, copied under the child-table lock.
std::vector<std::string> editing_children(PanelShared& sh) {
  std::vector<std::string> out;
  std::lock_guard lock(sh.children_lock);
  for (const ChildRecord& r : sh.children) {
    if (r.edit) out.push_back(r.name);
  }
  return out;
}

// A name without a child record counts as not editing.
bool child_editing(PanelShared& sh, std::string_view name) {
  std::lock_guard lock(sh.children_lock);
  for (const ChildRecord& r : sh.children) {
    if (r.name == name) return r.edit;
  }
  return false;
}

// `toggled` is the value a toggle should give, worked out by the caller: hide all passes its flag
// negated, move all passes whether nobody is moving.
bool mode_value(SwitchMode mode, bool toggled) {
  if (mode == SwitchMode::toggle) return toggled;
  return mode == SwitchMode::on;
}

}  // namespace

std::vector<std::string> overlay_order() {
  std::vector<std::string> out;
  for (const OverlayRegistryRow& row : overlay_registry()) out.emplace_back(row.name);
  for (const DatablockName& n : datablock_names_snapshot()) out.emplace_back(n.name);
  return out;
}

std::string shell_state_text(bool hidden_all, bool moving, int64_t ts_ms) {
  // Built by hand: the keys keep this order whatever the JSON library does.
  return std::string("{\"hidden_all\":") + (hidden_all ? "true" : "false") + ",\"moving\":" +
         (moving ? "true" : "false") + ",\"ts\":" + std::to_string(ts_ms) + "}";
}

bool any_overlay_moving(PanelShared& sh) {
  // The known-overlay test reads the data-block names under their own lock, so it runs
  // after the child-table lock is released.
  for (const std::string& name : editing_children(sh)) {
    if (is_known_overlay(name)) return true;
  }
  return false;
}

void update_move_state(PanelShared& sh) {
  const bool moving = any_overlay_moving(sh);
  // Written in place with one plain write: the Stream Deck plugin polls it.
  const auto dir = settings_dir_of(sh.app_dir);
  (void)create_private_dirs(dir);
  (void)write_file_synced(dir / "shell-state.json", shell_state_text(sh.hide_all.load(), moving, unix_ms_now()));

  // Without a GUI the state file is already written, and published_moving keeps its old value.
  if (!webview::gui_available()) return;
  const bool was = sh.published_moving.exchange(moving);
  const bool exists = move_hint_exists();
  // A missing hint does not end here even when the state is unchanged, so a creation that failed
  // earlier is tried again at the next update while something still moves.
  if (was == moving && exists) return;
  if (!exists) {
    // The exchange lets one caller start the thread and turns the others away. A change that comes
    // while the window is being made is not lost, since the thread reads published_moving before
    // it shows the bar.
    if (moving && !sh.move_hint_creating.exchange(true)) start_move_hint_thread(sh);
    return;
  }
  show_move_hint(moving);
  applog::log_info(sh.log, "move_hint", {{"open", moving}});
}

bool set_hide_all(PanelShared& sh, SwitchMode mode) {
  if (sh.shutting_down.load()) return sh.hide_all.load();
  const bool on = mode_value(mode, !sh.hide_all.load());
  // Listeners are told only of a real change, but the lines below go out either way, so a repeated
  // "on" sends `hide on` again.
  if (sh.hide_all.exchange(on) != on) sh.changes.changed(kShellTopic);
  int64_t overlays = 0;
  int64_t blocks = 0;
  for (const std::string& name : overlay_order()) {
    if (!is_available_overlay(sh.app_dir, name)) continue;
    // A hidden overlay leaves move mode first.
    if (on && child_editing(sh, name)) set_overlay_edit_mode(sh, name, false);
    if (send_child_line(sh, name, on ? "hide on" : "hide off")) {
      ++overlays;
      if (is_datablock_name(name)) ++blocks;
    }
  }
  applog::log_info(sh.log, "hide_all", {{"on", on}, {"overlays", overlays}, {"blocks", blocks}});
  update_move_state(sh);
  return on;
}

bool set_move_all(PanelShared& sh, SwitchMode mode) {
  if (sh.shutting_down.load()) return false;
  // One moving overlay is enough to make a toggle mean off: with 1 of 5 in move mode, nobody is
  // false and all five are sent `edit off`.
  const bool nobody = !any_overlay_moving(sh);
  const bool on = mode_value(mode, nobody);
  if (!on) {
    collect_dropped_positions(sh);
    if (sh.datablocks_group_move.load()) {
      set_group_move_flag(sh, false);
      applog::log_info(sh.log, "datablocks_group_move", {{"on", false}, {"why", "move_all off"}});
    }
  } else if (sh.hide_all.load()) {
    // Everything is shown before it is moved.
    set_hide_all(sh, SwitchMode::off);
  }
  int64_t overlays = 0;
  int64_t blocks = 0;
  for (const std::string& name : overlay_order()) {
    if (!is_available_overlay(sh.app_dir, name)) continue;
    if (set_overlay_edit_mode(sh, name, on)) {
      ++overlays;
      if (is_datablock_name(name)) ++blocks;
    }
  }
  applog::log_info(sh.log, "move_all", {{"on", on}, {"overlays", overlays}, {"blocks", blocks}});
  // set_overlay_edit_mode has published after each overlay already; this call also covers a run in
  // which no overlay was available.
  update_move_state(sh);
  return on;
}

bool datablocks_group_move(PanelShared& sh, bool on) {
  const std::vector<DatablockName> names = datablock_names_snapshot();
  // Without data blocks the group cannot be switched on, and the answer is false.
  const bool flag = on && !names.empty();
  set_group_move_flag(sh, flag);
  bool others_editing = false;
  {
    std::lock_guard lock(sh.children_lock);
    for (const ChildRecord& r : sh.children) {
      // An edited child that is no data block stands for a running move all, even if it is the
      // only one being moved.
      if (r.edit && !is_datablock_name(r.name)) others_editing = true;
    }
  }
  // While move all runs, switching the group off leaves the blocks in move mode.
  int64_t reached = 0;
  if (flag || !others_editing) {
    for (const DatablockName& n : names) {
      if (set_overlay_edit_mode(sh, n.name, flag)) ++reached;
    }
  }
  applog::log_info(sh.log, "datablocks_group_move",
                   {{"on", flag}, {"blocks", static_cast<int64_t>(names.size())}, {"reached", reached}, {"why", "panel"}});
  advance_panel_revision(sh);
  return flag;
}

void add_move_commands(webview::CommandTable& table, PanelHandle sh) {
  table.add({"overlays_move_all", {}, [sh](const json&) -> Result<json> {
               return json(set_move_all(*sh, SwitchMode::toggle));
             }});
  table.add({"overlays_hide_all", {}, [sh](const json&) -> Result<json> {
               return json(set_hide_all(*sh, SwitchMode::toggle));
             }});
  table.add({"move_hint_done", {}, [sh](const json&) -> Result<json> {
               // Off rather than toggle, so that Done never starts a move when nothing is moving
               // any more.
               set_move_all(*sh, SwitchMode::off);
               return json(false);
             }});
  table.add({"datablocks_group_move", {{"on", webview::ArgKind::boolean}}, [sh](const json& args) -> Result<json> {
               return json(datablocks_group_move(*sh, args.at("on").get<bool>()));
             }});
}
