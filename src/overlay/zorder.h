#pragma once
// Keeping the Blind Spot overlay above the other overlay windows, and logging the
// overlay windows' stacking order.

#include <string>
#include <string_view>
#include <vector>

#include "applog.h"

// The overlay windows among titled windows (topmost first): the product prefix dropped,
// every window that is not an overlay left out (the control window, settings windows,
// the panel, the glass backing, the move-mode hint, the alert windows, the test overlay,
// presets), each cut to 40 characters.
std::vector<std::string> overlay_titles_in_order(const std::vector<std::string>& titles);

// True when the Blind Spot is the topmost overlay window, or there is none.
bool blindspot_on_top(const std::vector<std::string>& overlay_titles);

// Raises every Blind Spot window and logs "z_order".
void raise_blindspot(const applog::Log& log, std::string_view why);

// Threads: the raise 0.8 s after an overlay process's start, and 0.5 s after an edit
// line of the Blind Spot process.
void start_zorder_after_spawn(const applog::Log& log);
void raise_blindspot_later(const applog::Log& log, bool on);
