/*
 * Runs one headless Chromium for as long as the object lives. The constructor picks a free port,
 * passes it on the command line for DevTools and keeps the process only if the spawn worked; the
 * destructor ends it.
 */
#include "chromium_run.h"

#include <chrono>

#include "overlay_run.h"

namespace e2e {

ChromiumRun::ChromiumRun(const std::filesystem::path& profile_dir, const std::string& url, int width, int height)
    : port_(free_tcp_port()) {
  // Taking the error code keeps a folder that cannot be made from throwing out of the constructor.
  std::error_code ec;
  std::filesystem::create_directories(profile_dir, ec);
  platform::SpawnSpec spec;
  spec.program = "chromium";
  spec.args = {"--headless=new",
               "--no-first-run",
               "--no-default-browser-check",
               "--disable-gpu",
               "--disable-extensions",
               "--disable-background-networking",
               "--user-data-dir=" + profile_dir.string(),
               "--remote-debugging-address=127.0.0.1",
               "--remote-debugging-port=" + std::to_string(port_),
               "--window-size=" + std::to_string(width) + "," + std::to_string(height),
               url};
  // Its sandbox cannot start as root (the CI containers run as root).
  if (platform::running_as_root()) spec.args.insert(spec.args.begin(), "--no-sandbox");
  auto r = platform::spawn_process(spec);
  if (r) proc_ = std::move(*r);
}

ChromiumRun::~ChromiumRun() {
  // After a failed spawn proc_ is still invalid, so there is nothing to end.
  if (!proc_.valid()) return;
  proc_.terminate();
  (void)proc_.wait_for(std::chrono::seconds(10));
}

}  // namespace e2e
