// The Track Map in a real overlay window (software rendering under Xvfb): one display
// frame of the moving layer with 40 cars whose places come 60 times a second (most such
// frames move no car by half a pixel and draw nothing), the layer drawn with every car
// some pixels on (target: under 2 ms median, 4 ms at the 95th percentile), a base layer
// redraw and a turn-label solve (under 20 ms each), on the sample course with its turns.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "table_frames.h"

namespace {

const char* const kSetup = R"JS(
window.bench = (function () {
  var host = document.createElement('div');
  document.body.appendChild(host);
  var frame = TrackMapDemo.frame('multi');
  var extra = [];
  for (var i = frame.cars.length; i < 40; i++) {
    var c = Object.assign({}, frame.cars[i % frame.cars.length]);
    c.idx = i;
    c.position = i + 1;
    c.class_position = i + 1;
    c.number = String(100 + i);
    c.pit_status = 'track';
    c.on_pit_road = false;
    c.lap_dist_pct = (i * 0.0237) % 1;
    extra.push(c);
  }
  frame.cars = frame.cars.concat(extra);
  var settings = { pit_ghost_v: 1, features: { pit_loss_label: true, pit_loss_stretch: true, pit_loss_cars: true } };
  var result = TrackMapSession.build(settings, {}, { frame: frame, track: TrackMapDemo.state(), now: 0 });
  var view = result.view;
  var opts = { colors: result.colors, now: 0 };
  TrackMapRender.draw(document, host, view, opts);
  var t = 0;
  function sorted(a) { return a.sort(function (x, y) { return x - y; }); }
  // One display frame: the cars moved on by 1/60 s at racing pace (`lapsPerFrame`: by
  // that much of a lap instead).
  function moving(count, lapsPerFrame) {
    var times = [];
    for (var i = 0; i < count; i++) {
      t += 1000 / 60;
      var shift = lapsPerFrame ? i * lapsPerFrame : t / 92400;
      var pos = function (car) { return (car.pct + shift) % 1; };
      var t0 = performance.now();
      TrackMapRender.tick(host, t, pos, view);
      times.push(performance.now() - t0);
    }
    return { times: sorted(times), builds: times.slice(), cars: view.cars.length };
  }
  // The whole picture with its base layer drawn again.
  function base(count) {
    var times = [];
    for (var i = 0; i < count; i++) {
      var t0 = performance.now();
      TrackMapRender.draw(document, host, view, { colors: result.colors, now: t, cacheBase: false });
      times.push(performance.now() - t0);
    }
    return { times: sorted(times), builds: times.slice(), cars: view.cars.length };
  }
  // A label size that changes every time: the turn labels solved again, then drawn.
  function solve(count) {
    var times = [];
    for (var i = 0; i < count; i++) {
      var v = Object.assign({}, view, { turnSize: 1 + (i % 2) * 0.01 });
      var t0 = performance.now();
      TrackMapRender.draw(document, host, v, opts);
      times.push(performance.now() - t0);
    }
    return { times: sorted(times), builds: times.slice(), cars: view.cars.length };
  }
  return { ready: function () { return view.cars.length === 40 && view.turns.length > 0; }, moving: moving, base: base, solve: solve };
})(); true
)JS";

// TrackMapDemo, TrackMapSession and TrackMapRender are all called while the setup script is
// evaluated, so their scripts have to be loaded first.
const std::vector<std::string> kModules = {
    "runtime/theme.js",           "runtime/registry_shared.js", "runtime/colors_shared.js",
    "runtime/cells_shared.js",    "trackmap/trackmap_features.js", "trackmap/trackmap_logic.js",
    "trackmap/trackmap_names.js", "trackmap/trackmap_demo.js",  "trackmap/trackmap_render.js",
    "trackmap/trackmap_session.js"};

// One page serves all four benchmarks, so each begins with the canvas state and clock that the one
// before it left.
bench::PageWorld& world() {
  static bench::PageWorld* w = bench::kept_page_world(kModules, kSetup);
  return *w;
}

// Without a second argument the cars move by the clock, at 92.4 s a lap: one frame of 16.7 ms is
// about 0.00018 of a lap, and 600 frames are about 0.11 of a lap.
void BM_TrackMapMovingLayer40Cars(benchmark::State& state) { bench::table_frames(state, world(), "bench.moving(600)", 600); }
BENCHMARK(BM_TrackMapMovingLayer40Cars)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

// 0.003 of a lap a frame is some 17 times racing pace, so 600 frames go round 1.8 times. This
// shift is counted from the start of each run, not from the clock.
void BM_TrackMapMovingLayerDrawn40Cars(benchmark::State& state) {
  bench::table_frames(state, world(), "bench.moving(600, 0.003)", 600);
}
BENCHMARK(BM_TrackMapMovingLayerDrawn40Cars)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

// Each draw passes cacheBase as false, so the base layer is not taken from a cache. The time is
// that of the whole picture, not of the base layer alone.
void BM_TrackMapBaseRedraw(benchmark::State& state) { bench::table_frames(state, world(), "bench.base(100)", 100); }
BENCHMARK(BM_TrackMapBaseRedraw)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

// The label size alternates between 1 and 1.01, so each draw differs from the one before it. Keep
// the count even: a run of 100 ends on 1.01 and the next starts on 1, while an odd count would
// repeat a size across the two runs.
void BM_TrackMapLabelSolve(benchmark::State& state) { bench::table_frames(state, world(), "bench.solve(100)", 100); }
BENCHMARK(BM_TrackMapLabelSolve)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

}  // namespace
