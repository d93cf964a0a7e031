#pragma once
// Whole-file reads and replacing writes for the files the stand-in core reads and owns.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common.h"

namespace core_sim {


// The whole file, or nothing when it is missing or unreadable.
std::optional<std::string> read_file(const std::filesystem::path& path);

// The bytes after a leading UTF-8 byte-order mark.
std::string_view strip_bom(std::string_view bytes);

// Levels of objects and arrays a JSON text from outside may nest.
inline constexpr int kMaxJsonDepth = 64;

// Parses a JSON document, tolerating a byte-order mark; nothing when it does not parse
// or nests deeper than kMaxJsonDepth.
std::optional<json> parse_json_text(std::string_view bytes);

// Writes `<name>.tmp` beside the target, then renames it over the target.
Status write_file_replacing(const std::filesystem::path& path, std::string_view bytes);

// Relative file names we build from outside input: one or more segments of
// letters, digits, '.', '_' and '-', none empty, none starting with a dot.
bool is_safe_relative_path(std::string_view path);

}  // namespace core_sim
