#pragma once
// Whole-file reads and safe whole-file writes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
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

// Who may read a file the program writes: the user alone (what the application folder
// holds), or as the user's umask says (a document the user exports to a folder of theirs).
enum class FileAccess { private_to_user, user_document };

// Writes the bytes to the file in place (created 0600 or truncated) and flushes them to
// disk. A link at the name is not followed: the write fails (ELOOP).
std::error_code write_file_synced(const std::filesystem::path& path, std::string_view bytes);

// Writes a new temporary file beside the target (see temp_name_beside), flushes it and
// renames it over the target. The target is either the old or the new content, never a
// mix, and a link or file planted at a temporary name is never written through.
std::error_code write_file_replacing(const std::filesystem::path& path, std::string_view bytes,
                                     FileAccess access = FileAccess::private_to_user);

// `<name>.<pid>.<tag as 16 hex digits>.tmp` beside the target, with this process's pid.
std::filesystem::path temp_name_beside(const std::filesystem::path& target, uint64_t tag);

// A name that temp_name_beside gives, taken apart: the target's file name and the pid of
// the writer (a leftover sweep leaves the temporaries of a live writer alone by it).
// None for any other name.
struct TempName {
  std::string_view target;
  uint32_t pid = 0;
};
std::optional<TempName> parse_temp_name(std::string_view name);

// For tests of a failed write: while one lives, every temporary name in this process takes
// this tag, so a folder made at temp_name_beside(target, tag) makes every try fail as a
// full disk would. One at a time; the only mutable state of this module.
class FixedTempTag {
 public:
  explicit FixedTempTag(uint64_t tag);
  ~FixedTempTag();
  FixedTempTag(const FixedTempTag&) = delete;
  FixedTempTag& operator=(const FixedTempTag&) = delete;
};

// A new temporary file beside the target holding the bytes, flushed to disk: created
// exclusively (O_EXCL|O_NOFOLLOW), so a name taken by anything (a file, a link) is passed
// over for the next tag from `next_tag` (a random one when none is given).
struct TempWrite {
  std::filesystem::path path;  // the file written; empty on an error
  std::error_code error;
};
TempWrite write_temp_beside(const std::filesystem::path& target, std::string_view bytes,
                            FileAccess access = FileAccess::private_to_user,
                            const std::function<uint64_t()>& next_tag = {});

// Makes the folder and its missing parents, each 0700 (folders that exist are left as
// they are). Empty on success, as create_directories.
std::error_code create_private_dirs(const std::filesystem::path& dir);

// create_private_dirs, and a folder of this user's that exists already (not a link)
// loses every right of its group and of others.
std::error_code make_folder_private(const std::filesystem::path& dir);

// The system's description of an error, as shown to users and written to logs.
std::string error_text(const std::error_code& ec);

// The system clock as Unix time in whole milliseconds; 0 before 1970.
int64_t unix_ms_now();
