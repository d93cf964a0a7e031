#pragma once
// Move all and hide all across every overlay process, the data-block group move, and
// what is published after each change: settings/shell-state.json for the Stream Deck,
// and the move hint while anything is being moved. Each runs on whichever thread calls
// it; the child-table lock is taken for one short step at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "panel/panel_state.h"
#include "webview/commands.h"

enum class SwitchMode { off = 0, on = 1, toggle = 2 };

// Every overlay in or out of move mode; answers the new move-all state (false while
// the shell shuts down). Ending it collects the dropped positions first.
bool set_move_all(PanelShared& sh, SwitchMode mode);

// Every overlay hidden or shown; answers the new hide-all flag (unchanged while the
// shell shuts down). Hiding takes an overlay out of move mode first.
bool set_hide_all(PanelShared& sh, SwitchMode mode);

// The data blocks in or out of move mode as a group; answers the new group-move flag.
bool datablocks_group_move(PanelShared& sh, bool on);

// Writes shell-state.json and shows, hides or creates the move hint.
void update_move_state(PanelShared& sh);

// Whether some overlay child is in move mode.
bool any_overlay_moving(PanelShared& sh);

// The 23 registry kinds in registry order, then the current data-block names.
std::vector<std::string> overlay_order();

// The text of shell-state.json: compact, keys `hidden_all`, `moving`, `ts` in order.
std::string shell_state_text(bool hidden_all, bool moving, int64_t ts_ms);

// `overlays_move_all`, `overlays_hide_all`, `move_hint_done`, `datablocks_group_move`.
void add_move_commands(webview::CommandTable& table, PanelHandle sh);
