// The Standings in a real overlay window: one frame's compute and draw (the session's
// build, the look and OmbrikGrid.draw) for a 60-car field in three classes with every
// car shown, as the page does it at most 5 times a second (median and 95th percentile,
// and the median of the build alone).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "page_world.h"

namespace {

// One panel and one set of memory objects (`mem`) serve the page for its whole life, so each build
// gets what earlier frames left there. `t` starts at 600 and gains 0.2 a frame, which moves a
// car's `lap_dist_pct` by 0.002: the first car is at 0.912 when `t` is 600.2 and at 0.914 when it
// is 600.4. The frame object is made before `t0`, so its cost is not timed.
// `getBoundingClientRect` comes before the last reading because it makes the browser finish the
// layout inside the timed span. `idx` runs on from class to class, 0 to 59, so player 11 is the
// twelfth GTP car.
const char* const kSetup = R"JS(
window.bench = (function () {
  var CLASSES = [[4, 'GTP', 92], [7, 'LMP2', 97], [9, 'GT3', 104]];
  function frame(t) {
    var cars = [];
    var idx = 0;
    CLASSES.forEach(function (c) {
      for (var k = 1; k <= 20; k++, idx++) {
        cars.push({
          idx: idx, class_id: c[0], class_name: c[1], class_position: k, position: idx + 1, live_position: idx + 1,
          live_class_position: k, live_gap_to_class_leader_s: (k - 1) * 1.5 + (t % 1), live_class_interval_s: k === 1 ? 0 : 0.2 + (k % 4) * 0.1,
          lap: 12, completed_laps: 11, lap_dist_pct: (0.95 - k * 0.04 + t / 100) % 1, ref_lap_s: c[2], pit_status: k === 7 ? 'pit_road' : 'track',
          number: String(100 + idx), name: 'Driver Name Number ' + idx, car_make: ['acme', 'zed', 'orbit'][idx % 3], country: 'de',
          license: 'A', safety_rating: 3.41, irating: 2000 + idx * 31, irating_change: idx % 5 - 2, tyre_compound: 'medium', tyre_laps: idx % 20,
          last_lap_s: c[2] + (idx % 7) * 0.13, best_lap_s: c[2] - 0.4, pit_stops: 1, pit_lap: 8, last_pit_time_s: 41.2, laps_since_pit: 3
        });
      }
    });
    return {
      type: 'frame', t: t, player_idx: 11, player_mode: 'in_car', cars: cars,
      session: { session_type: 'Race', session_id: 5, session_num: 1, state: 'racing', laps_total: 30, sof: 2400 }
    };
  }
  var settings = { layout_v: 127, features: { show_all_cars: true } };
  var mem = {
    holdMem: {}, battle: OmbrikCell.battleTracker(), statusHold: OmbrikCell.statusHold(function () { return Date.now(); }),
    seen: OmbrikCell.columnTracker()
  };
  var link = document.createElement('link');
  link.rel = 'stylesheet';
  link.href = 'grid_panel.css';
  var loaded = false;
  link.onload = function () { loaded = true; };
  document.head.appendChild(link);
  var panel = document.createElement('div');
  panel.style.position = 'absolute';
  document.body.appendChild(panel);
  var t = 600;
  return {
    ready: function () { return loaded; },
    // Per-frame milliseconds (the whole frame, and the build alone), sorted; each frame
    // moves the field on.
    run: function (count) {
      var times = [];
      var builds = [];
      var rows = 0;
      for (var i = 0; i < count; i++) {
        t += 0.2;
        var f = frame(t);
        var t0 = performance.now();
        var r = StandingsSession.build(settings, {}, Object.assign({ frame: f, now: Date.now(), maxWidth: 1800 }, mem));
        builds.push(performance.now() - t0);
        RelativeRender.dress(r.view, {});
        OmbrikGrid.setVars(panel, RelativeRender.vars(r.colors, r.view));
        RelativeRender.draw(r, panel, {});
        panel.getBoundingClientRect();
        times.push(performance.now() - t0);
        rows = r.view.carCount.shown;
      }
      times.sort(function (a, b) { return a - b; });
      builds.sort(function (a, b) { return a - b; });
      return { times: times, builds: builds, cars: rows };
    }
  };
})(); true
)JS";

// The window is opened by the first call and the same object is handed out afterwards; nothing
// deletes it. A world that failed to open is kept too, so callers have to look at `ok` before they
// use its page.
bench::PageWorld& world() {
  static bench::PageWorld* w = [] {
    auto* w = new bench::PageWorld();
    // `kSetup` calls `OmbrikCell` while it runs, so that module has to be defined by then.
    // `bench.ready()` turns true when the style sheet has loaded; frames timed earlier would be
    // laid out without it.
    bench::open_page_world(*w,
                           {"runtime/theme.js", "table/columns_shared.js", "runtime/registry_shared.js", "runtime/colors_shared.js", "runtime/cells_shared.js",
                            "runtime/flags_shared.js", "relative/relative_features.js", "relative/relative_logic.js", "standings/standings_features.js",
                            "standings/standings_logic.js", "runtime/logos_shared.js", "table/grid_pick.js", "table/grid_render.js", "relative/relative_render.js",
                            "relative/relative_session.js", "standings/standings_session.js"},
                           kSetup, "bench.ready()");
    return w;
  }();
  return *w;
}

void BM_StandingsFrame(benchmark::State& state) {
  bench::PageWorld& w = world();
  if (!w.ok) {
    state.SkipWithError("no overlay window with the Standings modules");
    return;
  }
  auto& page = w.page->page();
  const int batch = 25;
  // These five frames take the panel's first draw and the first fill of `mem` out of the figures;
  // their times are dropped.
  page.eval("bench.run(5)");  // warm up
  std::vector<double> all;
  std::vector<double> builds;
  double cars = 0;
  for (auto _ : state) {
    const auto r = page.eval("bench.run(" + std::to_string(batch) + ")", std::chrono::minutes(2));
    // An empty list counts as a failure as well: there would be no frames to take a time from.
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
    cars = r->value("cars", 0.0);
    // The page gives milliseconds for a whole batch, while the library wants seconds for one
    // iteration, reported here as one frame: 50 ms over 25 frames is 50 / 1000 / 25 = 0.002 s.
    state.SetIterationTime(sum / 1000.0 / batch);
  }
  // Each batch arrives sorted, but the batches joined end to end are not, and a median read by
  // position needs the whole list in order.
  std::sort(all.begin(), all.end());
  std::sort(builds.begin(), builds.end());
  state.counters["median_ms"] = bench::at_fraction(all, 0.5);
  state.counters["p95_ms"] = bench::at_fraction(all, 0.95);
  state.counters["build_median_ms"] = bench::at_fraction(builds, 0.5);
  state.counters["cars_shown"] = cars;
}

// Manual time makes the library use the page's own measure and leave out the trip to the page.
// Eight iterations of 25 frames give 200 samples.
BENCHMARK(BM_StandingsFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
