#pragma once
// Whole-file reads and safe whole-file writes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>


struct FileRead {
  std::string bytes;
  std::error_code error;  // empty on success

  bool ok() const { return !error; }
  bool not_found() const { return error == std::errc::no_such_file_or_directory; }
};

FileRead read_whole_file(const std::filesystem::path& path);

// The whole file when it holds at most `max` bytes; a longer one gives no bytes and the
// error `file_too_large`, read no further than one byte past the limit.
FileRead read_whole_file_at_most(const std::filesystem::path& path, size_t max);

// Writes the bytes to the file (created or truncated) and flushes them to disk.
std::error_code write_file_synced(const std::filesystem::path& path, std::string_view bytes);

// Writes `<name>.tmp` beside the target, flushes it and renames it over the target.
// The target is either the old or the new content, never a mix.
std::error_code write_file_replacing(const std::filesystem::path& path, std::string_view bytes);

// The system's description of an error, as shown to users and written to logs.
std::string error_text(const std::error_code& ec);

// The system clock as Unix time in whole milliseconds; 0 before 1970.
int64_t unix_ms_now();
