// ABS and Track Rejoin in real overlay windows (software rendering under Xvfb), as their
// pages run them: Track Rejoin's tracker fed a 60-car frame, its view built and its strip
// drawn, with a car off track ahead and, every other stretch, the driver off with a car
// arriving (target: under 2 ms a frame); an ABS input sample at 60 a second built and
// drawn under braking with the system working (target: under 0.5 ms). Median and 95th
// percentile of each; and the memory (PSS) of an ABS and a Track Rejoin process tree
// started together with a test overlay (target: each after the first under 80 MB).
#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "overlay_run.h"
#include "process_stats.h"
#include "table_frames.h"
#include "test_util.h"
#include "x_session.h"

namespace {

const char* const kSetup = R"JS(
window.bench = (function () {
  var panel = pageBench.panel;
  var timed = pageBench.split;

  // Track Rejoin over a 60-car field on a 5000 m track, frames 1/60 s apart.
  // The saved section and theme stay the same objects from frame to frame, as on the page.
  var section = {};
  var theme = {};
  var rjPanel = panel();
  var rjLook = null;
  var rjSettings = RejoinFeatures.defaults();
  var rjTracker = RejoinLogic.tracker(function () { return rjSettings; });
  var rjT = 100;
  var rjMe = 0.1;
  function rjFrame(i) {
    rjT += 1 / 60;
    var off = Math.floor(i / 120) % 2 === 1;
    rjMe = (rjMe + (off ? 20 : 45) / 60 / 5000) % 1;
    var cars = [];
    for (var k = 0; k < 60; k++) {
      var pct = k === 0 ? rjMe : (0.013 * k + 45 * (rjT - 100) / 5000 * (k === 7 ? 0.1 : 1)) % 1;
      cars.push({ idx: k, lap_dist_pct: pct, pit_status: 'track', on_pit_road: false, is_off_track: k === 7 || (k === 0 && off),
        est_lap_s: 110, est_time_s: pct * 110, class_id: 1 + (k % 3), class_color: ['#33CEFF', '#FFDA59', '#FF5A36'][k % 3],
        number: String(k + 1), position: k + 1, class_position: Math.floor(k / 3) + 1 });
    }
    return { type: 'frame', t: rjT, player_idx: 0, player_mode: 'in_car', track_length_m: 5000, speed_ms: off ? 20 : 45,
      player_track_surface: off ? 0 : 3, yaw_north_rad: 0.2, cars: cars,
      session: { session_id: 1, session_num: 0, change: 0, session_type: 'Race', state: 'green' } };
  }
  function rejoin(count) {
    return timed(count, function (i) {
      var f = rjFrame(i);
      var t0 = performance.now();
      rjTracker.frame(f);
      var r = RejoinSession.build(section, theme, { frame: f, tracker: rjTracker, now: rjT * 1000 });
      var t1 = performance.now();
      if (r.view.visible) {
        // Colours are set when they change, as the page does.
        if (rjLook === null) rjLook = RejoinRender.setVars(rjPanel, RejoinRender.cssVars(r.colors, r.view)) || true;
        RejoinRender.draw(document, rjPanel, r.view);
      }
      rjPanel.getBoundingClientRect();
      var t2 = performance.now();
      return [t2 - t0, t1 - t0, t2 - t1];
    });
  }

  // ABS: a frame ten times a second, an own input sample sixty times, braking harder
  // and softer with the system working.
  var absPanel = panel();
  var absLook = null;
  var absLatch = {};
  var absFrame = { type: 'frame', t: 100, player_idx: 0, player_mode: 'in_car', abs_level: 3, abs_active: true,
    inputs: { brake: 0.6 }, session: { session_id: 1, session_num: 0, change: 0, session_type: 'Race' }, cars: [{ idx: 0 }] };
  function abs(count) {
    return timed(count, function (i) {
      var brake = 0.5 + 0.45 * Math.abs(Math.sin(i / 30));
      var input = { type: 'inputs', source: 'player', t: 100 + i / 60, abs_level: 3, abs_active: i % 90 < 60, inputs: { brake: brake } };
      var t0 = performance.now();
      var r = AbsSession.build(section, theme, { frame: absFrame, input: input, brakeInput: input, latch: absLatch });
      var t1 = performance.now();
      if (absLook === null) absLook = AbsRender.setVars(absPanel, AbsRender.cssVars(r.colors, r.view)) || true;
      AbsRender.draw(document, absPanel, r.view);
      absPanel.getBoundingClientRect();
      var t2 = performance.now();
      return [t2 - t0, t1 - t0, t2 - t1];
    });
  }
  return { ready: function () { return true; }, rejoin: rejoin, abs: abs };
})(); true
)JS";

const std::vector<std::string> kModules = {
    "runtime/theme.js",           "runtime/registry_shared.js",  "runtime/colors_shared.js",   "runtime/cells_shared.js",
    "runtime/flags_shared.js",    "table/table_logic.js",        "rejoin/rejoin_features.js",  "rejoin/rejoin_demo.js",
    "rejoin/rejoin_logic.js",     "rejoin/rejoin_render.js",     "rejoin/rejoin_session.js",   "abs/abs_features.js",
    "abs/abs_demo.js",            "abs/abs_logic.js",            "abs/abs_render.js",          "abs/abs_session.js"};

bench::PageWorld& world() {
  static bench::PageWorld* w = bench::kept_page_world(kModules, kSetup);
  return *w;
}

void BM_Rejoin60CarFrame(benchmark::State& state) { bench::table_frames(state, world(), "bench.rejoin(600)", 600); }
BENCHMARK(BM_Rejoin60CarFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

void BM_AbsInputSample(benchmark::State& state) { bench::table_frames(state, world(), "bench.abs(600)", 600); }
BENCHMARK(BM_AbsInputSample)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

double tree_pss_mb(const e2e::OverlayRun& run) {
  return bench::tree_memory(bench::process_tree(static_cast<int>(run.pid()))).pss_mb;
}

// The test overlay first (the engine's shared pages are then counted once), then the
// ABS and Track Rejoin together; each one's tree once all three have loaded.
void BM_AbsRejoinMemory(benchmark::State& state) {
  std::string error;
  auto x = e2e::XSession::start({.compositor = true}, error);
  if (!x) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) {
    testutil::TempDir dir;
    std::vector<std::unique_ptr<e2e::OverlayRun>> runs;
    for (const char* kind : {"test", "abs", "rejoin"}) runs.push_back(std::make_unique<e2e::OverlayRun>(*x, dir.path(), kind));
    for (auto& r : runs) {
      if (!e2e::CdpPage::connect(r->devtools_port(), "ombrik://localhost/", std::chrono::seconds(60))) {
        state.SkipWithError("a page did not load");
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));  // let start-up allocations settle
    state.counters["pss_mb_first"] = tree_pss_mb(*runs[0]);
    state.counters["pss_mb_abs"] = tree_pss_mb(*runs[1]);
    state.counters["pss_mb_rejoin"] = tree_pss_mb(*runs[2]);
  }
}
BENCHMARK(BM_AbsRejoinMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
