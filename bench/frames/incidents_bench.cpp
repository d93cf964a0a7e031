// The Incident tracker's page code in a real overlay window (software rendering under
// Xvfb): the contact tracker per 60-car frame with its history full (every other car
// within 60 m for the last 3 s, 50 contacts listed; target under 0.5 ms), the driver
// history's `observe` per 60-car frame with 2000 watched drivers (target under 0.5 ms),
// and a save of a 3.5 MB history: the text built and sent through the bridge to
// `driver_history_save`, which checks it, writes, syncs and renames it (target under
// 150 ms; the build alone is reported too). Median and 95th percentile of each.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "applog.h"
#include "incidents/incidents_commands.h"
#include "page_world.h"
#include "table_frames.h"

namespace {

// `T` is the one clock of the script: every frame made moves it on by 0.1 s, whichever benchmark
// asks, so time never runs backwards for the tracker or the histories. The warm-up feeds 1,500
// frames, 150 s, with the incident count rising every 25 frames; those 60 steps are more than the
// 50 contacts the list has to show. A car's offset is -55 to 54 m plus a swing of 3 m, so none is
// more than 58 m from the driver.
const char* const kSetup = R"JS(
window.bench = (function () {
  var timed = pageBench.whole;
  // A 1000 m lap with the whole field in a pack around the driver (car 0): every car
  // within 60 m, moving against each other, so each frame records 59 distances.
  var T = 0;
  function frame(count) {
    var cars = [];
    for (var i = 0; i < 60; i++) {
      var off = i === 0 ? 0 : ((i * 37) % 110 - 55 + 3 * Math.sin(T + i)) / 1000;
      cars.push({ idx: i, number: String(i + 1), name: 'Driver ' + i, car_make: 'Acme', position: i + 1, lap: 12,
        lap_dist_pct: (0.5 + off + 1) % 1, incident_count: i === 0 ? count : 0, cust_id: 1000 + i,
        results_incidents: Math.floor(T / 30) });
    }
    return { t: T, player_idx: 0, player_mode: 'in_car', track_length_m: 1000, track_name: 'Bench Ring',
      session: { session_id: 9, session_num: 2, session_type: 'Race', state: 'green' },
      player_incident: { seq: 0, t: T, rep: 0, pen: 0 }, cars: cars };
  }
  // The tracker fed until its list holds 50 contacts and its history 3 s of frames.
  // A rise every 2.5 s, so none merges with the one before.
  var tracker = IncidentsLogic.tracker(), count = 0;
  for (var k = 0; k < 60 * 25; k++) {
    T += 0.1;
    if (k % 25 === 0) count += 1;
    tracker.feed(frame(count), T * 1000);
    tracker.takeNotes();
  }
  // The frames come parsed from the feed: they are made before the clock runs.
  function frames(n) {
    var out = [];
    for (var i = 0; i < n; i++) {
      T += 0.1;
      out.push(frame(count));
    }
    return out;
  }
  function track(n) {
    var f = frames(n);
    return timed(n, function (i) {
      tracker.feed(f[i], f[i].t * 1000);
      tracker.takeNotes();
    });
  }
  // 2000 watched drivers, ten sessions each; the field is 60 of them.
  function history(drivers, sessions, contacts) {
    var doc = { v: 1, drivers: {} };
    for (var d = 0; d < drivers; d++) {
      var list = [];
      for (var s = 0; s < sessions; s++) {
        var c = [];
        for (var j = 0; j < contacts; j++) c.push({ lap: j + 1, session_time: 100 + j * 61.5 });
        list.push({ key: (1000 + s) + '|2', date: '2026-0' + (1 + s % 9) + '-1' + (s % 10), track: 'Bench Ring',
          series: null, session_type: 'Race', session_num: 2, contacts: c,
          results: [{ from: 0, to: 4, lap: 3, session_time: 300.5, approx: true }], last_inc: 4 });
      }
      doc.drivers[String(1000 + d)] = { cust_id: 1000 + d, name: 'Driver ' + d, number: String(d % 1000),
        watched: true, sessions: list };
    }
    return doc;
  }
  var watched = OmbrikDriverHistory.create(history(2000, 10, 1));
  function observe(n) {
    var f = frames(n);
    return timed(n, function (i) { watched.observe(f[i], f[i].t * 1000); });
  }
  // Near 3.5 MB of history text. Before each save the field changes as in a race: a
  // published incident total rises for each of the 60 drivers in it, all of them watched.
  var big = OmbrikDriverHistory.create(history(1200, 12, 3));
  var saveBytes = OmbrikDriverHistory.utf8Bytes(big.json().text);
  var rises = 0;
  function save(n) {
    var times = [], builds = [];
    var i = 0;
    function one() {
      if (i++ >= n) {
        times.sort(function (a, b) { return a - b; });
        builds.sort(function (a, b) { return a - b; });
        return { times: times, builds: builds, bytes: saveBytes };
      }
      var f = frames(1)[0];
      rises += 1;
      f.cars.forEach(function (c) { c.results_incidents = 4 + rises; });
      big.observe(f, f.t * 1000);
      var t0 = performance.now();
      var text = big.json().text;
      builds.push(performance.now() - t0);
      return window.OmbrikBridge.invoke('driver_history_save', { json: text }).then(function (ok) {
        if (ok !== true) throw new Error('the save was refused');
        times.push(performance.now() - t0);
        return one();
      });
    }
    return one();
  }
  return { track: track, observe: observe, save: save, saveBytes: saveBytes, text: function () { return big.json().text; },
    listed: function () { return tracker.state.list.length; } };
})(); true
)JS";

// The setup script uses IncidentsLogic and OmbrikDriverHistory while it runs, so both must be
// loaded before it.
const std::vector<std::string> kModules = {
    "runtime/theme.js",          "runtime/registry_shared.js",     "runtime/colors_shared.js",
    "runtime/cells_shared.js",   "incidents/incidents_features.js", "incidents/incidents_logic.js",
    "incidents/driver_history.js"};

// The page counts as ready only when the contact list holds exactly 50 entries. If the warm-up or
// the tracker's limit changes, this number has to change with it, or the benchmarks find no ready
// page. The page is shared, so its clock and histories carry over between them.
bench::PageWorld& world() {
  static bench::PageWorld* w = bench::kept_page_world(kModules, kSetup, "bench.listed() === 50");
  return *w;
}

// 300 frames are 30 s of racing. The incident count stays put during them, so this times frames
// that bring no new contact, with the list and the history already full. The number stands twice,
// in the script and as the argument, and both must agree.
void BM_IncidentsTrackerFrame(benchmark::State& state) { bench::table_frames(state, world(), "bench.track(300)", 300); }
BENCHMARK(BM_IncidentsTrackerFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

// The history covers customers 1000 to 2999 and the field is 1000 to 1059, so every car belongs to
// a watched driver. The published totals step up once in 30 s of race time, so about one frame in
// 300 brings a change and the others are the ordinary case.
void BM_DriverHistoryObserve(benchmark::State& state) { bench::table_frames(state, world(), "bench.observe(300)", 300); }
BENCHMARK(BM_DriverHistoryObserve)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

// The size is the one measured when the page was set up, before any save. It is read only from a
// page that came up, and a missing answer just leaves the counter out.
void BM_DriverHistorySave(benchmark::State& state) {
  if (world().ok) {
    const auto bytes = world().page->page().eval("bench.saveBytes");
    if (bytes && bytes->is_number()) state.counters["bytes"] = bytes->get<double>();
  }
  // Ten saves in a row, each started after the bridge has answered the one before, so they never
  // overlap. Before each, all 60 totals rise, so the text is a new one every time. The time of a
  // save includes building its text.
  bench::table_frames(state, world(), "bench.save(10)", 10);
}
// In milliseconds and with few iterations, as each save writes the full history to disk.
BENCHMARK(BM_DriverHistorySave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The overlay process's half alone: the same text checked, written, synced and renamed
// by the history store on this process's thread.
void BM_DriverHistoryStoreSave(benchmark::State& state) {
  // The page is needed here only as the source of a realistic text.
  if (!world().ok) {
    state.SkipWithError("no overlay window");
    return;
  }
  // Fetched once before the loop, so moving some megabytes out of the page is not timed. Saves
  // made earlier through the page have changed that history, so the text can differ a little from
  // the one measured at setup.
  const auto text = world().page->page().eval("bench.text()", std::chrono::minutes(1));
  if (!text || !text->is_string()) {
    state.SkipWithError("the page did not answer");
    return;
  }
  // Declared before the log and the store, and so destroyed after them: both were opened on this
  // folder.
  testutil::TempDir dir;
  const applog::Log log = applog::open_overlay_log(dir.path(), "incidents");
  DriverHistoryStore store(dir.path());
  for (auto _ : state) {
    // An empty result means that the save went through; anything else ends the run. `get_ref`
    // hands over the text without copying it, which keeps a copy of several megabytes out of the
    // timed loop.
    if (!store.save(text->get_ref<const std::string&>(), log).empty()) {
      state.SkipWithError("the save was refused");
      return;
    }
  }
  // The length of the stored UTF-8 text in bytes, to compare with the `bytes` of the save through
  // the page.
  state.counters["bytes"] = static_cast<double>(text->get_ref<const std::string&>().size());
}
// Timed by the library, as all the work happens in this process. Waiting for the disk shows in the
// wall time but hardly in the CPU time, so the wall time is the one to compare with the save
// through the page.
BENCHMARK(BM_DriverHistoryStoreSave)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
