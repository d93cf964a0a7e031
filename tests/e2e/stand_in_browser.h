#pragma once
// A stand-in browser for the test process and the children it starts: an `xdg-open`
// first on the PATH that writes down the address it was asked to open.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "scoped_env.h"
#include "test_util.h"

namespace e2e {

class StandInBrowser {
 public:
  explicit StandInBrowser(const std::filesystem::path& dir)
      : opened_(dir / "opened.txt"), env_({{"PATH", install(dir / "bin", opened_)}}) {}
  // The file the address is written to, whole, once the opener ran.
  const std::filesystem::path& opened() const { return opened_; }

 private:
  static std::string install(const std::filesystem::path& bin, const std::filesystem::path& opened) {
    testutil::write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.string() + ".tmp' && mv '" +
                                               opened.string() + ".tmp' '" + opened.string() + "'\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    return bin.string() + ":" + (path ? path : "/usr/bin:/bin");
  }

  std::filesystem::path opened_;
  ScopedEnv env_;
};

}  // namespace e2e
