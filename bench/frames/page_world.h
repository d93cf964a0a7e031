#pragma once
// One overlay window with page modules loaded, for the benchmarks that time page code
// in the engine we ship: its own X display and application folder, the modules loaded
// in order, the page-side timing helpers (`pageBench`), a setup script run, and a
// readiness expression waited for.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "page_test.h"
#include "test_util.h"
#include "x_session.h"

namespace bench {

struct PageWorld {
  testutil::TempDir dir;
  std::unique_ptr<e2e::XSession> x;
  std::unique_ptr<e2e::PageSession> page;
  bool ok = false;
};

// Page side, there before every setup script: `pageBench.panel()` adds an empty panel
// to the body; `pageBench.split(count, step)` runs step(i) `count` times, each answering
// [whole, build, draw] in ms, and answers {times, builds, draws}, each sorted;
// `pageBench.whole(count, step)` times each step(i) as a whole and answers the sorted
// times as both `times` and `builds`.
inline const char* const kPageBench = R"JS(
window.pageBench = (function () {
  var up = function (a, b) { return a - b; };
  return {
    panel: function () {
      var p = document.createElement('div');
      document.body.appendChild(p);
      return p;
    },
    split: function (count, step) {
      var times = [], builds = [], draws = [];
      for (var i = 0; i < count; i++) {
        var r = step(i);
        times.push(r[0]);
        builds.push(r[1]);
        draws.push(r[2]);
      }
      return { times: times.sort(up), builds: builds.sort(up), draws: draws.sort(up) };
    },
    whole: function (count, step) {
      var times = [];
      for (var i = 0; i < count; i++) {
        var t0 = performance.now();
        step(i);
        times.push(performance.now() - t0);
      }
      times.sort(up);
      return { times: times, builds: times };
    }
  };
})(); true
)JS";

// Opens the window, loads `modules`, runs `setup` and waits for `ready` to be true.
// Failures are written to standard error; `ok` tells whether all went well.
inline void open_page_world(PageWorld& w, const std::vector<std::string>& modules, const std::string& setup,
                            const std::string& ready, std::chrono::seconds limit = std::chrono::seconds(20)) {
  std::string error;
  w.x = e2e::XSession::start({}, error);
  if (!w.x) {
    std::fprintf(stderr, "no display: %s\n", error.c_str());
    return;
  }
  w.page = e2e::PageSession::open(*w.x, w.dir.path(), error);
  if (!w.page) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return;
  }
  const auto failed = w.page->load(modules);
  for (const auto& [m, e] : failed) std::fprintf(stderr, "%s: %s\n", m.c_str(), e.c_str());
  if (!failed.empty() || !w.page->page().eval(kPageBench) || !w.page->page().eval(setup)) return;
  w.ok = w.page->page().wait_eval(ready, true, limit);
}

// A page world opened as above and kept for the rest of the program, for a benchmark's
// function-local static: every benchmark of the program then times the same window.
inline PageWorld* kept_page_world(const std::vector<std::string>& modules, const std::string& setup,
                                  const std::string& ready = "bench.ready()",
                                  std::chrono::seconds limit = std::chrono::seconds(20)) {
  auto* w = new PageWorld();
  open_page_world(*w, modules, setup, ready, limit);
  return w;
}

// The value at fraction `p` (0..1) of a sorted list; 0 for an empty one.
inline double at_fraction(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const auto i = static_cast<size_t>(static_cast<double>(sorted.size()) * p);
  return sorted[std::min(sorted.size() - 1, i)];
}

}  // namespace bench
