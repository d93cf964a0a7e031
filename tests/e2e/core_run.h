#pragma once
// The stand-in core for a test: started on the port the test chose (written into the
// `core` section of the test's settings file, which the core reads), in its live
// simulation or replaying a JSON-lines script, stopped with the shell's "quit" line
// and, failing that, ended by its pid.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "x_session.h"

namespace e2e {

// The status code of a GET to the core on loopback with `headers` ("Name: value\r\n"
// each); with none it is what a Stream Deck key sends (no Origin, no Sec-Fetch-Site).
// 0 when there is no answer.
int core_get(uint16_t port, const std::string& path, const std::string& headers = {});

// The body of a GET to the core on loopback when it answers 200; none for any other
// answer or none at all.
std::optional<std::string> core_get_body(uint16_t port, const std::string& path);

// The core's arguments (the shell's `core_args`) for its live simulation with the chat
// `script` (JSON lines) written into `dir`.
nlohmann::json chat_script_core_args(const std::filesystem::path& dir, const std::vector<nlohmann::json>& script);

class CoreRun {
 public:
  // `port` 0 picks a free one. `script` empty: the live simulation.
  CoreRun(const std::filesystem::path& app_dir, uint16_t port = 0, const std::filesystem::path& script = {},
          const std::vector<std::string>& extra_args = {});
  ~CoreRun();
  CoreRun(const CoreRun&) = delete;
  CoreRun& operator=(const CoreRun&) = delete;

  uint16_t port() const { return port_; }
  bool running() const { return proc_.valid() && !ended_; }

  // Starts the core (again, after stop()); false when it could not be started.
  bool start();
  // Waits until this start of the core wrote its port file with the chosen port and
  // takes connections there.
  bool wait_listening(std::chrono::milliseconds limit = kWait) const;
  // Asks the core to quit and waits for it; ends it by pid when it does not.
  void stop();

 private:
  std::filesystem::path app_dir_;
  uint16_t port_;
  std::vector<std::string> args_;
  platform::ChildProcess proc_;
  bool ended_ = false;
  // The port file's time before this start; an earlier run leaves its file behind.
  std::optional<std::filesystem::file_time_type> old_port_file_;
};

}  // namespace e2e
