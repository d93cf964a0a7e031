/*
 * Whole-file input and output over POSIX calls, with failures of those calls returned as error
 * codes. A replacing write goes through a temporary: a tagged name is created exclusively beside
 * the target, filled and flushed, renamed over the target, and then the folder is flushed. The
 * temporary's name is built and parsed here, so both functions must change together. The two tag
 * atomics are the only state shared between calls.
 */
#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>

namespace fs = std::filesystem;

namespace {
// Reads errno, so it must run before any other call that could overwrite it.
std::error_code last_error() { return {errno, std::generic_category()}; }
}  // namespace

// No string can outgrow SIZE_MAX, so the size limit never applies here.
FileRead read_whole_file(const fs::path& path) { return read_whole_file_at_most(path, SIZE_MAX); }

FileRead read_whole_file_at_most(const fs::path& path, size_t max) {
  FileRead r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    r.error = last_error();
    return r;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      r.bytes.append(buf, static_cast<size_t>(n));
      // Tested after each chunk: with `max` 10, a file of 10 bytes passes and one of 11 comes back
      // empty with the error.
      if (r.bytes.size() > max) {
        r.error = std::make_error_code(std::errc::file_too_large);
        r.bytes.clear();
        break;
      }
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      r.error = last_error();
      // Bytes read before the failure are dropped, so a caller never takes part of a file for the
      // whole.
      r.bytes.clear();
      break;
    }
  }
  ::close(fd);
  return r;
}

namespace {

// Writes every byte and flushes them to disk, then closes the descriptor.
std::error_code write_sync_close(int fd, std::string_view bytes) {
  std::error_code ec;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // A write may accept fewer bytes than asked; the loop then goes on from the first unwritten
    // one.
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ec = last_error();
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (!ec && ::fsync(fd) != 0) ec = last_error();
  // The descriptor is closed on every path, but an earlier error wins over one from closing.
  if (::close(fd) != 0 && !ec) ec = last_error();
  return ec;
}

// The rename lives in the folder's entries: until they reach the disk, a power cut can
// bring back the old file even though the new one was synced. The file is in place
// either way, so a folder that cannot be synced is not an error.
void sync_folder_of(const fs::path& path) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// Names taken by something else are passed over; this many in a row means something
// more than chance is at work.
constexpr int kTempNameTries = 32;
constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kTempTagDigits = 16;

std::atomic<bool> g_tag_fixed{false};
std::atomic<uint64_t> g_fixed_tag{0};

uint64_t random_tag() {
  if (g_tag_fixed.load()) return g_fixed_tag.load();
  std::random_device device;
  // Two draws, one shifted into the upper half, fill the 64 bits.
  return (static_cast<uint64_t>(device()) << 32) ^ device();
}

bool all_digits(std::string_view t, bool hex) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [hex](char c) {
    return (c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f');
  });
}

}  // namespace

std::error_code write_file_synced(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return last_error();
  return write_sync_close(fd, bytes);
}

FixedTempTag::FixedTempTag(uint64_t tag) {
  // The tag is stored before the flag, so a thread that sees the flag set also finds this tag.
  g_fixed_tag.store(tag);
  g_tag_fixed.store(true);
}

FixedTempTag::~FixedTempTag() { g_tag_fixed.store(false); }

fs::path temp_name_beside(const fs::path& target, uint64_t tag) {
  char hex[kTempTagDigits + 1];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(tag));
  fs::path tmp = target;
  // For target `a.json`, pid 42 and tag 255 this gives `a.json.42.00000000000000ff.tmp`.
  tmp += "." + std::to_string(::getpid()) + "." + hex + std::string(kTempSuffix);
  return tmp;
}

// Works from the right, since the target's own name may contain dots:
// `a.json.42.00000000000000ff.tmp` loses the suffix, the tag and a dot, then splits at the last
// dot into `a.json` and 42. The returned target is a view into `name`, whose characters must
// outlive it.
std::optional<TempName> parse_temp_name(std::string_view name) {
  if (!name.ends_with(kTempSuffix)) return std::nullopt;
  name.remove_suffix(kTempSuffix.size());
  if (name.size() < kTempTagDigits + 1 || !all_digits(name.substr(name.size() - kTempTagDigits), true)) {
    return std::nullopt;
  }
  name.remove_suffix(kTempTagDigits);
  if (!name.ends_with('.')) return std::nullopt;
  name.remove_suffix(1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view pid = name.substr(dot + 1);
  // Ten digits at most keep stoull from overflowing; 4294967296 still fits that length and is
  // refused by the range check below.
  if (!all_digits(pid, false) || pid.size() > 10) return std::nullopt;
  const uint64_t value = std::stoull(std::string(pid));
  if (value == 0 || value > UINT32_MAX) return std::nullopt;
  return TempName{name.substr(0, dot), static_cast<uint32_t>(value)};
}

TempWrite write_temp_beside(const fs::path& target, std::string_view bytes, FileAccess access,
                            const std::function<uint64_t()>& next_tag) {
  // A document keeps the user's umask; the rest is the user's alone whatever the umask.
  const mode_t mode = access == FileAccess::private_to_user ? 0600 : 0666;
  for (int i = 0; i < kTempNameTries; ++i) {
    const fs::path tmp = temp_name_beside(target, next_tag ? next_tag() : random_tag());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      // Only a taken name is worth another tag; any other error ends the attempts at once.
      if (errno == EEXIST || errno == ELOOP) continue;
      return {{}, last_error()};
    }
    if (std::error_code ec = write_sync_close(fd, bytes)) {
      ::unlink(tmp.c_str());
      return {{}, ec};
    }
    return {tmp, {}};
  }
  return {{}, std::make_error_code(std::errc::file_exists)};
}

std::error_code write_file_replacing(const fs::path& path, std::string_view bytes, FileAccess access) {
  // Being in the target's own folder, the temporary can normally be renamed without crossing file
  // systems.
  const TempWrite tmp = write_temp_beside(path, bytes, access);
  if (tmp.error) return tmp.error;
  std::error_code ec;
  fs::rename(tmp.path, path, ec);
  if (ec) {
    // The removal's own error is discarded so that the caller learns why the rename failed.
    std::error_code ignored;
    fs::remove(tmp.path, ignored);
    return ec;
  }
  sync_folder_of(path);
  return ec;
}

std::error_code create_private_dirs(const fs::path& dir) {
  std::error_code ec;
  if (dir.empty() || fs::is_directory(dir, ec)) return {};
  const fs::path parent = dir.parent_path();
  // Parents are made first; the recursion ends at an existing folder, at an empty parent of a
  // relative path, or at the root, which is its own parent.
  if (!parent.empty() && parent != dir) {
    if (std::error_code up = create_private_dirs(parent)) return up;
  }
  // EEXIST is let through because another process may have made the folder meanwhile; the check
  // below still refuses a name held by something other than a folder.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return last_error();
  if (!fs::is_directory(dir, ec)) return ec ? ec : std::make_error_code(std::errc::not_a_directory);
  return {};
}

std::error_code make_folder_private(const fs::path& dir) {
  if (std::error_code ec = create_private_dirs(dir)) return ec;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return last_error();
  // lstat describes a link itself, so a link counts as no folder here. It, another user's folder
  // and one already private are left untouched, with success.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) == 0) return {};
  // The mask keeps the owner's and the special bits: 0755 becomes 0700, and 02750 becomes 02700.
  if (::chmod(dir.c_str(), st.st_mode & 07700) != 0) return last_error();
  return {};
}

std::string error_text(const std::error_code& ec) { return ec.message(); }

int64_t unix_ms_now() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<int64_t>(ms);
}
