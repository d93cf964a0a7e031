#pragma once
// One overlay window with page modules loaded, for the benchmarks that time page code
// in the engine we ship: its own X display and application folder, the modules loaded
// in order, a setup script run, and a readiness expression waited for.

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

// Opens the window, loads `modules`, runs `setup` and waits for `ready` to be true.
// Failures are written to standard error; `ok` tells whether all went well.
inline void open_page_world(PageWorld& w, const std::vector<std::string>& modules, const char* setup,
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
  if (!failed.empty() || !w.page->page().eval(setup)) return;
  w.ok = w.page->page().wait_eval(ready, true, limit);
}

// The value at fraction `p` (0..1) of a sorted list; 0 for an empty one.
inline double at_fraction(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const auto i = static_cast<size_t>(static_cast<double>(sorted.size()) * p);
  return sorted[std::min(sorted.size() - 1, i)];
}

}  // namespace bench
