#pragma once
// The files of the application folder that the core shares with the shell:
// settings sections it reads, the Stream Deck command files it drops for the
// shell to run, the alert-sound mute file and the engineer switch.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app_dir.h"
#include "common.h"

namespace core_sim {

// The settings document; an empty object when it is missing or not a JSON object.
json read_settings(const AppPaths& paths);

// One section of it; an empty object when absent or not an object.
json read_section(const AppPaths& paths, const std::string& name);

// The 29 sections pages may read (the shell's own record is not one of them), in the
// shell's order: the shell keeps its own list, and a test holds the two to one contract.
const std::vector<std::string>& readable_sections();
bool is_readable_section(const std::string& name);

// Drops one command file into settings/shell-cmd for the shell's command loop.
// Files are named so that the shell runs them in the order they were written.
Status drop_deck_command(const AppPaths& paths, const json& command, int64_t unix_ms);

// The alert sounds' mute: muted only when the file holds an object whose `muted` is true.
bool read_alerts_muted(const AppPaths& paths);
Status write_alerts_muted(const AppPaths& paths, bool muted, int64_t unix_ms);

// The Ask the Engineer switch: on only when engineer/flag.json holds `on` true.
bool engineer_enabled(const AppPaths& paths);

// The value after `current` in a cycle list: a missing value counts as `fallback`,
// one that is not in the list moves to the list's second entry.
std::string next_in_cycle(const std::vector<std::string>& cycle, const json& current, const std::string& fallback);

}  // namespace core_sim
