#pragma once
// The overlay process's command table (the router its page invokes). Each command's
// handler lives with the work it does; this table only names them.

#include <filesystem>

#include "applog.h"
#include "webview/commands.h"

webview::CommandTable overlay_invoke_router(const applog::Log& log, const std::filesystem::path& root);
