/*
 * Wraps Linux file calls for locking, reading, writing, renaming and watching, and reports
 * failures as values instead of exceptions of its own. Calls that a signal interrupts are repeated
 * in the lock, read and write loops. Descriptors are opened close-on-exec, so programs started
 * later do not inherit them. Two waits can be ended from another thread, each through a second
 * descriptor in its poll(): read_all() by a pipe, FolderWatch::wait() by an eventfd.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace platform {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

// Gives read_all() the reading end of the cancel pipe without making it public in ReadCancel.
struct ReadAllAccess {
  static int wake_fd(const ReadCancel& c) { return c.wake_read_; }
};

LockFile::LockFile(LockFile&& other) noexcept : fd_(other.fd_), held_(other.held_) {
  // The source gives up the descriptor; otherwise both objects would close it, and the first close
  // would release the lock.
  other.fd_ = -1;
  other.held_ = false;
}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    held_ = other.held_;
    other.fd_ = -1;
    other.held_ = false;
  }
  return *this;
}

LockFile::~LockFile() { close(); }

void LockFile::close() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  fd_ = -1;
  held_ = false;
}

Result<LockFile> LockFile::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return make_error(last_error().message());
  return LockFile(fd);
}

// Blocks until the lock is free. flock() locks belong to the open file, not to the process, so a
// second LockFile on the same path waits even within one process.
Status LockFile::lock() {
  if (fd_ < 0) return make_error("the lock file is not open");
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) return make_error(last_error().message());
  }
  held_ = true;
  return ok_status();
}

Result<bool> LockFile::try_lock() {
  if (fd_ < 0) return make_error("the lock file is not open");
  int rc;
  do {
    rc = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Held by someone else is an ordinary answer, false; an error is kept for calls that really
    // failed.
    if (errno == EWOULDBLOCK) return false;
    return make_error(last_error().message());
  }
  held_ = true;
  return true;
}

std::string LockFile::read_text(size_t max) const {
  if (fd_ < 0 || max == 0) return {};
  std::string buf(max, '\0');
  // pread() with offset 0 leaves the file position alone, so repeated calls start at the beginning
  // each time.
  const ssize_t n = ::pread(fd_, buf.data(), max, 0);
  if (n <= 0) return {};
  buf.resize(static_cast<size_t>(n));
  return buf;
}

void LockFile::replace_text(std::string_view text) const {
  if (fd_ >= 0 && ::ftruncate(fd_, 0) == 0) (void)!::pwrite(fd_, text.data(), text.size(), 0);
}

// 0 means the end of the file, none a failure.
std::optional<size_t> read_some(int fd, char* buf, size_t cap) {
  for (;;) {
    const ssize_t n = ::read(fd, buf, cap);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return std::nullopt;
  }
}

ReadCancel::ReadCancel() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) == 0) {
    wake_read_ = fds[0];
    wake_write_ = fds[1];
  }
}

ReadCancel::~ReadCancel() {
  if (wake_read_ >= 0) ::close(wake_read_);
  if (wake_write_ >= 0) ::close(wake_write_);
}

// The byte is never read back, so a cancel is lasting: it ends a running read_all() and also later
// ones given the same object. If the pipe could not be made, this does nothing.
void ReadCancel::cancel() const {
  const char stop = 1;
  if (wake_write_ >= 0) (void)!::write(wake_write_, &stop, 1);
}

// Reads until end of file, failure, deadline or cancel. Bytes go to on_bytes as they arrive, or
// else gather in `out.bytes`, which keeps what came before a timeout or cancel.
ReadAllResult read_all(int fd, const ReadAllOptions& options) {
  using Clock = std::chrono::steady_clock;
  ReadAllResult out;
  const int wake = options.cancel ? ReadAllAccess::wake_fd(*options.cancel) : -1;
  auto wait_ms = [&]() -> int {
    if (!options.deadline) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*options.deadline - Clock::now()).count();
    // Woken at least once a minute, so a far deadline needs no large count.
    return static_cast<int>(std::clamp<int64_t>(left, 0, 60000));
  };
  char buf[65536];
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    const int ready = ::poll(fds, wake >= 0 ? 2 : 1, wait_ms());
    if (ready < 0) {
      if (errno == EINTR) continue;
      out.end = ReadAllResult::End::failed;
      out.error = last_error();
      return out;
    }
    if (ready == 0) {
      // poll() sleeps at most 60 s, so running out may only be the end of one slice: with a
      // deadline 150 s away, it goes round again until the clock has really passed it.
      if (options.deadline && Clock::now() < *options.deadline) continue;
      out.end = ReadAllResult::End::timed_out;
      return out;
    }
    // Checked before the data, so a writer that never pauses can't hold off a cancel.
    if (wake >= 0 && fds[1].revents != 0) {
      out.end = ReadAllResult::End::cancelled;
      return out;
    }
    // Hang-ups and errors also set revents and go on to read(), which then reports the end or the
    // error.
    if (fds[0].revents == 0) continue;
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r > 0) {
      if (options.on_bytes) {
        options.on_bytes(std::string_view(buf, static_cast<size_t>(r)));
      } else {
        out.bytes.append(buf, static_cast<size_t>(r));
      }
    } else if (r == 0) {
      out.end = ReadAllResult::End::eof;
      return out;
    } else if (errno != EINTR && errno != EAGAIN) {
      out.end = ReadAllResult::End::failed;
      out.error = last_error();
      return out;
    }
  }
}

std::error_code write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // write() may take only part of the bytes; the rest follows in the next round.
    p += n;
    left -= static_cast<size_t>(n);
  }
  return {};
}

void close_descriptor(int fd) {
  if (fd >= 0) ::close(fd);
}

std::error_code write_file(const std::filesystem::path& path, std::string_view bytes, WriteMode mode) {
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  // Other than for append, the file must be new: O_EXCL makes open() fail on an existing name
  // instead of overwriting it.
  flags |= mode == WriteMode::append ? O_APPEND : O_EXCL;
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return last_error();
  std::error_code ec = write_all(fd, bytes);
  // New files are flushed to disk before success is reported; appends skip this. The first error
  // is kept, and a failing close() counts only if nothing failed before.
  if (!ec && mode != WriteMode::append && ::fsync(fd) != 0) ec = last_error();
  if (::close(fd) != 0 && !ec) ec = last_error();
  return ec;
}

// Looks at the owner's write bit, not at what this process may do: mode 0444 gives true, 0644
// false. A file that can't be examined gives false.
bool is_read_only(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

std::optional<uint64_t> file_modified_time(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // Seconds between 1601-01-01 and 1970-01-01.
  constexpr int64_t kEpochGap = 11644473600;
  const int64_t sec = static_cast<int64_t>(st.st_mtim.tv_sec) + kEpochGap;
  if (sec < 0) return std::nullopt;
  // Counted in steps of 100 ns since 1601: a file dated 1970-01-01 plus 250 ns gives
  // 116444736000000000 + 2.
  return static_cast<uint64_t>(sec) * 10000000u + static_cast<uint64_t>(st.st_mtim.tv_nsec / 100);
}

// The kernel checks the target and renames in one step, so no file that appears in between is
// overwritten. The fallback has both names for a moment; if the old one can't be removed, the new
// one is taken back.
std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return last_error();
  // A file system without the flag: a hard link fails on an existing name just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return last_error();
  if (::unlink(from.c_str()) != 0) {
    const std::error_code ec = last_error();
    ::unlink(to.c_str());
    return ec;
  }
  return {};
}

// Device and inode notice a file replaced under the same name; size and the two times notice a
// change in place. The change time moves even when a program sets the modification time back.
std::optional<FileVersion> file_version(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  const auto at = [](const struct timespec& ts) {
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
  };
  return FileVersion{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                     static_cast<uint64_t>(st.st_size), at(st.st_mtim), at(st.st_ctim)};
}

BoundedRead read_regular_file(const std::filesystem::path& path, size_t max, ReadPart part) {
  BoundedRead out;
  // O_NONBLOCK keeps the open from hanging on a pipe without a writer, before fstat() can turn it
  // down. A symbolic link as last part fails with ELOOP and counts as not regular.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) {
      out.end = BoundedRead::End::not_regular;
    } else {
      out.error = last_error();
    }
    return out;
  }
  const bool tail = part == ReadPart::tail;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    out.error = last_error();
  } else if (!S_ISREG(st.st_mode)) {
    out.end = BoundedRead::End::not_regular;
  } else if (!tail && static_cast<uint64_t>(st.st_size) > max) {
    // Known too big without reading a byte of it.
    out.end = BoundedRead::End::too_big;
  } else if (tail && static_cast<uint64_t>(st.st_size) > max &&
             ::lseek(fd, static_cast<off_t>(static_cast<uint64_t>(st.st_size) - max), SEEK_SET) < 0) {
    out.error = last_error();
  } else {
    // One byte past the limit tells a file of exactly `max` bytes from a bigger one; a
    // tail stops at the limit.
    const size_t limit = tail ? max : max + 1;
    std::string bytes(std::min<size_t>(limit, 65536), '\0');
    size_t got = 0;
    for (;;) {
      if (got == bytes.size()) {
        if (bytes.size() >= limit) break;
        // Doubles up to the limit: with max 100000 the buffer goes from 65536 to 100001. The size
        // found earlier is not relied on, as the file may grow while it is read.
        bytes.resize(std::min(limit, bytes.size() * 2));
      }
      const std::optional<size_t> n = read_some(fd, bytes.data() + got, bytes.size() - got);
      if (!n) {
        out.error = last_error();
        break;
      }
      if (*n == 0) break;
      got += *n;
    }
    if (!out.error) {
      bytes.resize(got);
      if (got > max) {
        out.end = BoundedRead::End::too_big;
      } else {
        out.end = BoundedRead::End::ok;
        out.bytes = std::move(bytes);
      }
    }
  }
  ::close(fd);
  return out;
}

FolderWatch::FolderWatch(const std::filesystem::path& dir) {
  notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Without either descriptor no watch is added; the destructor closes whichever was opened.
  if (notify_ < 0 || wake_ < 0) return;
  // Writes are seen when the writer closes the file, so a half-written file wakes the
  // reader again when it is complete.
  constexpr uint32_t kMask = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB |
                             IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  watch_ = ::inotify_add_watch(notify_, dir.c_str(), kMask);
}

FolderWatch::~FolderWatch() {
  if (notify_ >= 0) ::close(notify_);
  if (wake_ >= 0) ::close(wake_);
}

FolderWatch::Wake FolderWatch::wait(std::stop_token stop, std::chrono::milliseconds timeout) {
  if (!ok()) return Wake::lost;
  std::stop_callback on_stop(stop, [this] {
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
  });
  // A stop requested before the callback existed is caught here, one that comes later by the
  // wake-up of poll().
  if (stop.stop_requested()) return Wake::stopped;
  pollfd fds[2] = {{notify_, POLLIN, 0}, {wake_, POLLIN, 0}};
  const int ready = ::poll(fds, 2, static_cast<int>(std::clamp<int64_t>(timeout.count(), 0, 60000)));
  if (stop.stop_requested()) return Wake::stopped;
  if (ready < 0) return errno == EINTR ? Wake::timed_out : Wake::lost;
  if (ready == 0 || !(fds[0].revents & POLLIN)) return Wake::timed_out;

  // Only whether something happened matters, and whether the folder itself went away.
  alignas(inotify_event) char buf[4096];
  bool lost = false;
  // Empties the queue, so a burst of events is reported as one change and does not wake the next
  // call again.
  for (;;) {
    const ssize_t n = ::read(notify_, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
      if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) lost = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  if (lost) {
    ::inotify_rm_watch(notify_, watch_);
    // After a loss this object watches nothing more, even if a folder of the same name appears
    // again.
    watch_ = -1;
    return Wake::lost;
  }
  return Wake::changed;
}

}  // namespace platform
