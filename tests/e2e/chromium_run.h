#pragma once
// Debian's Chromium, headless, as a plain browser the way OBS shows a browser source:
// its own profile folder and DevTools port, one page loaded, ended by its pid.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/process.h"

namespace e2e {

class ChromiumRun {
 public:
  // Opens `url` in a fresh profile under `profile_dir`, at `width` x `height`.
  ChromiumRun(const std::filesystem::path& profile_dir, const std::string& url, int width = 1280, int height = 720);
  ~ChromiumRun();
  ChromiumRun(const ChromiumRun&) = delete;
  ChromiumRun& operator=(const ChromiumRun&) = delete;

  bool started() const { return proc_.valid(); }
  uint16_t devtools_port() const { return port_; }

 private:
  uint16_t port_;
  platform::ChildProcess proc_;
};

}  // namespace e2e
