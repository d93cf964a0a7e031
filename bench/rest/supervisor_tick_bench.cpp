// One supervisor tick over a full child table: the 26 fixed rows, every one a real,
// idle child process.

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <benchmark/benchmark.h>

#include "test_util.h"
#include "settings/shell_settings.h"
#include "shell/shared.h"
#include "shell/shell_tick.h"
#include "supervisor/child_table.h"
#include "supervisor/supervisor_tick.h"

namespace fs = std::filesystem;

namespace {

// An idle child: waits on its input and ends when the pipe closes.
fs::path idle_program(const fs::path& dir) {
  const fs::path p = dir / "idle-child";
  std::ofstream(p) << "#!/bin/sh\nexec cat >/dev/null\n";
  ::chmod(p.c_str(), 0755);
  return p;
}

void BM_SupervisorTick_FullTable(benchmark::State& state) {
  testutil::TempDir app;
  const fs::path idle = idle_program(app.path());
  auto sh = std::make_shared<Shared>(RunOptions{}, std::nullopt, app.path(), applog::open_shell_log(app.path()),
                                     settings_default(), "ok");
  TickContext ctx;
  ctx.env.shell_exe = [idle] { return std::optional<fs::path>(idle); };
  ctx.env.core_exe = ctx.env.shell_exe;
  {
    std::lock_guard lock(sh->children_lock);
    for (std::string_view name : fixed_child_names()) {
      sh->children.push_back(new_child_record(std::string(name), false, settings_default()));
    }
  }
  for (std::string_view name : fixed_child_names()) {
    if (name != "ask_engineer") set_overlay_wanted(*sh, name, true, ctx.env);
  }
  // ask_engineer needs its switch; started directly so the table is full.
  {
    std::lock_guard lock(sh->children_lock);
    for (ChildRecord& r : sh->children) {
      if (!r.process) spawn_child(*sh, r, settings_default(), ctx.env);
    }
  }
  for (auto _ : state) supervisor_tick(*sh, ctx);

  size_t running = 0;
  std::lock_guard lock(sh->children_lock);
  for (ChildRecord& r : sh->children) {
    if (!r.process) continue;
    if (r.state == ChildState::running) ++running;
    r.process->terminate();
    (void)r.process->wait();
  }
  state.counters["children"] = static_cast<double>(running);
}
BENCHMARK(BM_SupervisorTick_FullTable)->Unit(benchmark::kMicrosecond);

}  // namespace
