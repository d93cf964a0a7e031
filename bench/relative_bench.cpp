// The Relative in a real overlay window: one frame's build (the session's compute from
// a 60-car field in three classes) and draw through the table engine, as the page does
// at 10 Hz, with the cars moving on between frames (median and 95th percentile). Also
// with the page's text in Spanish. Target: a frame under 8 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "page_world.h"

namespace {


// The page side: a race of 60 cars whose lap distances move on 0.1 s per frame.
const char* const kSetup = R"JS(
window.bench = (function () {
  var CLASSES = [[10, 'GTP', '#FFDA59', 90, 12], [20, 'GT3', '#33CEFF', 100, 30], [30, 'GT4', '#FF5888', 110, 18]];
  var cars = [];
  var idx = 1;
  CLASSES.forEach(function (k) {
    for (var i = 0; i < k[4]; i++, idx++) {
      cars.push({
        idx: idx, name: 'Driver Number ' + idx, number: String(idx + 100), class_id: k[0], class_name: k[1],
        class_color: k[2], class_position: i + 1, position: idx, car_make: ['porsche', 'bmw', 'audi'][idx % 3],
        lap_dist_pct: ((idx * 37) % 60) / 60, est_lap_s: k[3], completed_laps: 10, lap: 11, pit_status: 'track',
        irating: 1500 + idx * 37, license: 'B', safety_rating: 3.2, last_lap_s: k[3] + 0.5, best_lap_s: k[3] + 0.1,
        country: 'de'
      });
    }
  });
  var t = 600;
  function frame() {
    t += 0.1;
    cars.forEach(function (c, i) {
      c.lap_dist_pct = (c.lap_dist_pct + 0.1 / c.est_lap_s * (1 + (i % 5) * 0.002)) % 1;
      c.est_time_s = c.lap_dist_pct * c.est_lap_s;
    });
    return {
      type: 'frame', t: t, player_idx: 25, player_mode: 'in_car', cars: JSON.parse(JSON.stringify(cars)),
      session: { session_type: 'Race', state: 'racing', session_id: 1, session_num: 0, change: 0, laps_total: 30,
        sof: 2150, flags: 4 }
    };
  }
  var panel = document.createElement('div');
  document.body.appendChild(panel);
  var mem = { gapMem: {}, flasher: RelativeLogic.offFlasher(), statusHold: OmbrikCell.statusHold(Date.now),
    seen: OmbrikCell.columnTracker() };
  var links = ['theme.css', 'grid_panel.css', 'table_page.css'];
  var loaded = 0;
  links.forEach(function (href) {
    var l = document.createElement('link');
    l.rel = 'stylesheet';
    l.href = href;
    l.onload = function () { loaded += 1; };
    document.head.appendChild(l);
  });
  var section = {};
  var theme = {};
  return {
    ready: function () { return loaded === links.length; },
    // Per-frame milliseconds: [build and draw, build only, grid draw only], each sorted. `everyVar`:
    // every colour variable worked out and written each frame, as pages once did.
    run: function (count, everyVar) {
      var times = [];
      var builds = [];
      var draws = [];
      for (var i = 0; i < count; i++) {
        var f = frame();
        var t0 = performance.now();
        var r = RelativeSession.build(section, theme, Object.assign({ frame: f, now: Date.now() }, mem));
        RelativeRender.dress(r.view, theme);
        var t1 = performance.now();
        if (everyVar) {
          var all = OmbrikGrid.cssVars(r.colors, { bgOpacity: r.view.bgOpacity });
          Object.keys(all).forEach(function (k) { panel.style.setProperty(k, all[k]); });
        } else {
          OmbrikGrid.setVars(panel, RelativeRender.vars(r.colors, r.view));
        }
        var t2 = performance.now();
        RelativeRender.draw(r, panel, {});
        var t3 = performance.now();
        panel.getBoundingClientRect();
        times.push(performance.now() - t0);
        builds.push(t1 - t0);
        draws.push(t3 - t2);
      }
      var up = function (a, b) { return a - b; };
      return [times.sort(up), builds.sort(up), draws.sort(up)];
    }
  };
})(); true
)JS";

// Every run of the benchmark gets the same page from here, so the cars' positions, the `mem`
// object and the page's language carry on from one argument to the next.
bench::PageWorld& world() {
  // The static is filled at the first call and kept. A failed opening is kept too: `ok` stays
  // false and later calls don't try again. The world is never deleted, so its destructors don't
  // run at exit.
  static bench::PageWorld* w = [] {
    auto* w = new bench::PageWorld();
    // The modules go in before kSetup runs, because the script calls RelativeLogic and OmbrikCell
    // as soon as it is evaluated. `bench.ready()` turns true once all three stylesheets have fired
    // onload, so no frame is timed on a half-styled panel.
    bench::open_page_world(*w,
                           {"runtime/i18n.js", "runtime/theme.js", "table/columns_shared.js", "runtime/registry_shared.js", "runtime/colors_shared.js",
                            "runtime/cells_shared.js", "runtime/flags_shared.js", "relative/relative_features.js", "relative/relative_logic.js",
                            "table/grid_pick.js", "table/grid_render.js", "relative/relative_render.js", "relative/relative_session.js"},
                           kSetup, "bench.ready()");
    return w;
  }();
  return *w;
}

// state.range(0): 0 = English, 1 = the page's text in Spanish, 2 = English with every
// colour variable worked out and written each frame (the cost the pages no longer pay).
// Spanish runs last: the page stays in it.
void BM_RelativeFrame(benchmark::State& state) {
  bench::PageWorld& w = world();
  if (!w.ok) {
    state.SkipWithError("no overlay window with the Relative's modules");
    return;
  }
  auto& page = w.page->page();
  if (state.range(0) == 1) {
    // The comma expression starts the translations first and yields only what setLang returns. An
    // eval that gives no value also compares unequal to "es", so either failure skips the run
    // rather than timing the wrong language.
    const auto lang =
        page.eval("(OmbrikI18n.start({ window: window, document: document }), OmbrikI18n.setLang('es'))");
    if (lang != std::optional<nlohmann::json>("es")) {
      state.SkipWithError("the page's language could not be set");
      return;
    }
  }
  // Pasted into the script text as a JavaScript boolean, the `everyVar` argument of `bench.run`.
  const std::string every = state.range(0) == 2 ? "true" : "false";
  // The ten frames' times are dropped, but the frames still move the cars on by one second and
  // leave the panel drawn.
  page.eval("bench.run(10, " + every + ")");  // warm up
  std::vector<double> all, builds, draws;
  const int batch = 50;
  for (auto _ : state) {
    // One eval runs the whole batch and the page takes the times itself with performance.now(), so
    // the trip between this process and the page is not in the figures.
    const auto got = page.eval("bench.run(" + std::to_string(batch) + ", " + every + ")", std::chrono::minutes(2));
    // The answer holds three lists of milliseconds: whole frame, build, grid draw. The whole-frame
    // time also covers writing the colour variables and the layout that getBoundingClientRect
    // forces.
    if (!got || !got->is_array() || got->size() != 3 || (*got)[0].empty()) {
      state.SkipWithError("the page did not answer");
      return;
    }
    double sum = 0;
    for (const auto& t : (*got)[0]) {
      all.push_back(t.get<double>());
      sum += t.get<double>();
    }
    for (const auto& t : (*got)[1]) builds.push_back(t.get<double>());
    for (const auto& t : (*got)[2]) draws.push_back(t.get<double>());
    // Manual time is in seconds per iteration, and here it is the mean frame of the batch: 50
    // frames adding up to 200 ms give 0.004 s, reported as 4 ms.
    state.SetIterationTime(sum / 1000.0 / batch);
  }
  // Each batch arrives sorted, but the joined list is not, and at_fraction needs it sorted.
  std::sort(all.begin(), all.end());
  std::sort(builds.begin(), builds.end());
  std::sort(draws.begin(), draws.end());
  state.counters["median_ms"] = bench::at_fraction(all, 0.5);
  // Four batches of 50 give 200 frames, so this reads index 190 and the median reads index 100.
  state.counters["p95_ms"] = bench::at_fraction(all, 0.95);
  // The build and draw medians come from separately sorted lists and leave out the variables and
  // layout, so they need not add up to median_ms.
  state.counters["build_median_ms"] = bench::at_fraction(builds, 0.5);
  state.counters["draw_median_ms"] = bench::at_fraction(draws, 0.5);
}
// UseManualTime makes the reported time the one given to SetIterationTime, and the fixed four
// iterations give every argument the same number of frames.
BENCHMARK(BM_RelativeFrame)->Arg(0)->Arg(2)->Arg(1)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
