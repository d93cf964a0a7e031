#pragma once
// The Track Map's marker pictures: `trackmap_logo_save` stores one as a data URL in
// `trackmap/<name>.dataurl` under the application folder, or removes it.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "applog.h"
#include "webview/commands.h"

// A data URL of this many characters or more holds more than 2 MB of picture.
inline constexpr size_t kTrackmapLogoMaxChars = 2796267;

// 1 to 80 of A-Z, a-z, 0-9, space, "_", "-", "." and no "..": a name that stays a
// file name in its folder.
bool trackmap_logo_name_ok(std::string_view name);

// Stores (or, for an empty data URL, removes) one picture: {"ok": true} or
// {"ok": false, "error": text}; either way one log line says what happened.
nlohmann::json trackmap_logo_save(const std::filesystem::path& app_dir, std::string_view name,
                                  std::string_view data_url, const applog::Log& log);

void add_trackmap_commands(webview::CommandTable& table, std::function<const applog::Log&()> log,
                           std::filesystem::path app_dir);
