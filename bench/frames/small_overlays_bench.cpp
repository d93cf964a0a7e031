// The Blind Spot, the Flag, the Wind and the G-Force in a real overlay window (software
// rendering under Xvfb), each at its own pace: a Blind Spot spotter sample (the tracker's
// step, the view and the walls' update; target under 1 ms), a Flag picture in its three
// looks, drawn and rasterised (target under 4 ms), a Wind animation frame, and a G-Force
// input sample (the tracker, the view and the plot's update). Median and 95th percentile
// of each. Each one's CPU shown and hidden by hide all against the engine's floor comes
// from bench/floor/floor_ratio.py with FLOOR_RATIO_MODES=own and the kinds blindspot, flag, wind, gforce.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "page_world.h"
#include "table_frames.h"

namespace {

// Times the repeated work of four small overlays, each in a panel of its own inside one shared
// window. The setup script makes the panels and trackers and draws the first flag and wind views,
// so the timed steps mostly update what is already there. Step numbers start again at 0 on each
// call and drive the movement, while the Blind Spot and G-Force clocks run on, so their trackers
// never see time go back. The window counts as ready once the waving flag's picture is there, as
// it loads after the script has returned.
const char* const kSetup = R"JS(
window.bench = (function () {
  var panel = pageBench.panel;
  var timed = pageBench.whole;
  var bsPanel = panel(), bsTracker = BlindSpotLogic.tracker(), bsT = 0;
  var bsFrame = { type: 'frame', player_idx: 0, player_mode: 'in_car', track_length_m: 4600, session: { session_type: 'Race' },
    cars: [{ idx: 0, lap_dist_pct: 0.5, pit_status: 'track' }] };
  function blindspot(count) {
    return timed(count, function (i) {
      bsT += 1000 / 60;
      var ahead = 6 * Math.sin(i / 40);
      var sample = { t: bsT / 1000, side: Math.abs(ahead) < 5 ? 2 : 1, me: 0, trackM: 4600, skip: [],
        cars: [[0, 0.5, false], [3, 0.5 + ahead / 4600, false], [4, 0.7, false]] };
      bsTracker.step(sample, bsT);
      var r = BlindSpotSession.build({}, {}, { frame: bsFrame, snap: bsTracker.snapshot(bsT), room: null });
      BlindSpotRender.draw(document, bsPanel, r.view);
      bsPanel.getBoundingClientRect();
    });
  }
  // The three looks of a blue flag (it pulses and moves); the wave's picture loads first.
  // A picture counts with its rasterising: the canvas keeps what is drawn as a list of
  // commands until it is shown, so one pixel is read back to have them carried out.
  var flagPanels = {};
  [['led', {}], ['strips', { flag_mode: 'strips' }], ['wave', { flag_look: 'flag' }]].forEach(function (l) {
    flagPanels[l[0]] = panel();
    FlagRender.draw(document, flagPanels[l[0]], FlagSession.build(l[1], {}, { sample: 'blue' }).view, 0);
  });
  function flag(look, count) {
    var p = flagPanels[look];
    return timed(count, function (i) {
      FlagRender.paint(p, i * 16.7);
      p.__flag.parts.forEach(function (part) { part.ctx.getImageData(0, 0, 1, 1); });
    });
  }
  var windPanel = panel();
  WindRender.draw(document, windPanel, WindSession.build({}, {}, { sample: true }).view, 0);
  function wind(count) {
    return timed(count, function (i) {
      if (i % 30 === 0) WindRender.draw(document, windPanel, WindSession.build({}, {}, { sample: true }).view, i * 16.7);
      WindRender.tick(windPanel, i * 16.7);
      windPanel.getBoundingClientRect();
    });
  }
  var gfPanel = panel(), gfTracker = GForceLogic.tracker(function () { return GForceFeatures.defaults(); }), gfT = 0;
  var gfFrame = { type: 'frame', player_idx: 0, player_mode: 'in_car', lat_accel_ms2: 0, long_accel_ms2: 0,
    session: { session_type: 'Race' }, cars: [{ idx: 0, completed_laps: 3 }] };
  function gforce(count) {
    return timed(count, function (i) {
      gfT += 1 / 60;
      gfTracker.sample(-15 * Math.sin(i / 50), -8 * Math.cos(i / 70), gfT);
      var r = GForceSession.build({}, {}, { frame: gfFrame, mem: gfTracker.state(), input: null });
      GForceRender.draw(document, gfPanel, r.view, r.colors);
      gfPanel.getBoundingClientRect();
    });
  }
  return {
    ready: function () { return !!flagPanels.wave.__flag.picture; }, blindspot: blindspot, flag: flag, wind: wind, gforce: gforce
  };
})(); true
)JS";

// The setup script creates trackers and builds flag and wind views as it runs, so these modules
// must all be in the page before it. They load in list order, and one failure leaves ok false for
// the benchmarks of all four overlays.
const std::vector<std::string> kModules = {
    "runtime/theme.js",           "runtime/registry_shared.js",     "runtime/colors_shared.js",
    "runtime/flags_shared.js",    "blindspot/blindspot_features.js", "blindspot/blindspot_logic.js",
    "blindspot/blindspot_demo.js", "blindspot/blindspot_render.js", "blindspot/blindspot_session.js",
    "flag/flag_features.js",      "flag/flag_logic.js",             "flag/flag_demo.js",
    "flag/flag_render.js",        "flag/flag_session.js",           "wind/wind_features.js",
    "wind/wind_logic.js",         "wind/wind_demo.js",              "wind/wind_render.js",
    "wind/wind_session.js",       "gforce/gforce_features.js",      "gforce/gforce_logic.js",
    "gforce/gforce_demo.js",      "gforce/gforce_render.js",        "gforce/gforce_session.js"};

// The first benchmark to run opens the window and the others reuse it, along with the trackers and
// panels the setup script left there. A failed opening is kept too.
bench::PageWorld& world() {
  static bench::PageWorld* w = bench::kept_page_world(kModules, kSetup);
  return *w;
}

// The 600 samples cover 10 s at 60 a second. Car 3 swings up to 6 m ahead of and behind the
// driver, and side changes from 2 to 1 once it is 5 m or more away: at step 39 it is 4.97 m ahead
// and side is 2, at step 40 it is 5.05 m and side is 1. So the view has to change within a call
// and is not drawn the same each time.
void BM_BlindSpotSpotterSample(benchmark::State& state) { bench::table_frames(state, world(), "bench.blindspot(600)", 600); }
BENCHMARK(BM_BlindSpotSpotterSample)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

// The name picks the panel made by the setup script, so it must be one of led, strips and wave.
// Only the painting and the pixel read-back are timed; the view was built once at setup. 300
// pictures 16.7 ms apart make about 5 s of animation.
void BM_FlagPictureLed(benchmark::State& state) { bench::table_frames(state, world(), "bench.flag('led', 300)", 300); }
BENCHMARK(BM_FlagPictureLed)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

void BM_FlagPictureStrips(benchmark::State& state) { bench::table_frames(state, world(), "bench.flag('strips', 300)", 300); }
BENCHMARK(BM_FlagPictureStrips)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

// This look depends on a loaded picture, which is why bench.ready() waits for it before any
// benchmark in this window starts.
void BM_FlagPictureWave(benchmark::State& state) { bench::table_frames(state, world(), "bench.flag('wave', 300)", 300); }
BENCHMARK(BM_FlagPictureWave)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

// Every 30th step, about twice a second of animation, also rebuilds and redraws the view before
// the tick. That is 20 of 600 steps, or 3.3 percent, so even if they are the slowest they lie
// above the 95th percentile, which then shows a plain tick.
void BM_WindAnimationFrame(benchmark::State& state) { bench::table_frames(state, world(), "bench.wind(600)", 600); }
BENCHMARK(BM_WindAnimationFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

// The two inputs repeat after about 314 and 440 samples, so the plotted point keeps moving along a
// changing path. The frame itself holds zero accelerations throughout; the movement reaches the
// view through the tracker's state. This clock counts in seconds (1/60 a step), unlike the Blind
// Spot's, which counts in milliseconds.
void BM_GForceInputSample(benchmark::State& state) { bench::table_frames(state, world(), "bench.gforce(600)", 600); }
BENCHMARK(BM_GForceInputSample)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

}  // namespace
