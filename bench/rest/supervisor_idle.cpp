// The shell's own processor use while idle: the supervisor tick (at rest waiting for the
// children's exits and files, once a second while an overlay runs) and the owned scan
// (every 2 s) watching five running children, measured over a period
// (60 s unless given) as a share of one core. Run by bench/rest/idle_cpu.sh.

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "self_cpu.h"

#include "settings/shell_settings.h"
#include "shell/shared.h"
#include "shell/shell_tick.h"
#include "supervisor/child_table.h"
#include "supervisor/owned.h"
#include "supervisor/supervisor_tick.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  std::string pattern = (fs::temp_directory_path() / "ombrik-idle-XXXXXX").string();
  const fs::path app = ::mkdtemp(pattern.data());
  const fs::path idle = app / "idle-child";
  std::ofstream(idle) << "#!/bin/sh\nexec cat >/dev/null\n";
  ::chmod(idle.c_str(), 0755);

  ShellSettings settings = settings_default();  // relative, standings, fuel, flag and trackmap are on
  settings.core_enabled = false;
  auto sh = std::make_shared<Shared>(RunOptions{}, std::nullopt, app, applog::open_shell_log(app), settings, "ok");
  ChildEnv env = system_child_env();
  env.shell_exe = [idle] { return std::optional<fs::path>(idle); };
  {
    std::lock_guard lock(sh->children_lock);
    sh->children = build_child_table(settings, RunOptions{}, app);
    for (ChildRecord& r : sh->children) {
      if (r.wanted) spawn_child(*sh, r, settings, env);
    }
  }
  int running = 0;
  for (const ChildRecord& r : sh->children) running += r.process ? 1 : 0;

  std::jthread tick([sh](std::stop_token stop) { shell_tick_loop(stop, sh); });
  std::jthread scan([sh](std::stop_token stop) { owned_process_scan(stop, sh); });
  std::this_thread::sleep_for(std::chrono::seconds(1));  // past start-up work
  const double cpu0 = bench::self_cpu_seconds();
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = bench::self_cpu_seconds() - cpu0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  sh->shutting_down = true;
  tick.request_stop();
  scan.request_stop();
  tick.join();
  scan.join();
  {
    std::lock_guard lock(sh->children_lock);
    for (ChildRecord& r : sh->children) {
      if (!r.process) continue;
      r.process->terminate();
      (void)r.process->wait();
    }
  }
  std::error_code ec;
  fs::remove_all(app, ec);

  std::printf("children=%d seconds=%.1f cpu_seconds=%.4f cpu_pct_of_one_core=%.3f\n", running, wall, cpu,
              wall > 0 ? cpu / wall * 100.0 : 0.0);
  return 0;
}
