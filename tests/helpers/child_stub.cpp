// A stand-in child for supervisor tests: started as an overlay (`--overlay <name>`) or as
// the core (no `--overlay`), it records how it was started and what it was sent, then
// behaves as `<app>/stub/<name>.plan` says for this start: exit with a chosen code or
// signal after a chosen time, ignore `quit` and the end of its input, or answer `quit` by
// ending its main thread only, so the process lives on with a zombie leader (what a
// process still tearing its threads down looks like from outside).
//
// Plan: an object, or an array of objects for the 1st, 2nd, ... start (the last one
// repeats): {"exit": 0, "after_ms": -1, "signal": 0, "ignore_quit": false,
// "leader_exits_on_quit": false}.
// Records: `<name>.starts` gets one JSON line per start ({args, cwd, env, engine_env, pid});
// `<name>.lines` gets every input line.

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

std::string arg_after(const std::vector<std::string>& args, const std::string& flag) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == flag) return args[i + 1];
  }
  return {};
}

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void append_line(const fs::path& file, const std::string& line) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << line << '\n';
}

size_t count_lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string name = arg_after(args, "--overlay");
  // Started under another name (a link to it: `xdg-open`, an installer), it records as that.
  const std::string called = fs::path(argv[0]).filename().string();
  if (name.empty()) name = called == "child_stub" ? "core" : called;
  std::string app = arg_after(args, "--app-dir");
  if (app.empty()) app = env_or_empty("OMBRIK_APP_DIR");
  if (app.empty()) return 90;
  const fs::path dir = fs::path(app) / "stub";
  std::error_code ec;
  fs::create_directories(dir, ec);

  const size_t start_index = count_lines(dir / (name + ".starts"));
  json plan = json::object();
  {
    std::ifstream in(dir / (name + ".plan"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    json all = json::parse(text.str(), nullptr, false);
    if (all.is_array() && !all.empty()) {
      plan = all[std::min(start_index, all.size() - 1)];
    } else if (all.is_object()) {
      plan = all;
    }
  }
  const int exit_code = plan.value("exit", 0);
  const int64_t after_ms = plan.value("after_ms", int64_t{-1});
  const int signal_no = plan.value("signal", 0);
  const bool ignore_quit = plan.value("ignore_quit", false);
  const bool leader_exits_on_quit = plan.value("leader_exits_on_quit", false);

  json record{{"args", args},
              {"cwd", fs::current_path(ec).string()},
              {"pid", static_cast<int>(::getpid())},
              {"env",
               {{"OMBRIK_APP_DIR", env_or_empty("OMBRIK_APP_DIR")},
                {"OMBRIK_SHELL_EXE", env_or_empty("OMBRIK_SHELL_EXE")},
                {"OMBRIK_BLE_BUILT", env_or_empty("OMBRIK_BLE_BUILT")}}},
              {"engine_env", json::object()}};
  // What the web engine reads, null when unset.
  for (const char* engine_var :
       {"QTWEBENGINE_CHROMIUM_FLAGS", "QTWEBENGINE_DISABLE_SANDBOX", "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"}) {
    const char* v = std::getenv(engine_var);
    record["engine_env"][engine_var] = v ? json(v) : json(nullptr);
  }
  append_line(dir / (name + ".starts"), record.dump());

  const pid_t parent = ::getppid();
  const Clock::time_point start = Clock::now();
  // Never outlives a test run, whatever the plan says.
  const Clock::time_point cap = start + std::chrono::seconds(120);
  const Clock::time_point due = after_ms >= 0 ? start + std::chrono::milliseconds(after_ms) : cap;
  bool input_open = true;
  std::string pending;
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= due) {
      if (signal_no > 0) {
        ::signal(signal_no, SIG_DFL);
        ::raise(signal_no);
      }
      return now >= cap ? 0 : exit_code;
    }
    if (::getppid() != parent) return 0;  // the test process is gone
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
    pollfd pfd{0, POLLIN, 0};
    const int n = ::poll(&pfd, input_open ? 1 : 0, static_cast<int>(std::min<int64_t>(left, 100)));
    if (n <= 0 || !input_open) continue;
    char buf[4096];
    const ssize_t r = ::read(0, buf, sizeof buf);
    if (r <= 0) {
      input_open = false;
      if (!ignore_quit) return 0;
      continue;
    }
    pending.append(buf, static_cast<size_t>(r));
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      append_line(dir / (name + ".lines"), line);
      if (line == "quit" && leader_exits_on_quit) {
        // Another thread keeps the process until the cap; the main thread ends alone.
        std::thread([cap] {
          std::this_thread::sleep_until(cap);
          std::_Exit(0);
        }).detach();
        ::pthread_exit(nullptr);
      }
      if (line == "quit" && !ignore_quit) return 0;
      if (line == "crash") return 3;
    }
  }
}
