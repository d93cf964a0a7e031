#pragma once
// The 29 named action keys. Their order fixes the binding ids (100 + index), the
// order of the key rows and the order in which Stream Deck commands are looked up.

#include <array>
#include <optional>
#include <string_view>

inline constexpr std::array<std::string_view, 29> kActionNames{
    "toggle_relative",       "toggle_standings",   "toggle_fuel",
    "toggle_flag",           "toggle_chat",        "toggle_delta",
    "toggle_battle",         "toggle_wind",        "toggle_telemetry",
    "relative_scroll_down",  "relative_scroll_up", "relative_scroll_reset",
    "panel",                 "overlay_next",       "overlay_prev",
    "overlay_toggle_selected", "ask_engineer",     "standings_scroll_down",
    "standings_scroll_up",   "standings_scroll_reset", "toggle_pitdash",
    "pitdash_view",          "pitdash_next",       "pitdash_prev",
    "pitdash_inc",           "pitdash_dec",        "pitdash_toggle",
    "pitdash_use_finish",    "pitdash_clear",
};

inline constexpr int kFirstActionBindingId = 100;

const std::array<std::string_view, 29>& action_names();

// Exact, case-sensitive match.
bool is_action_name(std::string_view name);

// The position of the name in the table; none for any other name.
std::optional<size_t> action_index(std::string_view name);
