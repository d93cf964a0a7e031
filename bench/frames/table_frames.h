#pragma once
// The frame benchmark of the table overlays, shared by the Relative's and the
// Standings': on the page, a loop that takes the next frame of a moving race, builds the
// family's view from it, lays the theme's look on it and draws it through the tables'
// renderer; here, batches of that loop and the median and 95th percentile of a whole
// frame, with the medians of the build and of the draw alone.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "page_world.h"

namespace bench {

// The table modules a family's page loads before its own, in page order.
inline std::vector<std::string> table_modules(const std::vector<std::string>& family_logic,
                                              const std::vector<std::string>& family_session) {
  std::vector<std::string> m = {"runtime/i18n.js", "runtime/theme.js", "table/columns_shared.js",
                                "runtime/registry_shared.js", "runtime/colors_shared.js", "runtime/cells_shared.js",
                                "runtime/flags_shared.js", "table/table_features.js", "table/table_logic.js"};
  m.insert(m.end(), family_logic.begin(), family_logic.end());
  for (const char* s : {"runtime/logos_shared.js", "table/grid_pick.js", "table/grid_render.js",
                        "table/table_render.js", "table/table_session.js"}) {
    m.push_back(s);
  }
  m.insert(m.end(), family_session.begin(), family_session.end());
  return m;
}

// Page side: `tableFrames.styles(hrefs)` loads the style sheets and answers a check of
// whether all are in; `tableFrames.run(count, next, build, panel, everyVar)` answers
// {times, builds, draws} in ms, each sorted, and `cars`, the cars of the last view.
// `everyVar`: every colour variable worked out and written each frame, as pages once did.
inline const char* const kTableFrames = R"JS(
window.tableFrames = {
  styles: function (hrefs) {
    var loaded = 0;
    hrefs.forEach(function (href) {
      var l = document.createElement('link');
      l.rel = 'stylesheet';
      l.href = href;
      l.onload = function () { loaded += 1; };
      document.head.appendChild(l);
    });
    return function () { return loaded === hrefs.length; };
  },
  run: function (count, next, build, panel, everyVar) {
    var R = OmbrikTableRender;
    var times = [], builds = [], draws = [], cars = 0;
    for (var i = 0; i < count; i++) {
      var f = next();
      var t0 = performance.now();
      var r = build(f);
      R.dress(r.view, {});
      var t1 = performance.now();
      if (everyVar) {
        var all = OmbrikGrid.cssVars(r.colors, { bgOpacity: r.view.bgOpacity });
        Object.keys(all).forEach(function (k) { panel.style.setProperty(k, all[k]); });
      } else {
        OmbrikGrid.setVars(panel, R.vars(r.colors, r.view));
      }
      var t2 = performance.now();
      R.draw(r, panel, {});
      var t3 = performance.now();
      panel.getBoundingClientRect();
      times.push(performance.now() - t0);
      builds.push(t1 - t0);
      draws.push(t3 - t2);
      cars = r.view.rows.filter(function (x) { return x.kind === 'car' || x.kind === 'me'; }).length;
    }
    var up = function (a, b) { return a - b; };
    return { times: times.sort(up), builds: builds.sort(up), draws: draws.sort(up), cars: cars };
  }
}; true
)JS";

// Runs `call` (a page expression answering tableFrames.run's object for `batch` frames:
// times and builds, with draws and cars where a table gives them) once to warm up, then
// once per iteration, and sets the counters.
inline void table_frames(benchmark::State& state, PageWorld& w, const std::string& call, int batch) {
  if (!w.ok) {
    state.SkipWithError("no overlay window with the table modules");
    return;
  }
  auto& page = w.page->page();
  page.eval(call);
  std::vector<double> all, builds, draws;
  double cars = 0;
  for (auto _ : state) {
    const auto r = page.eval(call, std::chrono::minutes(2));
    if (!r || !r->is_object() || !(*r)["times"].is_array() || (*r)["times"].empty()) {
      state.SkipWithError("the page did not answer");
      return;
    }
    double sum = 0;
    for (const auto& t : (*r)["times"]) {
      all.push_back(t.get<double>());
      sum += t.get<double>();
    }
    for (const auto& t : (*r)["builds"]) builds.push_back(t.get<double>());
    if (r->contains("draws")) {
      for (const auto& t : (*r)["draws"]) draws.push_back(t.get<double>());
    }
    cars = r->value("cars", 0.0);
    state.SetIterationTime(sum / 1000.0 / batch);
  }
  std::sort(all.begin(), all.end());
  std::sort(builds.begin(), builds.end());
  std::sort(draws.begin(), draws.end());
  state.counters["median_ms"] = at_fraction(all, 0.5);
  state.counters["p95_ms"] = at_fraction(all, 0.95);
  state.counters["build_median_ms"] = at_fraction(builds, 0.5);
  if (!draws.empty()) state.counters["draw_median_ms"] = at_fraction(draws, 0.5);
  if (cars > 0) state.counters["cars_shown"] = cars;
}

}  // namespace bench
