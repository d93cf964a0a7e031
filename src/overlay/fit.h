#pragma once
// The overlay commands around the window's size: fitting it to the page's content,
// the room the page may use, and the delayed position file after an anchored fit.

#include <filesystem>

#include "applog.h"
#include "webview/commands.h"

// Adds `overlay_fit` and `overlay_room` to the overlay process's table.
void add_fit_commands(webview::CommandTable& table, const applog::Log& log, const std::filesystem::path& root);
