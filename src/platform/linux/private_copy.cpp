#include "platform/private_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "common/files.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

Error system_error(const std::string& what) { return make_error(what + ": " + std::strerror(errno)); }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

Status copy_bytes(int from, int to) {
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(from, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_error("the file cannot be read");
    if (n == 0) return ok_status();
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return system_error("the copy cannot be written");
      done += w;
    }
  }
}

}  // namespace

Result<PrivateCopy> copy_into_private_folder(const fs::path& source, const fs::path& parent, std::string_view prefix) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; the type check below refuses it.
  Descriptor in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) return system_error("the file cannot be opened");
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return system_error("the file cannot be read");
  if (!S_ISREG(st.st_mode)) return make_error("the file is not a regular file");
  const int flags = ::fcntl(in.get(), F_GETFL);
  if (flags < 0 || ::fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return system_error("the file cannot be read");

  if (std::error_code ec = create_private_dirs(parent)) return make_error("the folder cannot be made: " + ec.message());
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return system_error("the folder cannot be made");
  PrivateCopy copy{pattern, fs::path(pattern) / source.filename()};
  auto fail = [&](Error e) -> Result<PrivateCopy> {
    std::error_code ignored;
    fs::remove_all(copy.folder, ignored);
    return e;
  };
  Descriptor out(::open(copy.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
  if (out.get() < 0) return fail(system_error("the copy cannot be made"));
  if (Status copied = copy_bytes(in.get(), out.get()); !copied) return fail(make_error(copied.error()));
  if (::fsync(out.get()) != 0 || ::close(out.release()) != 0) return fail(system_error("the copy cannot be written"));
  return copy;
}

}  // namespace platform
