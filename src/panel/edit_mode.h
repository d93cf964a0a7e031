#pragma once
// Move mode of one overlay as the shell switches it, and the switch under which data
// blocks move as a group. Move all, hide all and what is published: panel/move_mode.h.

#include <string_view>

struct PanelShared;
struct PanelState;

// Sends `edit on` or `edit off` to the overlay's process and marks its child record
// when the line got there; logs "edit_mode" and publishes the move state. False, with
// nothing logged, while the shell shuts down and for a name that is no known overlay;
// false when the line was not written.
bool set_overlay_edit_mode(PanelShared& sh, std::string_view name, bool on);

// The data-block group-move switch: on while data blocks move as a group.
bool datablocks_group_move_on(const PanelState& panel);
void set_datablocks_group_move(PanelState& panel, bool on);
