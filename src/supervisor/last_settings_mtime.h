#pragma once
// The last-write time of settings.json that the shell has already taken into account.
// The supervisor tick compares it with the file's current time and takes the data-block
// settings up again when they differ. Empty when the process starts.

#include <cstdint>
#include <optional>

std::optional<uint64_t> last_settings_mtime();
void set_last_settings_mtime(std::optional<uint64_t> stamp);
