#pragma once
// Dragging an overlay window in move mode and resizing it from its corners: the page
// starts each through a command; a thread of its own follows the pointer or waits for
// the button's release, and the results go to the shell in the position and size files.

#include <filesystem>

#include "applog.h"
#include "webview/commands.h"

// Adds `overlay_drag_begin`, `overlay_locked`, `overlay_resize_begin`,
// `overlay_resize_place` and `overlay_size_drop` to the overlay process's table.
void add_drag_commands(webview::CommandTable& table, const applog::Log& log, const std::filesystem::path& root);
