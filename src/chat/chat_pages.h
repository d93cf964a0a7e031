#pragma once
// The outside pages that the Multi Chat settings open in the browser: the TikFinity
// app's download site and Twitch's device-code activation page. Each is one fixed
// address; nothing a page sends reaches the opener.

#include <functional>
#include <string>
#include <string_view>

#include "applog.h"
#include "webview/commands.h"

inline constexpr const char* kTikfinitySite = "https://tikfinity.zerody.one/";
inline constexpr const char* kTwitchActivatePage = "https://www.twitch.tv/activate";

using ChatPageOpener = std::function<bool(const std::string& address)>;

// Opens `address` and logs `event` {ok}; whether the opener started.
bool open_chat_page(std::string_view event, const std::string& address, const applog::Log& log,
                    const ChatPageOpener& open);

// `open_tikfinity_site` and `open_twitch_activate`, no arguments, each answering whether
// the browser was started.
void add_chat_page_commands(webview::CommandTable& table, std::function<const applog::Log&()> log,
                            ChatPageOpener open);
