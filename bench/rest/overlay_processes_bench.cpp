// The same overlay with the web engine in one process and in its usual separate
// processes, five windows each, side by side in one run under Xvfb with a compositing
// manager. Per window: private memory (Private_Clean + Private_Dirty of the process
// tree), PSS, the time from the process's start to its page's load event, and CPU
// over a minute while every page repaints at 10 Hz.
// Targets, one process against separate ones: memory and start at most 0.85x, CPU at
// most 0.9x. The machine may be shared, so only the ratios of one run compare.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/files.h"
#include "overlay_run.h"
#include "process_stats.h"
#include "test_util.h"
#include "x_session.h"

namespace {

constexpr int kWindows = 5;
constexpr auto kCpuWindow = std::chrono::seconds(60);

// A visible change on every tick, so the page is laid out, painted and composited 10
// times a second as a live overlay is.
constexpr const char* kTicker =
    "(function () { var el = document.createElement('div'); el.style.cssText = "
    "'position:fixed;left:8px;top:8px;font:20px sans-serif;color:#fff;background:rgba(0,0,0,.5)';"
    "document.body.appendChild(el); var n = 0;"
    "setInterval(function () { n += 1; el.textContent = 'tick ' + n; el.style.width = (60 + n % 40) + 'px'; }, 100);"
    "return true; })()";

struct Mode {
  const char* name;
  e2e::Env env;
  std::vector<std::unique_ptr<e2e::OverlayRun>> runs;
  std::vector<double> start_ms;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Starts one window and waits for its page's load event; the start-to-load time.
std::optional<double> start_window(const e2e::XSession& x, const testutil::TempDir& dir, Mode& mode, int i) {
  const double started = static_cast<double>(unix_ms_now());
  mode.runs.push_back(std::make_unique<e2e::OverlayRun>(x, dir.path(), std::string("test_") + mode.name +
                                                                           std::to_string(i),
                                                        std::vector<std::string>{}, mode.env));
  auto page = e2e::CdpPage::connect(mode.runs.back()->devtools_port(), "ombrik://localhost/", std::chrono::seconds(90));
  if (!page) return std::nullopt;
  const auto loaded = page->eval("performance.timing.loadEventStart");
  if (!loaded || !loaded->is_number()) return std::nullopt;
  if (page->eval(kTicker) != nlohmann::json(true)) return std::nullopt;
  return loaded->get<double>() - started;
}

std::vector<std::set<int>> trees(const Mode& mode) {
  std::vector<std::set<int>> out;
  for (const auto& r : mode.runs) out.push_back(bench::process_tree(static_cast<int>(r->pid())));
  return out;
}

void BM_OverlayOneProcessAgainstSeparate(benchmark::State& state) {
  std::string error;
  auto x = e2e::XSession::start({.compositor = true}, error);
  if (!x) {
    state.SkipWithError(("no display: " + error).c_str());
    return;
  }
  for (auto _ : state) {
    testutil::TempDir dir;
    Mode multi{"multi", {{"OMBRIK_SINGLE_PROCESS", "0"}}, {}, {}};
    Mode single{"single", {{"OMBRIK_SINGLE_PROCESS", "1"}}, {}, {}};
    // Started in turns, one at a time, so both modes meet the same load on the machine.
    for (int i = 0; i < kWindows; ++i) {
      for (Mode* m : {&multi, &single}) {
        const auto ms = start_window(*x, dir, *m, i);
        if (!ms) {
          state.SkipWithError((std::string("a page did not load: ") + m->name).c_str());
          return;
        }
        m->start_ms.push_back(*ms);
      }
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));  // start-up allocations settle

    double processes[2] = {0, 0};
    bench::TreeMemory memory[2];
    double cpu_before[2] = {0, 0};
    Mode* modes[2] = {&multi, &single};
    for (int m = 0; m < 2; ++m) {
      for (const auto& t : trees(*modes[m])) {
        const auto mem = bench::tree_memory(t);
        memory[m].pss_mb += mem.pss_mb / kWindows;
        memory[m].private_mb += mem.private_mb / kWindows;
        processes[m] += static_cast<double>(t.size()) / kWindows;
        cpu_before[m] += bench::cpu_seconds(t);
      }
    }
    const auto cpu_start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kCpuWindow);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - cpu_start).count();
    double cpu_pct[2] = {0, 0};
    for (int m = 0; m < 2; ++m) {
      double after = 0;
      for (const auto& t : trees(*modes[m])) after += bench::cpu_seconds(t);
      cpu_pct[m] = (after - cpu_before[m]) / seconds * 100.0 / kWindows;  // one window, % of one core
    }

    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 0) load[0] = -1;
    const double start[2] = {median(multi.start_ms), median(single.start_ms)};
    state.counters["processes_multi"] = processes[0];
    state.counters["processes_single"] = processes[1];
    state.counters["private_mb_multi"] = memory[0].private_mb;
    state.counters["private_mb_single"] = memory[1].private_mb;
    state.counters["pss_mb_multi"] = memory[0].pss_mb;
    state.counters["pss_mb_single"] = memory[1].pss_mb;
    state.counters["start_ms_multi"] = start[0];
    state.counters["start_ms_single"] = start[1];
    state.counters["cpu_pct_multi"] = cpu_pct[0];
    state.counters["cpu_pct_single"] = cpu_pct[1];
    state.counters["ratio_private"] = memory[1].private_mb / memory[0].private_mb;
    state.counters["ratio_pss"] = memory[1].pss_mb / memory[0].pss_mb;
    state.counters["ratio_start"] = start[1] / start[0];
    state.counters["ratio_cpu"] = cpu_pct[0] > 0 ? cpu_pct[1] / cpu_pct[0] : 0;
    state.counters["load_avg_1m"] = load[0];
    std::fprintf(stderr,
                 "per window, separate -> one process: private %.1f -> %.1f MB (%.2fx), PSS %.1f -> %.1f MB "
                 "(%.2fx), start %.0f -> %.0f ms (%.2fx), CPU at 10 Hz %.2f -> %.2f %% of a core (%.2fx); "
                 "processes %.0f -> %.0f; load average %.2f %.2f %.2f\n",
                 memory[0].private_mb, memory[1].private_mb, memory[1].private_mb / memory[0].private_mb,
                 memory[0].pss_mb, memory[1].pss_mb, memory[1].pss_mb / memory[0].pss_mb, start[0], start[1],
                 start[1] / start[0], cpu_pct[0], cpu_pct[1], cpu_pct[0] > 0 ? cpu_pct[1] / cpu_pct[0] : 0,
                 processes[0], processes[1], load[0], load[1], load[2]);
  }
}
BENCHMARK(BM_OverlayOneProcessAgainstSeparate)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
