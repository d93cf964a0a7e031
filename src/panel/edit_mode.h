#pragma once
// Move mode of one overlay as the shell switches it, and the switch under which data
// blocks move as a group. The rest of move mode (move-all, the shell-state file and the
// move hint) belongs to the overlay panel.

#include <string_view>

struct PanelShared;
struct PanelState;

// Sends `edit on` or `edit off` to the overlay's process and marks its child record
// when the line got there; logs "edit_mode". False while the shell shuts down, for a
// name that is no overlay child, and when the line was not written.
bool set_overlay_edit_mode(PanelShared& sh, std::string_view name, bool on);

// The data-block group-move switch: on while data blocks move as a group.
bool datablocks_group_move_on(const PanelState& panel);
void set_datablocks_group_move(PanelState& panel, bool on);
