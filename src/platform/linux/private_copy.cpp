/*
 * Copies a regular file into a newly made, randomly named folder under a parent that belongs to
 * this user alone, and returns a PrivateCopy that holds the copy open for reading.
 * copy_into_private_folder drives the work: it checks the parent, opens the source, makes the
 * folder, writes the copy, closes it and opens it again. A failure after the folder is made goes
 * through one clean-up path that removes the file and the folder.
 */
#include "platform/private_copy.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "common/files.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Must be called before anything else can change errno, as the text is taken from it.
Error system_error(const std::string& what) { return make_error(what + ": " + std::strerror(errno)); }

// Owns one file descriptor and closes it on scope exit. A negative number means none, so a failed
// open can be wrapped directly and tested with get(). Copying is deleted because two owners would
// close the same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Gives the number up to the caller, who must close it from then on.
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
    // write may take fewer bytes than asked: if it takes 4096 of 65536, the next turn starts at
    // buf + 4096 with 61440 left.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return system_error("the copy cannot be written");
      done += w;
    }
  }
}

// `dir` itself (a link there is not followed), refused unless it is a folder of this
// user's that no other account may enter or change.
Result<int> open_own_private_folder(const fs::path& dir) {
  Descriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    struct stat link {};
    // A link can fail the open with either error, so lstat is asked whether it was one, just to
    // word the message.
    if ((errno == ELOOP || errno == ENOTDIR) && ::lstat(dir.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return make_error(dir.string() + " is a link, not a folder of this user's own");
    }
    return system_error(dir.string() + " cannot be opened");
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return system_error(dir.string() + " cannot be read");
  if (st.st_uid != ::geteuid()) {
    return make_error(dir.string() + " belongs to another account (user id " + std::to_string(st.st_uid) + ")");
  }
  // 077 covers the group and other bits: mode 0750 leaves 050 and is refused, 0700 leaves 0 and
  // passes.
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return make_error(dir.string() + " is open to other accounts (mode " + mode + "); it must be 0700");
  }
  return fd.release();
}

// A new folder `<prefix>XXXXXX` (six random letters or digits) in the folder open at `parent`.
Result<std::string> make_folder_in(int parent, std::string_view prefix) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // A name already taken (EEXIST) draws new letters, at most 100 times; another error ends the
  // attempt at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      return system_error("the folder cannot be made");
    }
    std::string name(prefix);
    for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
    if (::mkdirat(parent, name.c_str(), 0700) == 0) return name;
    if (errno != EEXIST) return system_error("the folder cannot be made");
  }
  return make_error("the folder cannot be made: no free name");
}

}  // namespace

PrivateCopy::PrivateCopy(fs::path folder, fs::path file, int fd, uint64_t size)
    : folder_(std::move(folder)), file_(std::move(file)), fd_(fd), size_(size) {}

// The source's descriptor becomes -1, so its destructor does not close the one handed over.
PrivateCopy::PrivateCopy(PrivateCopy&& other) noexcept
    : folder_(std::move(other.folder_)), file_(std::move(other.file_)), fd_(std::exchange(other.fd_, -1)),
      size_(other.size_) {}

PrivateCopy& PrivateCopy::operator=(PrivateCopy&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    folder_ = std::move(other.folder_);
    file_ = std::move(other.file_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

// Closes the descriptor only; the copied file and its folder stay on disk.
PrivateCopy::~PrivateCopy() {
  if (fd_ >= 0) ::close(fd_);
}

Result<PrivateCopy> copy_into_private_folder(const fs::path& source, const fs::path& parent, std::string_view prefix) {
  if (std::error_code ec = create_private_dirs(parent)) return make_error("the folder cannot be made: " + ec.message());
  // Everything below is made and read through this descriptor, never through the name,
  // which another account could point elsewhere once the check is done.
  Result<int> opened = open_own_private_folder(parent);
  if (!opened) return Error{opened.error()};
  Descriptor dir(*opened);

  // O_NONBLOCK: opening a FIFO must not wait for a writer; the type check below refuses it.
  Descriptor in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) return system_error("the file cannot be opened");
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return system_error("the file cannot be read");
  if (!S_ISREG(st.st_mode)) return make_error("the file is not a regular file");
  const int flags = ::fcntl(in.get(), F_GETFL);
  // Blocking mode is restored because copy_bytes would treat EAGAIN as a failed read.
  if (flags < 0 || ::fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return system_error("the file cannot be read");

  Result<std::string> made = make_folder_in(dir.get(), prefix);
  if (!made) return Error{made.error()};
  const std::string name = source.filename().string();
  Descriptor folder(::openat(dir.get(), made->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // The Error argument is built before this body runs, so the unlink calls cannot alter the errno
  // it reports. The file goes first, since AT_REMOVEDIR removes just an empty folder.
  auto fail = [&](Error e) -> Result<PrivateCopy> {
    if (folder.get() >= 0) ::unlinkat(folder.get(), name.c_str(), 0);
    ::unlinkat(dir.get(), made->c_str(), AT_REMOVEDIR);
    return e;
  };
  if (folder.get() < 0) return fail(system_error("the folder cannot be opened"));
  struct stat written {};
  {
    // O_EXCL makes the call fail if the name exists, so nothing already there is overwritten. Mode
    // 0700 asks for a file its owner can execute.
    Descriptor out(::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (out.get() < 0) return fail(system_error("the copy cannot be made"));
    if (Status copied = copy_bytes(in.get(), out.get()); !copied) return fail(make_error(copied.error()));
    // fstat records the file's identity while the descriptor is still open, for the comparison
    // below. release() comes before close so that the destructor cannot close the number again,
    // even when close reports an error.
    if (::fsync(out.get()) != 0 || ::fstat(out.get(), &written) != 0 || ::close(out.release()) != 0) {
      return fail(system_error("the copy cannot be written"));
    }
  }
  // A program open for writing cannot be started, so the copy is held by a descriptor
  // for reading, taken in the folder only this user can enter and checked to be the
  // very file written.
  Descriptor copy(::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat held {};
  if (copy.get() < 0 || ::fstat(copy.get(), &held) != 0) return fail(system_error("the copy cannot be read"));
  // Device and inode number together identify a file, so a different file under the same name is
  // noticed.
  if (held.st_dev != written.st_dev || held.st_ino != written.st_ino || !S_ISREG(held.st_mode)) {
    return fail(make_error("the copy was replaced"));
  }
  return PrivateCopy(parent / *made, parent / *made / name, copy.release(), static_cast<uint64_t>(held.st_size));
}

}  // namespace platform
