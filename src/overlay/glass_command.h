#pragma once
// The `overlay_glass` command of an overlay process.

#include "applog.h"
#include "webview/commands.h"

void add_overlay_glass(webview::CommandTable& table, const applog::Log& log);
