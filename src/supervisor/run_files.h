#pragma once
// The small request files that overlay processes and tests leave in `run` for the shell.
// A file is taken at most once: once read it is removed, and a file that is not UTF-8
// or not JSON is logged once ("run_file_dropped") and removed rather than tried again
// on every tick.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "applog.h"

// The text without a leading byte-order mark; none when the file is absent or cannot be
// read (it then stays), or when it is not UTF-8 (it is then removed and logged).
std::optional<std::string> take_run_file(const std::filesystem::path& path, const applog::Log& log);

// take_run_file, then JSON; a file that does not parse is logged. None on any failure.
std::optional<nlohmann::json> take_run_json(const std::filesystem::path& path, const applog::Log& log);
