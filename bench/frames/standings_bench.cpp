// The Standings in a real overlay window: one frame's compute and draw (the session's
// build, the look and OmbrikGrid.draw) for a 60-car field in three classes with every
// car shown, as the page does it at most 5 times a second (median and 95th percentile,
// and the median of the build alone).
#include <benchmark/benchmark.h>

#include <string>

#include "table_frames.h"

namespace {

// Builds the page side of the benchmark: next() makes a synthetic frame, build() turns it into a
// view, and run() hands both to tableFrames.run, which times them. The clock t and the trackers in
// mem live outside run(), so later batches carry on the same race with state already built up.
// Each frame adds 0.2 s to t, so lap distances and gaps change every time: at t = 600.2 the first
// car of a class is at (0.95 - 0.04 + 6.002) % 1 = 0.912.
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
  var panel = document.createElement('div');
  panel.style.position = 'absolute';
  document.body.appendChild(panel);
  var ready = tableFrames.styles(['table/grid_panel.css']);
  var t = 600;
  function next() {
    t += 0.2;
    return frame(t);
  }
  function build(f) {
    return StandingsSession.build(settings, {}, Object.assign({ frame: f, now: Date.now(), maxWidth: 1800 }, mem));
  }
  return {
    ready: ready,
    run: function (count) { return tableFrames.run(count, next, build, panel, false); }
  };
})(); true
)JS";

// The page is opened on the first call and reused after that. kTableFrames has to come before
// kSetup in the script, because kSetup calls tableFrames.styles as soon as it runs.
bench::PageWorld& world() {
  static bench::PageWorld* w = bench::kept_page_world(
      bench::table_modules({"standings/standings_features.js", "standings/standings_logic.js"}, {"standings/standings_session.js"}),
      std::string(bench::kTableFrames) + kSetup);
  return *w;
}

// The batch goes both into the page call and to table_frames, which divides the summed time by it,
// so the two must agree: 25 frames taking 50 ms in total report 2 ms per frame.
void BM_StandingsFrame(benchmark::State& state) {
  const int batch = 25;
  bench::table_frames(state, world(), "bench.run(" + std::to_string(batch) + ")", batch);
}

// Manual time keeps the round trip to the page out of the result. Eight iterations of 25 give 200
// timed frames for the percentiles, after one untimed warm-up batch.
BENCHMARK(BM_StandingsFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
