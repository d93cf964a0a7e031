// The Fuel Calculator in a real overlay window: one frame's compute and draw (the stop
// tracker fed, the session's build with the refill latch, the colour variables and
// FuelRender.draw, then the fitting again once the translation has replaced the texts)
// with the fuel table and the refill row on, as the page does it ten times a second;
// in English and in Spanish (median and 95th percentile, and the median of the build).
// Target: under 4 ms a frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "table_frames.h"

namespace {

// Runs once in a fresh page and leaves `window.bench` behind; the trailing `true` gives the
// evaluation a plain value. The race state lives in the closure, so each `run` goes on where the
// last one stopped: 50 frames move the car half a lap and burn 1.5 L. From 50 L at 0.03 L a frame
// the level falls under 4 L after some 1,530 frames and is set to 58 L. `run` chains its frames on
// promises, so a frame's second fitting is over before the next frame starts.
const char* const kSetup = R"JS(
window.bench = (function () {
  var tracker = FuelLogic.tracker();
  var latch = FuelLogic.refillLatch();
  var settings = { features: { show_fuel_table: true, show_plus1_option: true } };
  var theme = {};
  var panel = document.createElement('div');
  panel.id = 'panel';
  document.body.appendChild(panel);
  var loaded = 0;
  ['runtime/theme.css', 'fuel/fuel.css'].forEach(function (href) {
    var l = document.createElement('link');
    l.rel = 'stylesheet';
    l.href = href;
    l.onload = function () { loaded += 1; };
    document.head.appendChild(l);
  });
  // A 40-lap race at about 3 L a lap: the car moves on a hundredth of a lap a frame.
  var p = 5;
  var level = 50;
  var laps = [3.1, 2.9, 3.0, 3.05, 2.95];
  function next() {
    var before = Math.floor(p);
    p += 0.01;
    level -= 0.03;
    if (Math.floor(p) !== before) laps = laps.concat([2.9 + (Math.floor(p) % 4) * 0.07]).slice(-10);
    if (level < 4) level = 58;
    return {
      type: 'frame', source: 'live', player_idx: 3, player_mode: 'in_car',
      session: { session_type: 'Race', session_id: 9, session_num: 2, laps_total: 40, state: 'racing' },
      cars: [{ idx: 3, pit_status: 'track' }],
      fuel: { level_l: level, tank_l: 60, laps_used_l: laps, laps_clean_l: laps, est_per_lap_l: 3, est_steady_l: 3,
        my_progress: p, my_lap_s: 98, leader_is_me: true, display_units: 'metric' }
    };
  }
  function frame() {
    var f = next();
    var t0 = performance.now();
    tracker.feed(f);
    var r = FuelSession.build(settings, theme, { frame: f, track: tracker.state(), latch: latch });
    latch.log = null;
    var t1 = performance.now();
    FuelRender.setVars(panel, FuelRender.cssVars(r.colors, r.view));
    FuelRender.draw(document, panel, r.view);
    panel.getBoundingClientRect();
    // The translation runs on the texts just written; the page fits again after it.
    return Promise.resolve().then(function () {
      FuelRender.fit(panel);
      panel.getBoundingClientRect();
      return [performance.now() - t0, t1 - t0];
    });
  }
  function run(count) {
    var times = [], builds = [];
    var chain = Promise.resolve();
    for (var i = 0; i < count; i++) {
      chain = chain.then(frame).then(function (t) { times.push(t[0]); builds.push(t[1]); });
    }
    return chain.then(function () {
      var up = function (a, b) { return a - b; };
      return { times: times.sort(up), builds: builds.sort(up) };
    });
  }
  return {
    ready: function () { return loaded === 2; },
    spanish: function () {
      OmbrikI18n.start({ window: window, document: document, location: { search: '?lang=es', protocol: 'ombrik:' } });
      return OmbrikI18n.setLang('es');
    },
    run: run
  };
})(); true
)JS";

// The setup script calls `FuelLogic.tracker()` as soon as it runs, so the modules have to be in
// the page before it.
const std::vector<std::string> kModules = {
    "runtime/i18n.js",          "runtime/theme.js",       "runtime/registry_shared.js", "runtime/colors_shared.js",
    "runtime/cells_shared.js",  "runtime/fuel_features.js",  "runtime/fuel_logic.js",         "fuel/fuel_steady.js",
    "fuel/fuel_demo.js",        "fuel/fuel_render.js",    "fuel/fuel_session.js"};

// One page per language, made when a benchmark first asks for it and kept until the process ends.
// The languages can't share a page, because the switch to Spanish is not undone.
bench::PageWorld& world(bool spanish) {
  static bench::PageWorld* worlds[2] = {nullptr, nullptr};
  // A reference to the slot, so the assignment below fills the static array and not a local copy.
  bench::PageWorld*& w = worlds[spanish ? 1 : 0];
  if (!w) {
    w = bench::kept_page_world(kModules, kSetup);
    // `setLang` gives the language it ended up with. Any other language, or no answer at all,
    // clears `ok`, so the Spanish run is skipped instead of timing English texts under its name.
    // The slot stays filled after such a failure, so later calls don't try again.
    if (w->ok && spanish) w->ok = w->page->page().eval("bench.spanish().then(function (l) { return l === 'es'; })").value_or(false) == true;
  }
  return *w;
}

void frames(benchmark::State& state, bool spanish) {
  auto& w = world(spanish);
  if (!w.ok) {
    state.SkipWithError("no overlay window with the Fuel modules");
    return;
  }
  // One constant feeds both the script's frame count and the number given to `table_frames`; they
  // must stay equal for a time per frame to be right.
  const int batch = 50;
  bench::table_frames(state, w, "bench.run(" + std::to_string(batch) + ")", batch);
}

void BM_FuelFrameEnglish(benchmark::State& state) { frames(state, false); }
void BM_FuelFrameSpanish(benchmark::State& state) { frames(state, true); }

// With manual time the library reports the time handed to it, not its own clock around the loop,
// which would also count the trip to the page and back.
BENCHMARK(BM_FuelFrameEnglish)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_FuelFrameSpanish)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
