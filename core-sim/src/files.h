#pragma once
// Whole-file reads and replacing writes for the files the stand-in core reads and owns.

#include <filesystem>
#include <system_error>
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

// Writes a new temporary file beside the target, `<name>.<pid>.<16 hex digits>.tmp`,
// readable by the user alone and created exclusively (a link or file planted at its
// name is passed over, never written through), flushes it and renames it over the target.
// Missing folders on the way are made as create_private_dirs makes them.
Status write_file_replacing(const std::filesystem::path& path, std::string_view bytes);

// Makes the folder and its missing parents, each 0700; folders that exist stay as they are.
std::error_code create_private_dirs(const std::filesystem::path& dir);

// Relative file names we build from outside input: one or more segments of
// letters, digits, '.', '_' and '-', none empty, none starting with a dot.
bool is_safe_relative_path(std::string_view path);

}  // namespace core_sim
