#pragma once
// settings/alerts-mute.json: whether the alert sounds are muted. The mute key flips it
// and the alerts overlay reads it; every read-then-write holds `alerts_mute_lock` so two
// flips in a row never read the same state.
#include <filesystem>
#include <mutex>

#include "common/result.h"

std::filesystem::path alerts_mute_file(const std::filesystem::path& app_dir);

// Muted only when the file parses to an object whose `muted` is true.
bool read_alerts_muted(const std::filesystem::path& app_dir);

// {"muted":..,"t":<Unix ms>} through a temporary file and a rename; the folder is made
// when missing.
Status write_alerts_muted(const std::filesystem::path& app_dir, bool muted);

std::mutex& alerts_mute_lock();
