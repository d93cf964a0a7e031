// Data blocks in a real overlay window: one block's frame (the session's build and the
// block's draw) for a 60-car field, and the field registry's context of a frame with
// every one of its fields formatted (median and 95th percentile of each).
#include <benchmark/benchmark.h>

#include <string>

#include "table_frames.h"

namespace {

// Each frame is made before t0, so its cost stays out of the times. The clock moves 0.2 s a frame,
// which changes the speed, fuel and gaps so the draw has something new to show. Even turns draw b5
// and odd ones b1, so a batch of 50 times each block 25 times. The first 20 cars form one class
// and the other 40 a second, whose class positions start again at 1 with idx 20. The lists are
// sorted separately, so equal indexes in times, builds and draws need not belong to the same
// frame.
const char* const kSetup = R"JS(
window.bench = (function () {
  function frame(t) {
    var cars = [];
    for (var idx = 0; idx < 60; idx++) {
      cars.push({
        idx: idx, class_id: idx < 20 ? 4 : 9, class_name: idx < 20 ? 'GTP' : 'GT3', position: idx + 1, live_position: idx + 1,
        class_position: idx < 20 ? idx + 1 : idx - 19, live_interval_s: 0.4 + (idx % 5) * 0.1 + (t % 1), lap: 12,
        completed_laps: 11, lap_dist_pct: (0.9 - idx * 0.01 + t / 100) % 1, name: 'Driver ' + idx, number: String(100 + idx),
        best_lap_s: 98 + idx * 0.05, last_lap_s: 99 + (idx % 7) * 0.1, incident_count: idx % 5, tyre_compound: 'medium',
        tyre_laps: idx % 20, start_position: 60 - idx, irating: 2000 + idx * 31, safety_rating: 3.41, license: 'A 3.41'
      });
    }
    return {
      type: 'frame', t: t, player_idx: 11, player_mode: 'in_car', cars: cars, speed_ms: 60 + (t % 5),
      lap_delta_best_s: -0.2 + (t % 1) / 10, player_lap_dist_pct: (t / 100) % 1,
      session: { session_type: 'Race', state: 'racing', laps_total: 30, laps_remain_ex: 18, laps_complete_leader: 12,
        time_remaining_s: 3000 - t, flags: 4, connection_quality: 1, track_temp_c: 31.4, air_temp_c: 22 },
      fuel: { level_l: 40 - (t % 10), laps_remaining: 12.5, per_lap_l: 3.1, display_units: 'metric' },
      inputs: { throttle: 0.8, brake: 0, gear: 4, rpm: 7400, steer_rad: 0.1, lap_cur_s: t % 98 }
    };
  }
  var section = { blocks: [{ id: 'b1', field: 'position' }, { id: 'b5', field: 'fuel_level', field2: 'fuel_laps', size_pct: 126 }] };
  var panel = document.createElement('div');
  panel.style.position = 'absolute';
  document.body.appendChild(panel);
  var ready = tableFrames.styles(['runtime/theme.css', 'datablocks/datablocks.css']);
  var renderers = { b1: DataBlocksRender.create(document, panel), b5: DataBlocksRender.create(document, panel) };
  var t = 600;
  var up = function (a, b) { return a - b; };
  return {
    ready: ready,
    // One block's frame: build its view from the frame and draw what changed.
    blocks: function (count) {
      var times = [], builds = [], draws = [];
      for (var i = 0; i < count; i++) {
        t += 0.2;
        var f = frame(t);
        var id = i % 2 ? 'b1' : 'b5';
        var t0 = performance.now();
        var r = DataBlocksSession.build(section, {}, { block: id, frame: f, now: Date.now() });
        var t1 = performance.now();
        renderers[id].update(r.view.block, 1);
        panel.getBoundingClientRect();
        var t2 = performance.now();
        times.push(t2 - t0);
        builds.push(t1 - t0);
        draws.push(t2 - t1);
      }
      return { times: times.sort(up), builds: builds.sort(up), draws: draws.sort(up), cars: 60 };
    },
    // The registry's context of one frame and every field formatted.
    fields: function (count) {
      var all = OmbrikFields.all();
      var times = [];
      for (var i = 0; i < count; i++) {
        t += 0.2;
        var f = frame(t);
        var t0 = performance.now();
        var ctx = OmbrikFields.context(f, Date.now());
        for (var k = 0; k < all.length; k++) OmbrikFields.format(all[k], ctx, { units: 'metric' });
        times.push(performance.now() - t0);
      }
      times.sort(up);
      return { times: times, builds: times, draws: [0], cars: all.length };
    }
  };
})(); true
)JS";

// Both benchmarks share this one page, made on the first call. Its clock and its two renderers
// therefore carry over from one batch to the next, and from the first benchmark to the second.
bench::PageWorld& world() {
  // kTableFrames goes in front because the setup script calls tableFrames.styles as soon as it is
  // evaluated. The std::string around it is needed as well: two C strings cannot be joined with +.
  static bench::PageWorld* w = bench::kept_page_world(
      {"runtime/i18n.js", "runtime/theme.js", "runtime/registry_shared.js", "runtime/colors_shared.js",
       "runtime/cells_shared.js", "runtime/flags_shared.js", "runtime/fields_shared.js", "runtime/fields_tier_0159.js",
       "datablocks/datablocks_features.js", "datablocks/datablocks_logic.js", "datablocks/datablocks_session.js",
       "datablocks/datablocks_render.js"},
      std::string(bench::kTableFrames) + kSetup);
  return *w;
}

// A sample covers the build, the update and the forced layout of one block, not of both. The
// page's result holds the build and draw times next to the whole.
void BM_DataBlockFrame(benchmark::State& state) {
  // One constant feeds both the script and the count given to table_frames, so the two cannot
  // drift apart.
  const int batch = 50;
  bench::table_frames(state, world(), "bench.blocks(" + std::to_string(batch) + ")", batch);
}

// Nothing is drawn here: the page returns the same list as times and builds, and a single 0 as
// draws. Its `cars` entry holds the number of registered fields, so a figure taken from it is not
// a car count.
void BM_FieldsContextAndAllFormats(benchmark::State& state) {
  const int batch = 50;
  bench::table_frames(state, world(), "bench.fields(" + std::to_string(batch) + ")", batch);
}

// The iteration count is fixed at 8, so the library does not go on repeating batches to reach its
// minimum time.
BENCHMARK(BM_DataBlockFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_FieldsContextAndAllFormats)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
