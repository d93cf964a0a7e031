// The Pit Limiter: one frame's tracker update and compute (the session's build) in a
// real overlay window, over a lap with a pit visit, as the page does on every feed
// frame (target: under 0.2 ms a frame); and the on-screen probe over 200 windows above
// the panel's window on a private display (target: under 20 ms besides the window
// manager's wait, so without one here).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "overlay/pitlimiter_onscreen.h"
#include "platform/window.h"
#include "table_frames.h"
#include "x_session.h"

// Last: Xlib's macros (Status, None, ...) would break the headers above.
#include <X11/Xlib.h>

namespace {

const char* const kSetup = R"JS(
window.bench = (function () {
  var store = {};
  var tracker = PitLimiterLogic.tracker({ load: function (k) { return store[k] || null; },
    save: function (k, v) { store[k] = v; } });
  var settings = {};
  var theme = {};
  var L = 4000, LIMIT = 60 / 3.6;
  var pct = 0.3, t = 100, stop = 0;
  // A lap at 50 m/s with a visit: the limiter on 250 m before the entry at 0.5, pit road
  // to the stall at 0.55, a 3 s stop, and out at 0.6.
  function next() {
    var status = 'track', v = 50, limiter = false;
    if (pct > 0.4375 && pct < 0.5) { v = LIMIT; limiter = true; }
    if (pct >= 0.5 && pct < 0.6) { status = 'pit_road'; v = LIMIT; limiter = true; }
    if (Math.abs(pct - 0.55) < 0.0003 && stop < 30) { status = 'pit_stall'; v = 0; stop += 1; }
    t += 0.05;
    pct = (pct + v * 0.05 / L) % 1;
    if (pct < 0.3 && pct > 0.29) stop = 0;
    return { type: 'frame', t: t, player_idx: 1, cam_car_idx: 1, player_mode: 'in_car', is_on_track: true,
      track_id: 't1', track_name: 'Bench Ring', track_length_m: L, car_path: 'gt3', speed_ms: v, pit_limit_ms: LIMIT,
      pit_limiter: limiter, player_track_surface: status === 'track' ? 3 : status === 'pit_stall' ? 1 : 2,
      player_pit_pct: 0.55, session: { session_type: 'Race', state: 'racing' }, pit_service: { active: stop > 0 && stop < 25 },
      cars: [{ idx: 1, lap_dist_pct: pct, pit_status: status }],
      tyres: { LF: { wear: [90, 91, 92], temp_c: [80, 81, 82], pressure_kpa: 180 },
        RF: { wear: [90, 91, 92], temp_c: [80, 81, 82], pressure_kpa: 180 },
        LR: { wear: [90, 91, 92], temp_c: [80, 81, 82], pressure_kpa: 180 },
        RR: { wear: [90, 91, 92], temp_c: [80, 81, 82], pressure_kpa: 180 } } };
  }
  function run(count) {
    var times = [];
    for (var i = 0; i < count; i++) {
      var f = next();
      var t0 = performance.now();
      tracker.update(f, t * 1000);
      PitLimiterSession.build(settings, theme, { frame: f, tracker: tracker, now: t * 1000 });
      times.push(performance.now() - t0);
    }
    times.sort(function (a, b) { return a - b; });
    return { times: times, builds: times };
  }
  return { ready: function () { return true; }, run: run };
})(); true
)JS";

const std::vector<std::string> kModules = {
    "runtime/theme.js",  "runtime/registry_shared.js",      "runtime/colors_shared.js",     "pitlimiter/pitlimiter_features.js",
    "pitlimiter/pitlimiter_logic.js", "pitlimiter/pitlimiter_demo.js", "pitlimiter/pitlimiter_session.js"};

void BM_PitLimiterTrackerAndCompute(benchmark::State& state) {
  static bench::PageWorld* w = bench::kept_page_world(kModules, kSetup);
  // A lap and a half of frames per call: the visit is in every one.
  bench::table_frames(state, *w, "bench.run(6000)", 6000);
}
BENCHMARK(BM_PitLimiterTrackerAndCompute)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

// 200 labelled overlay-like windows over one, all overlapping it; the probe walks the
// stacking order above it and names the overlays that cover it.
void BM_PitLimiterProbe200Windows(benchmark::State& state) {
  std::string error;
  auto x = e2e::XSession::start({}, error);
  if (!x) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The probe opens its own connection to the display the process names.
  ::setenv("DISPLAY", x->display().c_str(), 1);
  Display* d = XOpenDisplay(x->display().c_str());
  if (!d) {
    state.SkipWithError("no display");
    return;
  }
  const Window root = DefaultRootWindow(d);
  auto make = [&](const std::string& label) {
    const Window w = XCreateSimpleWindow(d, root, 100, 100, 400, 200, 0, 0, 0);
    XChangeProperty(d, w, XInternAtom(d, "_OMBRIK_LABEL", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(label.data()), static_cast<int>(label.size()));
    XMapWindow(d, w);
    return w;
  };
  const Window own = make("overlay-pitlimiter");
  for (int i = 0; i < 200; ++i) make("overlay-bench" + std::to_string(i));
  XSync(d, False);
  std::string names;
  for (auto _ : state) {
    const auto above = platform::windows_above(static_cast<platform::NativeWindow>(own), 4000);
    names = covering_overlays("overlay-pitlimiter", Rect{100, 100, 400, 200}, above);
    benchmark::DoNotOptimize(names);
  }
  state.counters["named"] = static_cast<double>(std::count(names.begin(), names.end(), ' ') + 1);
  XCloseDisplay(d);
}
BENCHMARK(BM_PitLimiterProbe200Windows)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
