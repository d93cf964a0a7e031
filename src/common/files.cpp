#include "common/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace fs = std::filesystem;

namespace {
std::error_code last_error() { return {errno, std::generic_category()}; }
}  // namespace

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
      if (r.bytes.size() > max) {
        r.error = std::make_error_code(std::errc::file_too_large);
        r.bytes.clear();
        break;
      }
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      r.error = last_error();
      r.bytes.clear();
      break;
    }
  }
  ::close(fd);
  return r;
}

std::error_code write_file_synced(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return last_error();
  std::error_code ec;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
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
  if (::close(fd) != 0 && !ec) ec = last_error();
  return ec;
}

namespace {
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
}  // namespace

std::error_code write_file_replacing(const fs::path& path, std::string_view bytes) {
  fs::path tmp = path;
  tmp += ".tmp";
  if (auto ec = write_file_synced(tmp, bytes)) return ec;
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return ec;
  }
  sync_folder_of(path);
  return ec;
}

std::string error_text(const std::error_code& ec) { return ec.message(); }

int64_t unix_ms_now() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<int64_t>(ms);
}
