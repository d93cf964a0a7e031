#pragma once
// Position locks as the shell sets them from the settings; the overlay process reads
// them through overlay/position_lock.h.

#include <filesystem>
#include <string>
#include <vector>

#include "overlay/position_lock.h"

// Makes the lock files of every registry kind and every current data-block instance match
// the list: created (holding "locked") for listed names, removed for the others. Names
// that are no overlay get no file. File errors are ignored.
void apply_overlay_locks(const std::filesystem::path& app_dir, const std::vector<std::string>& locked);
