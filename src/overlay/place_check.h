#pragma once
// Putting an overlay window back on its stored place when it has drifted: when the
// shell shows or unhides it, and when its page asks.

#include <filesystem>
#include <string_view>

#include "applog.h"

// Does nothing in move mode or during a drag, without a window, or when the settings
// file cannot be read. Logs "position_drift" when it moves the window back, then
// "position_restore".
void place_check(const std::filesystem::path& root, const applog::Log& log, std::string_view source);
