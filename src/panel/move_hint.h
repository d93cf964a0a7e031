#pragma once
// The move hint: a thin bar at the top of the main monitor while any overlay is being
// moved, naming the Move-all key, with a Done button. Made once on a thread of its own
// when move mode first starts, then only shown and hidden; it never takes the focus.

#include "common/geom.h"
#include "overlay/placement.h"
#include "panel/panel_state.h"
#include "webview/window.h"

inline constexpr const char* kMoveHintLabel = "move-hint";
inline constexpr int32_t kMoveHintW = 600;  // logical pixels
inline constexpr int32_t kMoveHintH = 52;

// Centred on the main monitor, 12 px below its top; (40, 12) without a monitor.
Point default_move_hint_position(const MonitorList& monitors, double scale);

bool move_hint_exists();

// The shell's small floating windows (the move hint, the overlay panel): made hidden,
// without a frame, transparent, on top and never focused; the page sizes them.
webview::WindowBuilder floating_window(std::string label, std::string page, std::string title, int32_t w, int32_t h);

// Shows the bar on top without activating it and wakes its page, or hides it.
void show_move_hint(bool show);

// Makes the window on a thread of the shell's set; the caller has marked the creation
// as running (`move_hint_creating`), and the thread clears the mark when done.
void start_move_hint_thread(PanelShared& sh);
