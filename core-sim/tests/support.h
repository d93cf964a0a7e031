#pragma once
// Test helpers: a temporary application folder, the real core program started and
// stopped by pid, a WebSocket reader and HTTP GETs over loopback.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test {


class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void write_text(const std::filesystem::path& file, const std::string& text);
std::string read_text(const std::filesystem::path& file);

// Waits for a condition with a deadline, letting Qt deliver events meanwhile.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds deadline);

// The exit of a child as the shell sees it: a normal exit gives its code; death
// by signal N gives 0xC0000000 + N.
uint32_t shell_exit_code(int wait_status);

class CoreProcess {
 public:
  // Starts bin/core/ombrik-core with the arguments, OMBRIK_APP_DIR set to `app`.
  CoreProcess(const std::filesystem::path& app, std::vector<std::string> args);
  ~CoreProcess();  // ends the process by its pid if it still runs

  pid_t pid() const { return pid_; }
  // The port from run/core-port.json once the core wrote it.
  std::optional<int> wait_port(std::chrono::milliseconds deadline = std::chrono::seconds(20));
  // The wait status once it ended, or nothing by the deadline.
  std::optional<int> wait_exit(std::chrono::milliseconds deadline = std::chrono::seconds(20));
  void signal(int sig);

 private:
  std::filesystem::path app_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

struct Received {
  std::vector<std::string> texts;
  bool closed = false;
  int close_code = 0;
  bool opened = false;
};

// Reads the feed for a while; `origin` empty sends no Origin header.
Received read_feed(int port, std::chrono::milliseconds how_long, const std::string& origin = "",
                   const std::function<void()>& after_open = {});

struct HttpResult {
  int status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case
};

HttpResult http_get(int port, const std::string& path, const std::map<std::string, std::string>& headers = {});

}  // namespace test
