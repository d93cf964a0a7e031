#pragma once
// One shell process on a test's X display, with its own DevTools port, its log read
// back by event name. Ended by its pid when the test is done.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "x_session.h"

namespace e2e {

// The control window's title for this build.
std::string control_window_title();

// The lines of an overlay's log that a shell in `app` started (logs/overlay-<name>.log).
std::vector<nlohmann::json> overlay_log(const std::filesystem::path& app, const std::string& name);
// The last line of event `ev` in that log whose fields include `fields`; waits for one.
std::optional<nlohmann::json> wait_overlay_line(const std::filesystem::path& app, const std::string& name,
                                                const std::string& ev, const nlohmann::json& fields,
                                                std::chrono::milliseconds limit = kWait);

class CdpPage;

// The shell's key states as Home's page reads them (`get_state`'s `hotkeys`); null
// while it gives none.
nlohmann::json shell_hotkeys(CdpPage& home);

class ShellRun {
 public:
  // No car-logo pack address unless `extra_env` gives one. `program` is the built one
  // unless given (a copy beside a stub core).
  ShellRun(const XSession& x, const std::filesystem::path& app, const std::vector<std::string>& args,
           const Env& extra_env = {}, const std::filesystem::path& program = {});
  ~ShellRun();
  ShellRun(const ShellRun&) = delete;
  ShellRun& operator=(const ShellRun&) = delete;

  bool started() const { return proc_.valid(); }
  uint32_t pid() const { return proc_.pid(); }
  uint16_t devtools_port() const { return port_; }

  std::optional<uint32_t> exit_code_within(std::chrono::milliseconds limit);

  std::vector<nlohmann::json> events(const std::string& ev) const;
  // The first line of that event after `skip` earlier ones (of earlier runs in the folder).
  std::optional<nlohmann::json> wait_event(const std::string& ev, size_t skip = 0,
                                           std::chrono::milliseconds limit = kWait);
  // The events among `names`, in file order; `spawn` carries its child's name.
  std::vector<std::string> sequence(const std::set<std::string>& names) const;

 private:
  std::filesystem::path app_;
  uint16_t port_;
  platform::ChildProcess proc_;
  bool reaped_ = false;
};

}  // namespace e2e
