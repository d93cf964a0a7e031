// Overlay processes under Xvfb: the time from a process's start to its page's load
// event, the memory (PSS) of one overlay process tree and of five at once, and what a
// page-storage overlay's persistent profile costs.
// Targets: start under 1 s; each overlay after the first adds under 80 MB; the Delta
// with its persistent profile under 10 MB above a bar of the default profile.
#include <benchmark/benchmark.h>

#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/files.h"
#include "overlay_run.h"
#include "process_stats.h"
#include "test_util.h"
#include "x_session.h"

namespace {

std::unique_ptr<e2e::XSession> display() {
  std::string error;
  auto x = e2e::XSession::start({.compositor = true}, error);
  if (!x) std::fprintf(stderr, "no display: %s\n", error.c_str());
  return x;
}

// The page's load event as the page's own clock saw it, in Unix milliseconds.
std::optional<double> load_event_ms(e2e::OverlayRun& run) {
  auto page = e2e::CdpPage::connect(run.devtools_port(), "ombrik://localhost/", std::chrono::seconds(60));
  if (!page) return std::nullopt;
  const auto v = page->eval("performance.timing.loadEventStart");
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

double trees_pss_mb(const std::vector<std::unique_ptr<e2e::OverlayRun>>& runs) {
  std::set<int> all;
  for (const auto& r : runs) {
    for (int pid : bench::process_tree(static_cast<int>(r->pid()))) all.insert(pid);
  }
  return bench::tree_memory(all).pss_mb;
}

void BM_OverlayStartToLoad(benchmark::State& state) {
  auto x = display();
  if (!x) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) {
    testutil::TempDir dir;
    const double start_ms = static_cast<double>(unix_ms_now());
    e2e::OverlayRun run(*x, dir.path(), "test");
    const auto loaded = load_event_ms(run);
    if (!loaded) {
      state.SkipWithError("the page did not load");
      return;
    }
    state.SetIterationTime((*loaded - start_ms) / 1000.0);
  }
}
BENCHMARK(BM_OverlayStartToLoad)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_OverlayMemory(benchmark::State& state) {
  auto x = display();
  if (!x) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) {
    testutil::TempDir dir;
    std::vector<std::unique_ptr<e2e::OverlayRun>> runs;
    auto start = [&](size_t n) {
      for (size_t i = runs.size(); i < n; ++i) {
        runs.push_back(std::make_unique<e2e::OverlayRun>(*x, dir.path(), "test_" + std::to_string(i)));
      }
      for (auto& r : runs) {
        if (!load_event_ms(*r)) return false;
      }
      std::this_thread::sleep_for(std::chrono::seconds(3));  // let start-up allocations settle
      return true;
    };
    if (!start(1)) {
      state.SkipWithError("the page did not load");
      return;
    }
    const double one = trees_pss_mb(runs);
    if (!start(5)) {
      state.SkipWithError("the pages did not load");
      return;
    }
    const double five = trees_pss_mb(runs);
    state.counters["pss_mb_one"] = one;
    state.counters["pss_mb_five"] = five;
    state.counters["pss_mb_each_added"] = (five - one) / 4.0;
  }
}
BENCHMARK(BM_OverlayMemory)->Iterations(1)->Unit(benchmark::kSecond);

// The Delta keeps its laps in a persistent profile, the only profile its process makes;
// no catalogue switch turns that off, so the same kind of page of the default profile is
// the Battle Card, another small bar on the same shared modules, as overlays run it (one
// process) and in separate processes. One at a time, each in its own folder, so no two
// share their libraries' pages.
void BM_PageStorageMemory(benchmark::State& state) {
  auto x = display();
  if (!x) {
    state.SkipWithError("no display");
    return;
  }
  struct Kind {
    const char* counter;
    const char* name;
    const char* page;
    e2e::Env env;
  };
  const Kind kinds[] = {{"pss_mb_delta_persistent", "delta", "ombrik://localhost/delta.html", {}},
                        {"pss_mb_battle_default", "battle", "ombrik://localhost/battle.html", {}},
                        {"pss_mb_battle_default_separate", "battle", "ombrik://localhost/battle.html",
                         {{"OMBRIK_SINGLE_PROCESS", "0"}}}};
  double pss[3] = {0, 0, 0};
  for (auto _ : state) {
    for (size_t i = 0; i < std::size(kinds); ++i) {
      testutil::TempDir dir;
      std::vector<std::unique_ptr<e2e::OverlayRun>> runs;
      runs.push_back(std::make_unique<e2e::OverlayRun>(*x, dir.path(), kinds[i].name, std::vector<std::string>{},
                                                       kinds[i].env));
      auto page = e2e::CdpPage::connect(runs[0]->devtools_port(), kinds[i].page, std::chrono::seconds(60));
      if (!page || !page->wait_eval("document.readyState", "complete", std::chrono::seconds(60))) {
        state.SkipWithError((std::string("the page did not load: ") + kinds[i].counter).c_str());
        return;
      }
      std::this_thread::sleep_for(std::chrono::seconds(3));  // let start-up allocations settle
      pss[i] = trees_pss_mb(runs);
    }
  }
  for (size_t i = 0; i < std::size(kinds); ++i) state.counters[kinds[i].counter] = pss[i];
  state.counters["pss_mb_persistent_extra"] = pss[0] - pss[1];
}
BENCHMARK(BM_PageStorageMemory)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);

}  // namespace
