// The shell's periodic process work: one owned scan pass and one performance
// sample, over a made-up table of 30 processes and over 30 real child processes.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "test_util.h"
#include "platform/process.h"
#include "settings/shell_settings.h"
#include "shell/shared.h"
#include "supervisor/owned.h"
#include "supervisor/perf.h"

namespace fs = std::filesystem;

namespace {

// Table numbers its made-up processes upward from this pid, and register_overlays repeats that
// numbering, so the two have to change together.
constexpr uint32_t kShellPid = 1000;
// Sets only the number of real processes; Table reaches its 30 through its own loop bounds, so a
// change here leaves the made-up table as it is.
constexpr int kProcesses = 30;

std::shared_ptr<Shared> make_state(const fs::path& app) {
  return std::make_shared<Shared>(RunOptions{}, platform::ProcessIdentity{1, kShellPid}, app,
                                  applog::open_shell_log(app), settings_default(), "ok");
}

// The shell, 5 overlay processes with 3 renderers each, the core with 8 children: 30.
struct Table {
  std::vector<platform::SnapshotRow> rows;
  std::map<uint32_t, platform::TimesMemory> times;
  std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};

  Table() {
    // Each row's second value is 100 + pid, the same number the probe's alive and
    // register_overlays give for that pid, so the three agree on which process a pid means.
    auto add = [&](const char* name, uint32_t pid, uint32_t parent) {
      rows.push_back({name, 100 + pid, pid, parent});
      times[pid] = {100 + pid, pid * 1000ULL, 50ULL << 20};
    };
    add("ombrik", kShellPid, 1);
    // Pids run on without gaps: overlays get 1001, 1005, 1009, 1013 and 1017, each followed by its
    // three renderers, then the core gets 1021 and its children 1022 to 1029.
    uint32_t pid = kShellPid + 1;
    for (int o = 0; o < 5; ++o) {
      const uint32_t overlay = pid++;
      add("ombrik", overlay, kShellPid);
      for (int r = 0; r < 3; ++r) add("QtWebEngineProcess", pid++, overlay);
    }
    const uint32_t core = pid++;
    add("ombrik-core", core, kShellPid);
    for (int c = 0; c < 8; ++c) add("python3", pid++, core);
    // Unrelated processes the walk passes over.
    for (uint32_t other = 1; other <= 200; ++other) rows.push_back({"other", other, other + 5000, 1});
  }

  // The lambdas capture this table by pointer, so it must outlive the probe and stay where it is.
  ProcessProbe probe() {
    ProcessProbe p;
    p.self_pid = [] { return kShellPid; };
    p.family = [this](const std::vector<uint32_t>& roots) { return family_in(rows, roots); };
    p.name = [this](uint32_t pid) {
      for (const auto& r : rows) {
        if (r.pid == pid) return r.name;
      }
      return std::string();
    };
    p.alive = [](uint32_t pid) { return std::optional<uint64_t>(100 + pid); };
    p.times_memory = [this](uint32_t pid) -> std::optional<platform::TimesMemory> {
      auto it = times.find(pid);
      if (it == times.end()) return std::nullopt;
      // Each read moves the process's counter on by 5000, so successive samples differ instead of
      // showing idle processes.
      it->second.cpu += 5000;
      return it->second;
    };
    p.cores = [] { return 8u; };
    // Simulated time advances 3 s per call, the first call giving 1003 s, so samples lie apart
    // without any real waiting.
    p.now = [this] { return now += std::chrono::seconds(3); };
    return p;
  }
};

void register_overlays(Shared& sh) {
  // The step of 4 skips each overlay's three renderers: 1001, 1005 and so on to 1017, the five
  // overlay pids in Table.
  for (uint32_t pid = kShellPid + 1; pid < kShellPid + 21; pid += 4) {
    register_owned(sh, "overlay:o" + std::to_string(pid), "Ombrik.exe", pid, 100 + pid, kShellPid);
  }
}

void BM_OwnedScanPass_Table30(benchmark::State& state) {
  testutil::TempDir app;
  auto sh = make_state(app.path());
  register_overlays(*sh);
  Table table;
  const ProcessProbe probe = table.probe();
  owned_scan_pass(*sh, probe);  // steady state: everything already adopted
  for (auto _ : state) benchmark::DoNotOptimize(owned_scan_pass(*sh, probe));
}
BENCHMARK(BM_OwnedScanPass_Table30);

void BM_PerfUsage_Table30(benchmark::State& state) {
  Table table;
  const ProcessProbe probe = table.probe();
  // Kept outside the loop, so each sample works with the slot the previous one left.
  PerfSlot slot;
  for (auto _ : state) benchmark::DoNotOptimize(perf_usage(slot, probe));
}
BENCHMARK(BM_PerfUsage_Table30);

// 30 real processes under this one: 29 sleeping children and the benchmark itself.
struct RealChildren {
  std::vector<platform::ChildProcess> children;
  RealChildren() {
    for (int i = 0; i < kProcesses - 1; ++i) {
      platform::SpawnSpec spec;
      spec.program = "sleep";
      spec.args = {"600"};
      // A failed spawn is skipped, so fewer than 29 children may run.
      if (auto c = platform::spawn_process(spec)) children.push_back(std::move(*c));
    }
  }
  ~RealChildren() {
    // Each child is ended and then waited for, so none stays behind as a zombie to be counted by
    // the next benchmark's scan.
    for (auto& c : children) {
      c.terminate();
      (void)c.wait();
    }
  }
};

void BM_OwnedScanPass_System30(benchmark::State& state) {
  testutil::TempDir app;
  RealChildren real;
  auto sh = make_state(app.path());
  const ProcessProbe probe = system_process_probe();
  owned_scan_pass(*sh, probe);
  for (auto _ : state) benchmark::DoNotOptimize(owned_scan_pass(*sh, probe));
  state.counters["adopted"] = static_cast<double>(sh->owned.entries.size());
}
BENCHMARK(BM_OwnedScanPass_System30)->Unit(benchmark::kMillisecond);

void BM_PerfUsage_System30(benchmark::State& state) {
  RealChildren real;
  PerfSlot slot;
  const ProcessProbe probe = system_process_probe();
  for (auto _ : state) benchmark::DoNotOptimize(perf_usage(slot, probe));
  // Counted after the timed loop, so this extra snapshot adds nothing to the measured time.
  state.counters["snapshot_rows"] = static_cast<double>(platform::process_snapshot().size());
}
BENCHMARK(BM_PerfUsage_System30)->Unit(benchmark::kMillisecond);

}  // namespace
