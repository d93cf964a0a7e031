#pragma once
// A file copied where no one else can change it: a new folder that only this user may
// enter, so what a caller checks in the copy is what it later opens or starts by name.

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace platform {

struct PrivateCopy {
  std::filesystem::path folder;  // made for this copy (0700); the caller removes it
  std::filesystem::path file;    // the copy, owner-only and executable
};

// Copies the regular file `source` (a link at its name is not followed, a FIFO or
// device is not read) into a new folder `<parent>/<prefix>XXXXXX` under its own file
// name. Nothing is left behind on an error.
Result<PrivateCopy> copy_into_private_folder(const std::filesystem::path& source,
                                             const std::filesystem::path& parent, std::string_view prefix);

}  // namespace platform
