#pragma once
// Temporary files left by a write that never finished: a process killed between
// writing its temporary beside a file and renaming it over the file leaves it behind
// for good.

#include <filesystem>

#include "applog.h"

// Removes, at start, the temporary files of the files the shell writes (settings.json
// and its backup, and the shell's files in the run folder), by their own names in
// their own folders only, and logs `stale_temp_removed` {file} for each. Called once
// the shell holds its single-shell lock; a temporary whose writer still runs is kept.
void remove_stale_temp_files(const std::filesystem::path& app_dir, const applog::Log& log);
