// Track Status and Who's Talking in a real overlay window, frame by frame as their pages
// run them: Track Status's memory fed (the trend, the rain alert and the sector estimate
// over a 60-car field) and its panel built and drawn (target: under 2 ms a frame); Who's
// Talking's memory fed and its panel built and updated in place; and the memory (PSS) of
// one and of both overlay process trees drawing the stand-in core's race (target: the
// second under 80 MB). Median and 95th percentile of the frames.
#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core_run.h"
#include "process_stats.h"
#include "table_frames.h"
#include "test_util.h"

namespace {

// Measures two small overlays in two ways: frame batches timed inside a shared page, and memory
// read from real overlay processes. In the page each overlay has its own panel, memory and clock,
// so the two frame benchmarks don't disturb each other's state; frames are made before the clock
// starts. Track Status is warmed with 6000 frames, or 600 s, which takes the wetness through 1, 2
// and 3 to the edge of 4, where the track is declared wet; it falls back to 1 at about 800 s. The
// memory benchmark leaves that page alone and starts its own display, core and overlays.
const char* const kSetup = R"JS(
window.bench = (function () {
  var panel = pageBench.panel;
  function timed(count, step) {
    var r = pageBench.split(count, step);
    r.cars = 60;
    return r;
  }

  // 60 cars on a 90 s lap with three sectors, a few of them in the pits, the wetness
  // moving every few minutes and the rain coming and going.
  var tsPanel = panel(), memory = TrackStatusLogic.tracker(), ts = 0;
  var tsPos = [];
  for (var c = 0; c < 60; c++) tsPos.push(c / 60);
  function tsFrame() {
    ts += 0.1;
    var cars = tsPos.map(function (p, i) {
      tsPos[i] = (p + 0.1 / (90 + (i % 7) * 0.3)) % 1;
      return { idx: i, lap_dist_pct: tsPos[i], pit_status: i % 20 === 3 ? 'pit_stall' : 'track', on_pit_road: i % 20 === 3 };
    });
    var w = 1 + Math.floor(ts / 200) % 4;
    return { type: 'frame', t: ts, player_idx: 0, player_mode: 'in_car', sectors: [0, 0.33, 0.66], cars: cars,
      session: { session_type: 'Race', session_id: 1, session_num: 0, change: 0, track_wetness: w,
        precip_pct: w > 2 ? 20 : 0, declared_wet: w > 3, track_temp_c: 25, air_temp_c: 19 } };
  }
  for (var warm = 0; warm < 6000; warm++) memory.feed(tsFrame());
  var tsSection = { features: { show_track_temp: true, show_air_temp: true } };
  function trackstatus(count) {
    return timed(count, function () {
      var f = tsFrame();
      var t0 = performance.now();
      memory.feed(f);
      var r = TrackStatusSession.build(tsSection, {}, { frame: f, mem: memory.state() });
      var t1 = performance.now();
      TrackStatusRender.setVars(tsPanel, TrackStatusRender.cssVars(r.colors, r.view));
      TrackStatusRender.draw(document, tsPanel, r.view);
      tsPanel.getBoundingClientRect();
      var t2 = performance.now();
      return [t2 - t0, t1 - t0, t2 - t1];
    });
  }

  // The radio of a 60-car race: a talker every few seconds, on a frame every 0.1 s.
  var rdPanel = panel(), radio = RadioLogic.tracker(), rt = 0;
  var rdCars = [];
  for (var k = 0; k < 60; k++) {
    rdCars.push({ idx: k, number: String(k + 1), name: 'Driver Number ' + k, team_name: 'Team ' + k, class_name: 'GT3',
      class_color: '#33CEFF' });
  }
  var rdSettings = RadioFeatures.normalize({});
  function radioRun(count) {
    return timed(count, function () {
      rt += 0.1;
      var slot = Math.floor(rt / 4);
      var f = { type: 'frame', t: rt, player_idx: 0, player_mode: 'in_car', cars: rdCars,
        session: { session_type: 'Race', session_id: 1, session_num: 0, change: 0 },
        radio: { talker_idx: rt % 4 < 3 ? 1 + slot % 59 : -1, channel: '@ALL' } };
      var t0 = performance.now();
      radio.feed(f, { hold_s: rdSettings.hold_s, forget_s: rdSettings.forget_s });
      var r = RadioSession.build({}, {}, { frame: f, mem: radio.state() });
      var t1 = performance.now();
      RadioRender.setVars(rdPanel, RadioRender.cssVars(r.colors, r.view));
      RadioRender.draw(document, rdPanel, r.view);
      rdPanel.getBoundingClientRect();
      var t2 = performance.now();
      return [t2 - t0, t1 - t0, t2 - t1];
    });
  }

  return { ready: function () { return true; }, trackstatus: trackstatus, radio: radioRun };
})(); true
)JS";

// The setup script creates both trackers and normalizes the radio settings while it is evaluated,
// so the logic and feature scripts of both overlays have to be loaded before it.
const std::vector<std::string> kModules = {
    "runtime/theme.js", "runtime/registry_shared.js", "runtime/colors_shared.js", "runtime/cells_shared.js",
    "runtime/sectors_shared.js", "runtime/small_session.js",
    "trackstatus/trackstatus_features.js", "trackstatus/trackstatus_logic.js", "trackstatus/trackstatus_demo.js",
    "trackstatus/trackstatus_render.js", "trackstatus/trackstatus_session.js",
    "radio/radio_features.js", "radio/radio_logic.js", "radio/radio_demo.js", "radio/radio_render.js",
    "radio/radio_session.js"};

// Shared by the two frame benchmarks and created by whichever runs first. The unnamed namespace
// keeps this function apart from those of the same name in the neighbouring benchmarks.
bench::PageWorld& world() {
  static bench::PageWorld* w = bench::kept_page_world(kModules, kSetup);
  return *w;
}

// 600 frames of 0.1 s are 60 s of race, in which every car covers about two thirds of a lap. Cars
// 3, 23 and 43 are the ones marked as in the pits. The 600 in the script and the last argument
// must match.
void BM_TrackStatus60CarsFrame(benchmark::State& state) { bench::table_frames(state, world(), "bench.trackstatus(600)", 600); }
BENCHMARK(BM_TrackStatus60CarsFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

// Each 4 s slot has 3 s of talk and 1 s of silence, sent as talker -1, so 600 frames bring about
// 15 talkers. The index 1 + slot % 59 runs from 1 to 59 and so never picks the player, car 0.
void BM_RadioFrame(benchmark::State& state) { bench::table_frames(state, world(), "bench.radio(600)", 600); }
BENCHMARK(BM_RadioFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

// Both overlays started on the stand-in core's race, the memory of the first and of both.
void BM_TrackStatusAndRadioMemory(benchmark::State& state) {
  std::string error;
  auto x = e2e::XSession::start({.compositor = true}, error);
  // Leaving before the loop is allowed once the benchmark is marked as skipped; inside the loop
  // the return after SkipWithError is required, as the call alone doesn't stop it.
  if (!x) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) {
    // Declared before the core and the overlays, so it is destroyed after them and the folder
    // outlives the processes that were given its path.
    testutil::TempDir dir;
    const uint16_t port = e2e::free_tcp_port();
    // Written before anything starts, with the same port the core is given below, so that the
    // settings and the core agree on it.
    testutil::write_file(dir.path() / "settings/settings.json", "{\"core\":{\"port\":" + std::to_string(port) + "}}");
    e2e::CoreRun core(dir.path(), port);
    if (!core.wait_listening()) {
      state.SkipWithError("no core");
      return;
    }
    std::vector<std::unique_ptr<e2e::OverlayRun>> runs;
    // Gathers the process ids of all overlays started so far into one set, so a process found in
    // two trees is counted once. PSS splits a shared page among the processes that map it, which
    // is why the sum over the set doesn't count such a page several times.
    auto pss = [&] {
      std::set<int> all;
      for (const auto& r : runs) {
        for (int pid : bench::process_tree(static_cast<int>(r->pid()))) all.insert(pid);
      }
      return bench::tree_memory(all).pss_mb;
    };
    // Returns false if the overlay never logs that it is ready; the caller then skips the
    // benchmark. On success it also waits 5 s, so a reading taken right after it is of a settled
    // process.
    auto add = [&](const char* name) {
      runs.push_back(std::make_unique<e2e::OverlayRun>(*x, dir.path(), name));
      if (!runs.back()->wait_log("overlay_ready", {{"name", name}})) return false;
      std::this_thread::sleep_for(std::chrono::seconds(5));  // let start-up allocations settle while it draws
      return true;
    };
    if (!add("trackstatus")) {
      state.SkipWithError("Track Status did not start");
      return;
    }
    // Must be read before the second overlay is added, since pss covers everything in runs at the
    // time of the call.
    const double one = pss();
    if (!add("radio")) {
      state.SkipWithError("Who's Talking did not start");
      return;
    }
    const double both = pss();
    state.counters["pss_mb_trackstatus"] = one;
    state.counters["pss_mb_both"] = both;
    // The cost of the second overlay beside the first, not alone: with 150 MB for one and 210 MB
    // for both, it is 60 MB.
    state.counters["pss_mb_radio_added"] = both - one;
  }
}
// One iteration, as the counters are the result; the time shown is mostly start-up and the two 5 s
// waits.
BENCHMARK(BM_TrackStatusAndRadioMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
