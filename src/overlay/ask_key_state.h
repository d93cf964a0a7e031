#pragma once
// The Ask key's state as the shell's last `askkey` line gave it, kept for the life of
// the overlay process and read by the page's `ask_key_down`: true while the key is
// down, false when it is up, null before any line and while the shell cannot read it.

#include <string_view>

#include <nlohmann/json.hpp>

namespace webview {
class CommandTable;
}

// "down", "up" or "none"; any other word is ignored.
void set_ask_key_state(std::string_view state);
nlohmann::json ask_key_down_answer();

// Adds `ask_key_down` to an overlay process's table.
void add_ask_key_down_command(webview::CommandTable& table);
