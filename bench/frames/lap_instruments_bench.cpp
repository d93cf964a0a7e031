// The Delta and the Battle Card in a real overlay window, frame by frame as their pages
// run them: the Delta's lap recorder fed, its view built and drawn (target: under 3 ms
// a frame); the Battle Card's memories fed and its card built and drawn over a 60-car
// field of three classes (target: under 4 ms); and the size of a packed 2-minute lap
// recorded at the feed's 10 frames a second (target: under 24 KB). Their CPU shown and
// hidden by hide all against the engine's floor comes from bench/floor/floor_ratio.py with
// FLOOR_RATIO_MODES=own and the kinds delta and battle; the Delta's memory with its
// persistent profile from bench_overlay.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "table_frames.h"

namespace {

// Times two page instruments on made-up feeds. The setup script builds the recorder, the memories
// and the frame makers once and keeps them in closures behind window.bench, which the benchmarks
// below call by name in the one window that world() keeps. That state carries on between calls, so
// a second deltaRun goes on round the lap from where the first stopped. The recorder is first fed
// 2100 frames, about 210 s: two whole 100 s laps and 10 s of a third, so timing starts with the
// best-lap delta marked ok (lap > 2).
const char* const kSetup = R"JS(
window.bench = (function () {
  var panel = pageBench.panel();
  var timed = pageBench.split;

  // The Delta: a 100 s lap of 0.1 s frames with a recorded lap to measure against.
  var store = {};
  var mem = function (k) { return { load: function () { return store[k] || null; }, save: function (v) { store[k] = v; } }; };
  var recorder = DeltaLogic.cornerTracker(mem('slot'), mem('all'));
  var t = 0;
  function deltaFrame() {
    t += 0.1;
    var lap = Math.floor(t / 100) + 1;
    var pct = (t % 100) / 100;
    return { type: 'frame', t: t, player_idx: 1, player_mode: 'in_car', speed_ms: 40 + 20 * Math.sin(pct * 6.28),
      player_lap_dist_pct: pct, track_id: 't1', car_path: 'gt3',
      session: { session_type: 'Practice', session_id: 1, session_num: 0, change: 0 },
      cars: [{ idx: 1, lap: lap, lap_dist_pct: pct, pit_status: 'track', last_lap_s: lap > 1 ? 100 : -1,
        best_lap_s: lap > 1 ? 100 : -1 }],
      lap_delta: { best: { s: -0.2, ok: lap > 2, dd: -0.1 }, session_best: { s: 0.1, ok: true, dd: 0 } } };
  }
  for (var w = 0; w < 2100; w++) recorder.feed(DeltaLogic.sampleOf(deltaFrame(), 0));
  function deltaRun(count) {
    return timed(count, function () {
      var f = deltaFrame();
      var t0 = performance.now();
      recorder.feed(DeltaLogic.sampleOf(f, 0));
      recorder.setRef('best');
      var r = DeltaSession.build({}, {}, { frame: f, now: t * 1000, speedRef: recorder.refTrace(), anyLap: true,
        stored: recorder.times(), noRefLap: false });
      var t1 = performance.now();
      DeltaRender.setVars(panel, DeltaRender.cssVars(r.colors, r.view));
      DeltaRender.draw(document, panel, r.view);
      panel.getBoundingClientRect();
      var t2 = performance.now();
      return [t2 - t0, t1 - t0, t2 - t1];
    });
  }

  // The Battle Card: 60 cars of three classes spread round the lap, the driver among them.
  var trend = BattleLogic.trendKeeper(), hold = BattleLogic.holder(), popup = BattleLogic.popupKeeper();
  var bt = 0;
  var CLASSES = [[1, 'GTP', '#FFDA59', 88], [2, 'GT3', '#33CEFF', 100], [3, 'GT4', '#FF5888', 108]];
  function battleFrame() {
    bt += 0.1;
    var cars = [];
    for (var i = 0; i < 60; i++) {
      var k = CLASSES[i % 3];
      var pct = ((i * 0.0167) + bt / k[3]) % 1;
      cars.push({ idx: i, number: String(i + 1), name: 'Driver Number ' + i, class_id: k[0], class_name: k[1],
        class_color: k[2], class_position: Math.floor(i / 3) + 1, position: i + 1, pit_status: 'track',
        lap_dist_pct: pct, est_time_s: pct * k[3], est_lap_s: k[3], ref_lap_s: k[3], completed_laps: 5, lap: 6,
        last_lap_s: k[3] + 0.3, country: 'de', car_make: 'bmw' });
    }
    return { type: 'frame', t: bt, player_idx: 4, player_mode: 'in_car', cars: cars,
      session: { session_type: 'Race', session_id: 2, session_num: 0, change: 0 } };
  }
  var bsettings = { gap_s: 10, features: { show_last_lap: true, show_flag: true } };
  function battleRun(count) {
    return timed(count, function () {
      var f = battleFrame();
      var me = f.cars[4];
      var t0 = performance.now();
      f.cars.forEach(function (c) {
        if (c.idx === me.idx) return;
        var g = OmbrikTableLogic.relGap(me, c);
        if (g !== null && Math.abs(g) <= 15) trend.feed(c.idx, f.t, g);
      });
      var st = BattleFeatures.normalize(bsettings);
      popup.feed({ me: me, blocked: '', why: '', near: BattleLogic.nearest(f, me, st, []), nowMs: bt * 1000,
        popupGapS: 4, popupTimeS: 4 });
      var r = BattleSession.build(bsettings, {}, { frame: f, now: bt * 1000, trend: trend, hold: hold, popup: popup });
      var t1 = performance.now();
      BattleRender.setVars(panel, BattleRender.cssVars(r.colors, r.view));
      BattleRender.draw(document, panel, r.view, {});
      panel.getBoundingClientRect();
      var t2 = performance.now();
      return [t2 - t0, t1 - t0, t2 - t1];
    });
  }

  // A 2-minute lap at the feed's 10 frames a second, packed as the page stores it.
  function packedLapBytes() {
    var sorted = [];
    for (var i = 0; i < 1200; i++) sorted.push([i / 1200, 40 + 20 * Math.sin(i / 1200 * 6.28) + Math.random()]);
    return JSON.stringify(DeltaLogic.pack({ sorted: sorted, time: 120.123 })).length;
  }

  return { ready: function () { return true; }, deltaRun: deltaRun, battleRun: battleRun, packedLapBytes: packedLapBytes };
})(); true
)JS";

// open_page_world loads these in list order and before the setup script, which calls DeltaLogic
// and BattleLogic while it runs. One module that fails to load leaves ok false for every benchmark
// below.
const std::vector<std::string> kModules = {
    "runtime/theme.js", "runtime/registry_shared.js", "runtime/colors_shared.js", "runtime/cells_shared.js",
    "runtime/flags_shared.js", "runtime/sectors_shared.js", "table/table_logic.js",
    "delta/delta_features.js", "delta/delta_demo.js", "delta/delta_logic.js", "delta/delta_render.js",
    "delta/delta_session.js", "battle/battle_features.js", "battle/battle_logic.js", "battle/battle_demo.js",
    "battle/battle_render.js", "battle/battle_session.js"};

// The window opens on the first call, so inside the first benchmark that runs and not at program
// start. Later calls get the same object, even when opening failed: nothing here tries again.
bench::PageWorld& world() {
  static bench::PageWorld* w = bench::kept_page_world(kModules, kSetup);
  return *w;
}

// The clock starts after the frame is made, so making it is not counted. The build runs to the
// second reading and the draw to the third, after getBoundingClientRect has forced the layout the
// engine would otherwise put off. One call moves time on by 30 s, three tenths of a lap. The 300
// in the script and the last argument are the same frame count, so change them together.
void BM_DeltaRecorderComputeDraw(benchmark::State& state) { bench::table_frames(state, world(), "bench.deltaRun(300)", 300); }
// With manual time the library reports the time it is given and not the wall clock round the loop,
// which would also count the calls into the page.
BENCHMARK(BM_DeltaRecorderComputeDraw)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

// Each step feeds the trend with the cars whose gap to car 4 is known and at most 15 s either way,
// then the popup, and only then builds the card that reads both. The classes lap in 88, 100 and
// 108 s, so the order round the driver keeps changing: in one 30 s call a GTP car covers about
// 0.34 of a lap and the driver 0.30.
void BM_Battle60CarsComputeDraw(benchmark::State& state) { bench::table_frames(state, world(), "bench.battleRun(300)", 300); }
BENCHMARK(BM_Battle60CarsComputeDraw)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

// The result here is the counter; the time printed beside it is that of the whole page call,
// making the 1200 points included.
void BM_DeltaPackedTwoMinuteLap(benchmark::State& state) {
  auto& w = world();
  // page is null when the window could not be opened, so ok must be checked before w.page is used.
  if (!w.ok) {
    state.SkipWithError("no overlay window with the modules");
    return;
  }
  double bytes = 0;
  for (auto _ : state) {
    const auto r = w.page->page().eval("bench.packedLapBytes()");
    if (!r || !r->is_number()) {
      state.SkipWithError("the page did not answer");
      return;
    }
    // Each pass overwrites the last. The speeds have a random part, so the size can differ a
    // little between passes, and the counter shows the final one, not a mean.
    bytes = r->get<double>();
  }
  // The script answers the length of the JSON text: 12288, for example, becomes 12.0.
  state.counters["packed_kb"] = bytes / 1024.0;
}
BENCHMARK(BM_DeltaPackedTwoMinuteLap)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
