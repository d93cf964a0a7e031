#pragma once
// Files and descriptors as the system sees them: lock files, reading a descriptor to
// its end, writing bytes whole, and the few file facts the standard library does not
// give exactly. Descriptors are the system's numbers; whoever holds one closes it
// with `close_descriptor`.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>

#include "common/result.h"

namespace platform {

// An open lock file and the exclusive lock on it. The lock is the system's advisory
// one: it orders processes, and two holders in one process as well (each opens the
// file on its own). Dropping the object closes the file, which releases the lock; it
// is never inherited by children.
class LockFile {
 public:
  LockFile() = default;
  LockFile(LockFile&& other) noexcept;
  LockFile& operator=(LockFile&& other) noexcept;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  ~LockFile();

  // Opens the file, creating it when missing; the error text is the system's.
  static Result<LockFile> open(const std::filesystem::path& path);

  bool is_open() const { return fd_ >= 0; }
  bool held() const { return held_; }

  // Waits until the lock is ours.
  Status lock();
  // Takes the lock without waiting: false when another holder has it.
  Result<bool> try_lock();

  // At most `max` bytes from the start of the file; empty when nothing can be read.
  std::string read_text(size_t max) const;
  // Replaces the file's content (what the holder says about itself); failures are ignored.
  void replace_text(std::string_view text) const;

 private:
  explicit LockFile(int fd) : fd_(fd) {}
  void close();

  int fd_ = -1;
  bool held_ = false;
};

// One read of at most `cap` bytes, tried again when interrupted: the number of bytes
// (0 at the end), or none when the read failed.
std::optional<size_t> read_some(int fd, char* buf, size_t cap);

// Lets another thread stop a `read_all` that waits.
class ReadCancel {
 public:
  ReadCancel();
  ~ReadCancel();
  ReadCancel(const ReadCancel&) = delete;
  ReadCancel& operator=(const ReadCancel&) = delete;

  // False when the system gave no means to wake the reader; the cancel then does nothing.
  bool ok() const { return wake_read_ >= 0; }
  void cancel() const;

 private:
  friend struct ReadAllAccess;
  int wake_read_ = -1;
  int wake_write_ = -1;
};

struct ReadAllOptions {
  // The read gives up at this time (none: it waits as long as the writer keeps the
  // descriptor open).
  std::optional<std::chrono::steady_clock::time_point> deadline;
  const ReadCancel* cancel = nullptr;
  // When set, every piece is handed over as it arrives instead of being kept in
  // `bytes`, so a reader can act on lines while the writer still writes.
  std::function<void(std::string_view)> on_bytes;
};

struct ReadAllResult {
  enum class End { eof, failed, timed_out, cancelled };
  std::string bytes;  // what was read before the end, whatever the end
  End end = End::eof;
  std::error_code error;  // failed: the system's error
};

// Reads the descriptor until its writer closes it, it fails, the deadline passes or
// the read is cancelled. The descriptor stays open.
ReadAllResult read_all(int fd, const ReadAllOptions& options = {});

// Writes every byte, going on after short writes and interruptions. Empty on success.
std::error_code write_all(int fd, std::string_view bytes);

void close_descriptor(int fd);

// How `write_file` opens the file. (Whole-file reads and replacing writes are in
// common/files.h.)
enum class WriteMode {
  append,      // created when missing; every write goes at the end
  create_new,  // must not exist yet (error `file_exists` when it does); flushed to disk
};
std::error_code write_file(const std::filesystem::path& path, std::string_view bytes, WriteMode mode);

// Renames `from` to `to` unless `to` exists already (then `file_exists`, and both stay
// as they were). Empty on success; the system's error otherwise.
std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// True when the file exists and its owner may not write it.
bool is_read_only(const std::filesystem::path& path);

// The file's last change as 100 ns units since 1601-01-01 UTC; none when it cannot be
// read or lies before 1601.
std::optional<uint64_t> file_modified_time(const std::filesystem::path& path);

// What tells one version of a file from another without reading it: which file the
// name leads to, its size and its last changes. A write, or another file renamed over
// the name, gives a new version, save a write of the same size within one tick of the
// file system's clock: `changed` (which no writer can set) lets a caller doubt a
// version that recent.
struct FileVersion {
  uint64_t device = 0;
  uint64_t id = 0;
  uint64_t size = 0;
  std::chrono::system_clock::time_point modified;
  std::chrono::system_clock::time_point changed;
  bool operator==(const FileVersion&) const = default;
};
// None when the name leads to no file.
std::optional<FileVersion> file_version(const std::filesystem::path& path);

// A regular file read whole, at most `max` bytes. A link is not followed and a FIFO,
// socket, device or folder is never read (opening one does not wait for a writer): both
// answer `not_regular`, so a folder that others write into cannot make the reader hang.
// A file larger than `max` answers `too_big`, unread when its size says so already (one
// that grows while it is read is read no further than one byte past `max`).
struct BoundedRead {
  enum class End { ok, not_regular, too_big, failed };
  End end = End::failed;
  std::string bytes;      // ok: the whole file
  std::error_code error;  // failed: the system's error
};
// `tail`: the last `max` bytes of a file of any size (a log's newest lines), never too_big.
enum class ReadPart { whole, tail };
BoundedRead read_regular_file(const std::filesystem::path& path, size_t max, ReadPart part = ReadPart::whole);

// Tells a waiting thread when the entries of one folder change (a file created,
// written, renamed in or out, deleted), so a folder that others drop files into needs
// no timer while nothing happens. Not `ok()` when the system gives no watch (or the
// folder is missing); the caller then looks on a timer.
class FolderWatch {
 public:
  enum class Wake { changed, timed_out, stopped, lost };

  explicit FolderWatch(const std::filesystem::path& dir);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  bool ok() const { return watch_ >= 0; }

  // Waits until the folder changes, `stop` is requested or `timeout` passes. `lost`:
  // the folder itself was removed or moved away, and this watch sees nothing more.
  // Changes that came in since the last wait are answered at once.
  Wake wait(std::stop_token stop, std::chrono::milliseconds timeout);

 private:
  int notify_ = -1;
  int watch_ = -1;
  int wake_ = -1;  // written when a stop is requested
};

}  // namespace platform
