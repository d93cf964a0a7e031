#pragma once
// The stream pages' commands: the picture store's saves (the shell's table), its reads
// (both tables) and the branding strip's spot save (the overlay process's table).

#include <filesystem>
#include <functional>
#include <string>

#include "applog.h"
#include "webview/commands.h"

// `stream_asset_save`, `tiktok_asset_save`, `stream_asset_read` and `tiktok_asset_read`.
void add_stream_shell_commands(webview::CommandTable& table, std::function<const applog::Log&()> log,
                               std::filesystem::path app_dir);

// `stream_asset_read`, `tiktok_asset_read` and `stream_brand_save`; `overlay_name` gives
// this process's overlay name (empty before it is known).
void add_stream_overlay_commands(webview::CommandTable& table, const applog::Log& log, std::filesystem::path root,
                                 std::function<std::string()> overlay_name);
