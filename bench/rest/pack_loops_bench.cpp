// The content-pack threads' cost in the shell's process:
// - idle: the process's processor use over a period (60 s unless given) with the logo
//   loop waiting to retry and the voices loop waiting for its next round, against the
//   same period with no loop; target under 1 % of one core;
// - a job that prints 10,000 progress lines: the processor time its exit monitor takes
//   in this process (the job itself is another process); target under 50 ms.
// Usage: bench_pack_loops [seconds]. Run from the build's bin folder layout (the
// stand-in core beside it answers the tool calls).

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "self_cpu.h"

#include "common/thread_set.h"
#include "updater/pack_loops.h"
#include "updater/tool_jobs.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

fs::path temp_folder(const char* name) {
  std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  return ::mkdtemp(pattern.data());
}

struct Host {
  fs::path app;
  applog::Log log;
  UpdaterState state;
  ThreadSet threads;
  ToolJobHost host;
  explicit Host(ToolPlace place, std::string logo_url)
      : app(temp_folder("ombrik-packs")), log(applog::open_shell_log(app)) {
    host.app_dir = app;
    host.log = &log;
    host.state = &state;
    host.place = std::move(place);
    host.env = [logo_url, logos = (app / "logos").string()](const char* name) -> std::optional<std::string> {
      if (std::string(name) == "OMBRIK_LOGO_PACK_URL") return logo_url;
      if (std::string(name) == "OMBRIK_LOGOS_DIR") return logos;
      return std::nullopt;
    };
    host.read_beta = [] { return nlohmann::json::object(); };
    host.start_thread = [this](std::string name, std::function<void(std::stop_token)> body) {
      return threads.start(std::move(name), std::move(body));
    };
  }
  ~Host() {
    threads.stop_and_join();
    std::error_code ec;
    fs::remove_all(app, ec);
  }
};

bool log_has(const Host& h, const std::string& event) {
  std::ifstream in(h.app / "logs/shell.log");
  const std::string all((std::istreambuf_iterator<char>(in)), {});
  return all.find("\"ev\":\"" + event + "\"") != std::string::npos;
}

bool wait(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

double idle_pct(int seconds, bool loops) {
  // An address whose manifest is missing: the job fails and the loop waits to retry.
  Host h(current_tool_place(), "file:///nonexistent/ombrik-pack/manifest.json");
  if (loops) {
    const ToolJobHost host = h.host;
    (void)h.threads.start("logo_pack", [host](std::stop_token s) { logo_pack_thread(s, host, system_pack_sleep()); });
    (void)h.threads.start("voices_auto", [&h](std::stop_token s) {
      voices_auto_loop(s, h.app, 0, h.log, h.host.place, system_pack_sleep());
    });
    // Both loops past their first round: the logo job failed, the voices call answered.
    if (!wait([&] { return final_status(h.state.jobs.status("logo")).has_value(); }, 60s)) return -1;
    if (!wait([&] { return log_has(h, "voices_auto"); }, 60s)) return -1;
  }
  const double c0 = bench::self_cpu_seconds();
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return (bench::self_cpu_seconds() - c0) / wall * 100.0;
}

double lines_ms() {
  const fs::path tool = temp_folder("ombrik-lines");
  fs::create_directories(tool / "core");
  std::ofstream(tool / "core/ombrik-core")
      << "#!/bin/sh\nexec awk 'BEGIN { for (i = 0; i < 10000; i++) printf \"{\\\"stage\\\":\\\"download\\\",\\\"pct\\\":%d}\\n\", "
         "i % 100; print \"{\\\"done\\\":true,\\\"ok\\\":true}\" }'\n";
  ::chmod((tool / "core/ombrik-core").c_str(), 0755);
  double ms = -1;
  {
    Host h(ToolPlace{tool / "ombrik", ""}, "");
    const double c0 = bench::self_cpu_seconds();
    if (start_tool_job(h.host, "report", "{}") &&
        wait([&] { return log_has(h, "beta_tool_done"); }, 60s)) {
      ms = (bench::self_cpu_seconds() - c0) * 1000.0;
    }
  }
  std::error_code ec;
  fs::remove_all(tool, ec);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const double job = lines_ms();
  std::printf("job_10000_lines_cpu_ms=%.1f\n", job);
  std::fflush(stdout);
  const double with = idle_pct(seconds, true);
  const double without = idle_pct(seconds, false);
  std::printf("idle_seconds=%d with_loops_cpu_pct_of_one_core=%.3f without_loops_cpu_pct_of_one_core=%.3f\n", seconds,
              with, without);
  return job >= 0 && job < 50 && with >= 0 && with < 1.0 ? 0 : 1;
}
