#pragma once
// A file copied where no one else can change it: a new folder that only this user may
// enter, made inside a folder that must be this user's own private one, and the copy
// held open, so what a caller checks through the descriptor is what it starts from it.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace platform {

// Move-only; dropping it closes the descriptor and leaves the folder (the caller removes it).
class PrivateCopy {
 public:
  PrivateCopy() = default;
  PrivateCopy(std::filesystem::path folder, std::filesystem::path file, int fd, uint64_t size);
  PrivateCopy(PrivateCopy&& other) noexcept;
  PrivateCopy& operator=(PrivateCopy&& other) noexcept;
  PrivateCopy(const PrivateCopy&) = delete;
  PrivateCopy& operator=(const PrivateCopy&) = delete;
  ~PrivateCopy();

  const std::filesystem::path& folder() const { return folder_; }  // made for this copy (0700)
  const std::filesystem::path& file() const { return file_; }      // its name, for logs and argv[0]
  // The copy, open for reading only (a program open for writing cannot be started). The
  // same file that was written: it is never looked up by name again.
  int descriptor() const { return fd_; }
  uint64_t size() const { return size_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
  int fd_ = -1;
  uint64_t size_ = 0;
};

// Copies the regular file `source` (a link at its name is not followed, a FIFO or
// device is not read) into a new folder `<parent>/<prefix>XXXXXX` under its own file
// name. `parent` must be a folder (not a link) of this user's with no right for its
// group or others: in any other, another account could swap the copy or its folder
// between a check and a start. Nothing is left behind on an error.
Result<PrivateCopy> copy_into_private_folder(const std::filesystem::path& source,
                                             const std::filesystem::path& parent, std::string_view prefix);

}  // namespace platform
