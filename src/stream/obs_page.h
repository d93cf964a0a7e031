#pragma once
// `open_obs_page`: opens an overlay page's OBS address (the core's loopback page) in the
// default browser, and refuses every other address, since the text comes from a page.

#include <functional>
#include <string>
#include <string_view>

#include "applog.h"
#include "webview/commands.h"

// How much of a refused address is logged.
inline constexpr size_t kObsRefusedLogChars = 80;

// "http://127.0.0.1:" + 1 to 5 digits (the value unchecked) + "/" + a page name of a-z,
// "." and "_" ending in ".html" (longer than 5), then at most one "layout=" or "aspect="
// parameter of 7 to 39 letters, digits, "=" and "_".
bool obs_address_ok(std::string_view url);

using ObsPageOpener = std::function<bool(const std::string& address)>;

// Opens an accepted address and logs `obs_page_open` {url, ok}; a refused one is logged
// as `obs_page_refused` {url}, cut. True only when the browser was started.
bool open_obs_page(const std::string& url, const applog::Log& log, const ObsPageOpener& open);

void add_obs_page_command(webview::CommandTable& table, std::function<const applog::Log&()> log, ObsPageOpener open);
