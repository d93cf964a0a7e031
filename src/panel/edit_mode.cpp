/*
 * Switches one overlay's move mode by a line to its process, and marks the child record only once
 * that line was sent. The group-move switch is a plain atomic flag that sends nothing itself.
 */
#include "panel/edit_mode.h"

#include <mutex>

#include "panel/move_mode.h"
#include "panel/panel_state.h"
#include "supervisor/child_table.h"
#include "supervisor/overlay_names.h"

bool set_overlay_edit_mode(PanelShared& sh, std::string_view name, bool on) {
  if (sh.shutting_down.load() || !is_known_overlay(name)) return false;
  const bool sent = send_child_line(sh, name, on ? "edit on" : "edit off");
  if (sent) {
    // Held for this block only: update_move_state below takes the same lock again.
    std::lock_guard lock(sh.children_lock);
    for (ChildRecord& r : sh.children) {
      if (r.name == name) r.edit = on;
    }
  }
  applog::log_info(sh.log, "edit_mode", {{"name", name}, {"on", on}, {"sent", sent}});
  if (sent) publish_children(sh);
  update_move_state(sh);
  return sent;
}

bool datablocks_group_move_on(const PanelState& panel) { return panel.datablocks_group_move.load(); }
void set_datablocks_group_move(PanelState& panel, bool on) { panel.datablocks_group_move.store(on); }
