#pragma once
// The Ask key's state as the shell's last `askkey` line gave it, kept for the life of
// the overlay process and read by the page's `ask_key_down`: true while the key is
// down, false when it is up, null before any line and while the shell cannot read it.
// Each change is also told to the page (the change signal "askkey"), so a page that
// hears it need not ask while the key is held.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace webview {
class CommandTable;
}

// "down", "up" or "none"; any other word is ignored. When the state changed, its value
// as the change signal carries it: 1 down, 0 up, -1 unreadable.
std::optional<int> set_ask_key_state(std::string_view state);
nlohmann::json ask_key_down_answer();

// Adds `ask_key_down` to an overlay process's table.
void add_ask_key_down_command(webview::CommandTable& table);
