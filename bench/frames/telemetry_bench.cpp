// The Telemetry overlay in a real overlay window with its style sheets, as its page runs it
// with 60 input samples a second: one screen-rate step (the inputs row played back behind
// the newest sample as the page's step does, and updated in place; target: under 1 ms), a
// full rebuild of the expanded Brake Coach (view built and card drawn; target: under
// 15 ms), and the recorder per frame (the frame and its six samples).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "table_frames.h"

namespace {

// Drives one long-lived page and times three kinds of work in it, each as a batch inside the
// script, so the round trip to the page stays out of the per-step times. The script first warms
// the recorder with 2000 ticks of six samples, which also fills the 16-sample window that the
// screen-rate step shifts without checking its length. Sample index, clock, recorder and last
// built view are shared, so each run carries on where the one before it stopped. Steps return
// total, build and draw milliseconds, and getBoundingClientRect pulls pending layout into the draw
// part.
const char* const kSetup = R"JS(
window.bench = (function () {
  var panel = pageBench.panel();
  var timed = pageBench.split;
  var sheets = ['runtime/theme.css', 'telemetry/telemetry.css', 'telemetry/telemetry_page.css'];
  var loaded = 0;
  sheets.forEach(function (href) {
    var l = document.createElement('link');
    l.rel = 'stylesheet';
    l.href = href;
    l.onload = function () { loaded += 1; };
    document.head.appendChild(l);
  });

  // The sample circuit: its reference, and "your" lap driven round it at 60 Hz.
  var ref = TelemetryDemo.reference();
  var lap = TelemetryDemo.yourLap();
  var rec = TelemetryLogic.recorder();
  var LEN = TelemetryDemo.LEN;
  var t = 1000;
  var i = 0;
  var samples = [];
  function sampleAt(k) {
    var n = lap.pct.length;
    var j = k % n;
    return { type: 'inputs', source: 'player', t: t, at: t * 1000, player_lap_dist_pct: lap.pct[j],
      speed_ms: lap.speed[j] / 3.6, inputs: { throttle: lap.throttle[j], brake: lap.brake[j], clutch: 0,
        steer_rad: lap.steer[j] * Math.PI / 180, gear: lap.gear[j], rpm: 6000 } };
  }
  function frameAt(k) {
    var q = sampleAt(k);
    var f = TelemetryDemo.frameAt(Math.round(q.player_lap_dist_pct * LEN));
    f.t = t;
    f.inputs = Object.assign({}, f.inputs, q.inputs, { lap_cur_s: undefined });
    return f;
  }
  // One frame (0.1 s) and its six samples into the recorder.
  function tick() {
    var f = null;
    for (var s = 0; s < 6; s++) {
      i += 1;
      t = Math.round((t + 1 / 60) * 1000) / 1000;
      var q = sampleAt(i);
      rec.fast(q);
      samples.push(q);
      if (samples.length > 16) samples.shift();
    }
    f = frameAt(i);
    var done = rec.feed(f);
    return { f: f, done: done };
  }
  for (var w = 0; w < 2000; w++) tick();
  var st = { view: 'brake', layout: 'expanded' };
  var last = TelemetrySession.build(st, {}, { frame: frameAt(i), ref: ref, rec: rec, now: t * 1000 });
  TelemetryRender.setVars(panel, TelemetryRender.cssVars(last.colors, last.view));
  TelemetryRender.draw(document, panel, last.view);

  // The playback clock, kept between steps as the page keeps it.
  var pb = { offset: null, at: -Infinity };
  function stepRun(count) {
    var norm = TelemetryFeatures.normalize(st);
    return timed(count, function () {
      i += 1;
      t = Math.round((t + 1 / 60) * 1000) / 1000;
      var q = sampleAt(i);
      rec.fast(q);
      samples.push(q);
      samples.shift();
      var t0 = performance.now();
      var f = TelemetryView.playback(last.frame, samples, pb, t * 1000 + 8);
      var inputs = TelemetryLogic.inputsOf(f, rec, norm, 'metric', false);
      var t1 = performance.now();
      TelemetryRender.tick(panel, { inputs: inputs, flash: TelemetryLogic.shiftFlash(rec, f.t) });
      panel.getBoundingClientRect();
      var t2 = performance.now();
      return [t2 - t0, t1 - t0, t2 - t1];
    });
  }

  function rebuildRun(count) {
    return timed(count, function () {
      var k = tick();
      var t0 = performance.now();
      var r = TelemetrySession.build(st, {}, { frame: k.f, ref: ref, rec: rec, now: t * 1000 });
      var t1 = performance.now();
      panel.__tmHtml = null;
      TelemetryRender.setVars(panel, TelemetryRender.cssVars(r.colors, r.view));
      TelemetryRender.draw(document, panel, r.view);
      panel.getBoundingClientRect();
      var t2 = performance.now();
      last = r;
      return [t2 - t0, t1 - t0, t2 - t1];
    });
  }

  function recorderRun(count) {
    return timed(count, function () {
      var t0 = performance.now();
      tick();
      var t1 = performance.now();
      return [t1 - t0, t1 - t0, 0];
    });
  }

  return { ready: function () { return loaded === sheets.length; }, stepRun: stepRun, rebuildRun: rebuildRun, recorderRun: recorderRun };
})(); true
)JS";

// The setup script uses TelemetryDemo, TelemetryLogic, TelemetrySession and TelemetryRender while
// it is being evaluated, so these must exist before it runs. TelemetryFeatures and TelemetryView
// are first touched by stepRun, so a missing one would show only when that benchmark starts.
const std::vector<std::string> kModules = {
    "runtime/i18n.js", "runtime/theme.js", "runtime/registry_shared.js", "runtime/colors_shared.js",
    "runtime/cells_shared.js", "runtime/glass_shared.js", "telemetry/telemetry_features.js",
    "telemetry/telemetry_ref.js", "telemetry/telemetry_logic.js", "telemetry/telemetry_demo.js",
    "telemetry/telemetry_render.js", "telemetry/telemetry_session.js", "telemetry/telemetry_box.js",
    "runtime/feed_shared.js", "runtime/overlay_pause.js", "runtime/overlay_resize.js", "runtime/view_shared.js",
    "telemetry/telemetry_view.js"};

// The static is set up on the first call, so no page is asked for until a benchmark needs it, and
// all three benchmarks here then use the same one. Nothing in this code deletes it. The page
// reports ready only after all three style sheets have fired onload.
bench::PageWorld& world() {
  static bench::PageWorld* w = bench::kept_page_world(kModules, kSetup);
  return *w;
}

// 600 samples at 60 a second are about 10 s of driving. The count stands both in the script and in
// the last argument, so change the two together. Only the playback, the inputs and the row update
// are timed; making the sample and handing it to the recorder come before the first clock reading.
void BM_TelemetryScreenRateStep(benchmark::State& state) { bench::table_frames(state, world(), "bench.stepRun(600)", 600); }
// With manual time the result is what the benchmark reports for an iteration, not the wall clock
// around the call. Five iterations of 600 make 3000 steps.
BENCHMARK(BM_TelemetryScreenRateStep)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

void BM_TelemetryExpandedRebuild(benchmark::State& state) {
  bench::table_frames(state, world(), "bench.rebuildRun(100)", 100);
}
BENCHMARK(BM_TelemetryExpandedRebuild)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

// The whole tick is timed, so making the six samples and the demo frame counts along with the
// recorder's own work. There is no draw part: the step returns 0 for it and the same time for
// total and build.
void BM_TelemetryRecorderPerFrame(benchmark::State& state) {
  bench::table_frames(state, world(), "bench.recorderRun(600)", 600);
}
BENCHMARK(BM_TelemetryRecorderPerFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

}  // namespace
