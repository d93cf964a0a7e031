// The stream pages' loops (the Stream Overlays page, and the TikTok page in Side mode) in
// a real overlay window, fed the scripted 60-car race at 10 Hz (one frame every 100 ms of the page's clock, each car's gaps, lap distance
// and lap times moved on as a running race moves them, nothing else changed): per frame
// the whole frame, the compute (the session's build), the page brought up to date in place (the twin's
// draw, fit, compare and copy) and the rebuilds, with medians and 95th percentiles, and
// how many rebuilds a minute of racing asks for. Splits of the in-place step (the
// renderer's draw, the fitting steps, the compare) are given as medians, and what made
// each rebuild is written to standard error. The TikTok page is also run hidden (hide
// all), for the main thread's CPU a frame costs then.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "page_world.h"

namespace {

// Every frame is made afresh from the first race line and the total time `s`, so changes never
// pile up: a car at 0.7 of the lap is at 0.2 when `s` is 45. `timed` swaps a module's method for
// one that adds its duration to `spent`, which is emptied before each frame. `compare` is wrapped
// twice, and the order matters: the search for a rebuild's cause sits outside the timed wrapper,
// goes to `spent.aside` and is taken off the frame's time. A frame is sorted by which counter of
// the loop rose, rebuilds first; if neither did, it only adds to `same`.
const char* const kSetup = R"JS(
window.bench = (function () {
  var base = JSON.parse(window.BENCH_RACE);
  var tiktok = window.BENCH_PAGE === 'tiktok';
  var clock = pageTest.heldClock();
  var bridge = pageTest.overlayShell(tiktok ? 'tiktok' : 'stream_overlays', tiktok ? { standings_mode: 'side' } : {});
  var wrap = document.createElement('div');
  wrap.style.cssText = 'position:absolute;left:0;top:0;display:none;';
  var pageEl = wrap.appendChild(document.createElement('div'));
  var layer = wrap.appendChild(document.createElement('div'));
  document.body.appendChild(wrap);
  var WS = pageTest.feedSockets();
  var loop = StreamView.start(tiktok ? TikTokView.PAGE : StreamView.PAGE, {
    invoke: bridge.invoke, WebSocket: WS, now: clock.now, pause: clock.pause, wrap: wrap, page: pageEl, layer: layer, obs: false
  });
  // Each named step timed into `spent` as it runs.
  var spent = {};
  function timed(obj, name, key) {
    var fn = obj[name];
    obj[name] = function () {
      var t0 = performance.now();
      try { return fn.apply(this, arguments); } finally { spent[key] = (spent[key] || 0) + performance.now() - t0; }
    };
  }
  timed(tiktok ? TikTokSession : StreamSession, 'build', 'compute');
  timed(tiktok ? TikTokRender : StreamRender, 'draw', 'draw');
  timed(StreamFit, 'run', 'fit');
  timed(OmbrikStreamTwin, 'compare', 'compare');
  // What made a rebuild: the first place where the page and its twin part ways, found
  // after the compare said so and not counted in the frame's time.
  var causes = {};
  function named(n) {
    if (n.nodeType !== 1) return '#' + n.nodeType;
    return n.tagName.toLowerCase() + String(n.getAttribute('class') || '').split(' ').filter(Boolean).map(function (c) { return '.' + c; }).join('');
  }
  function parting(a, b) {
    var k = b.__twinKeep;
    if (k === true) return '';
    if (k) b = k;
    if (a.nodeType !== b.nodeType || a.tagName !== b.tagName) return named(a) + ' -> ' + named(b);
    if (a.nodeType !== 1) return '';
    if (a.childNodes.length !== b.childNodes.length) return named(a) + ': ' + a.childNodes.length + ' -> ' + b.childNodes.length + ' children';
    var names = {};
    [a, b].forEach(function (n) { Array.prototype.forEach.call(n.attributes, function (at) { names[at.name] = true; }); });
    var diff = Object.keys(names).filter(function (k) {
      return ['style', 'title', 'id'].indexOf(k) < 0 && a.getAttribute(k) !== b.getAttribute(k);
    })[0];
    if (diff) return named(a) + ' [' + diff + '] ' + a.getAttribute(diff) + ' -> ' + b.getAttribute(diff);
    for (var i = 0; i < a.childNodes.length; i++) {
      var c = parting(a.childNodes[i], b.childNodes[i]);
      if (c) return c;
    }
    return a.style.cssText !== b.style.cssText ? named(a) + ': a style while easing' : '';
  }
  var compare = OmbrikStreamTwin.compare;
  OmbrikStreamTwin.compare = function (page, twin) {
    var out = compare.apply(this, arguments);
    if (!out) {
      var t0 = performance.now();
      var c = parting(page, twin) || 'the page element';
      causes[c] = (causes[c] || 0) + 1;
      spent.aside = (spent.aside || 0) + performance.now() - t0;
    }
    return out;
  };
  var n = 0;
  // The race moved on by `s` seconds: gaps breathe, cars run round, laps tick over.
  function frame(s) {
    var f = JSON.parse(JSON.stringify(base));
    f.cars.forEach(function (c, i) {
      var w = Math.sin(s / 7 + i) * 0.3;
      ['live_gap_to_leader_s', 'gap_to_leader_s', 'gap_to_class_leader_s', 'gap_ahead_s', 'gap_behind_s',
        'live_class_interval_s', 'est_time_s'].forEach(function (k) {
        if (typeof c[k] === 'number' && c[k] > 0) c[k] = Math.round((c[k] + w) * 1000) / 1000;
      });
      if (typeof c.lap_dist_pct === 'number') c.lap_dist_pct = (c.lap_dist_pct + s / 90) % 1;
      if (typeof c.last_lap_s === 'number' && Math.floor(s / 90) % 2) c.last_lap_s += 0.25;
    });
    if (typeof f.t === 'number') f.t += s;
    return f;
  }
  var up = function (a, b) { return a - b; };
  // hidden: the page hidden by hide all for these frames.
  function frames(count, hidden) {
    clock.pause.set(!!hidden);
    var out = { wholes: [], computes: [], inplace: [], rebuilds: [], draws: [], fits: [], compares: [], same: 0, rebuilt: 0 };
    for (var i = 0; i < count; i++) {
      n++;
      clock.advance(100);
      var before = JSON.parse(JSON.stringify(loop.state().stats));
      spent = {};
      var t0 = performance.now();
      WS.send(frame(n / 10));
      loop.draw();
      var whole = performance.now() - t0 - (spent.aside || 0);
      var st = loop.state().stats;
      out.wholes.push(whole);
      out.computes.push(spent.compute || 0);
      var update = whole - (spent.compute || 0);
      if (st.rebuilds > before.rebuilds) { out.rebuilds.push(update); out.rebuilt++; }
      else if (st.inPlace > before.inPlace) {
        out.inplace.push(update);
        out.draws.push(spent.draw || 0);
        out.fits.push(spent.fit || 0);
        out.compares.push(spent.compare || 0);
      } else out.same++;
    }
    ['wholes', 'computes', 'inplace', 'rebuilds', 'draws', 'fits', 'compares'].forEach(function (k) { out[k].sort(up); });
    clock.pause.set(false);
    out.rows = pageEl.querySelectorAll(tiktok ? '.tt-row' : '.so-srow').length;
    out.causes = causes;
    return out;
  }
  return {
    ready: function () { return !!(loop.state().ready && WS.made.length && window.benchStyled); },
    // The first frame draws the page from nothing; those after it are what is timed.
    start: function () { frames(1); return true; },
    run: frames
  };
})();
pageTest.styles(['runtime/theme.css', 'stream/presets.css', 'stream/stream.css', 'stream/tiktok.css', 'stream/stream_page.css'])
  .then(function () { window.benchStyled = true; });
true
)JS";

// Read as bytes, with no line-end conversion. A file that cannot be opened gives an empty string,
// not an error.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// page: "stream" or "tiktok", each in a world of its own with the stream pages' modules.
bench::PageWorld* open_world(const std::string& page) {
  const std::string src = OMBRIK_SOURCE_DIR;
  std::string race = read_text(src + "/tests/e2e/scenarios/race60.jsonl");
  // Only the first line of the scenario is used: the page derives all its frames from that one.
  race = race.substr(0, race.find('\n'));
  // Turning the text into a JSON string and dumping it gives a quoted and escaped literal that can
  // stand in a script: {"t":1} becomes "{\"t\":1}". The page parses it back with `JSON.parse`.
  const nlohmann::json line = race;
  // The order counts: `kSetup` reads `BENCH_RACE` and `BENCH_PAGE` and calls `pageTest` as soon as
  // it runs, so the harness and both variables go ahead of it.
  const std::string setup = read_text(src + "/tests/e2e/page_harness.js") + "\nwindow.BENCH_RACE = " + line.dump() +
                            ";\nwindow.BENCH_PAGE = '" + page + "';\n" + kSetup;
  return bench::kept_page_world(e2e::script_modules(src + "/tests/e2e/pages/stream/stream_page.js"), setup);
}

// One world per page name, opened on first use and kept. Both TikTok benchmarks therefore share a
// page, and its frame number and rebuild causes carry on from one to the other. A world that is
// not `ok` is kept as well and not tried again.
bench::PageWorld& world(const std::string& page) {
  static std::map<std::string, bench::PageWorld*> worlds;
  auto& w = worlds[page];
  if (!w) w = open_world(page);
  return *w;
}

// The page's counters from the engine (layouts, style passes, the main thread's CPU
// seconds), name -> value.
std::map<std::string, double> metrics(e2e::CdpPage& page) {
  // An answer without metrics leaves the map empty, which `per_frame` in `race_frames` later turns
  // into 0 and not into a failed run.
  std::map<std::string, double> out;
  const auto r = page.call("Performance.getMetrics", nlohmann::json::object());
  if (r && r->contains("result") && (*r)["result"].contains("metrics")) {
    for (const auto& m : (*r)["result"]["metrics"]) out[m.value("name", "")] = m.value("value", 0.0);
  }
  return out;
}

// A missing key gives an empty list, so one kind of frame being absent does not stop the run.
std::vector<double> list(const nlohmann::json& r, const char* key) {
  std::vector<double> out;
  if (r.contains(key)) for (const auto& v : r[key]) out.push_back(v.get<double>());
  std::sort(out.begin(), out.end());
  return out;
}

// Ten minutes of race over the iterations, 600 frames a minute at 10 Hz.
void race_frames(benchmark::State& state, const std::string& name, bool hidden) {
  auto& w = world(name);
  if (!w.ok) {
    state.SkipWithError("no overlay window with the stream page");
    return;
  }
  auto& page = w.page->page();
  // On a new page this draws everything from nothing, which would distort both the timings and the
  // counters, so it comes before the first reading of the metrics.
  page.eval("bench.start()", std::chrono::minutes(2));
  // The engine collects these metrics only once the domain is enabled, so this has to come before
  // the first reading.
  page.call("Performance.enable", nlohmann::json::object());
  // The engine's counters are running totals; only the difference between this reading and the one
  // after the loop belongs to the timed frames.
  const auto first = metrics(page);
  const int batch = 60;
  std::vector<double> wholes, computes, inplace, rebuilds, draws, fits, compares;
  double rebuilt = 0, frames = 0, rows = 0;
  nlohmann::json causes = nlohmann::json::object();
  for (auto _ : state) {
    // Builds `bench.run(60)` or, for the hidden case, `bench.run(60, true)`. The page pauses its
    // clock object for that batch and lifts the pause at the end, so each call has to pass the
    // flag again.
    const auto r = page.eval("bench.run(" + std::to_string(batch) + (hidden ? ", true" : "") + ")", std::chrono::minutes(5));
    if (!r || !r->is_object() || !(*r)["computes"].is_array()) {
      state.SkipWithError("the page did not answer");
      return;
    }
    double sum = 0;
    // Only whole-frame times make up the iteration's time; the other lists are parts of the same
    // frames and would count them twice.
    for (const auto& v : (*r)["wholes"]) sum += v.get<double>();
    auto add = [&](std::vector<double>& to, const char* k) {
      const auto l = list(*r, k);
      to.insert(to.end(), l.begin(), l.end());
    };
    add(wholes, "wholes");
    add(computes, "computes");
    // From here the lists differ in length. A frame adds to `inplace`, `draws`, `fits` and
    // `compares` only if it was updated in place, and to `rebuilds` only if it was rebuilt, while
    // `wholes` and `computes` get an entry from each frame. Entries at the same position in two
    // lists do not belong to the same frame, as each list is sorted by itself.
    add(inplace, "inplace");
    add(rebuilds, "rebuilds");
    add(draws, "draws");
    add(fits, "fits");
    add(compares, "compares");
    rebuilt += r->value("rebuilt", 0.0);
    // Replaced, not added up: the page never clears its causes, so the newest answer already holds
    // the earlier counts.
    if (r->contains("causes")) causes = (*r)["causes"];
    rows = r->value("rows", 0.0);
    frames += batch;
    // Milliseconds for 60 frames become seconds for one: 120 ms gives 120 / 1000 / 60 = 0.002 s.
    state.SetIterationTime(sum / 1000.0 / batch);
  }
  const auto last = metrics(page);
  // Growth of a counter over the loop, per frame. `unit` converts it: `ThreadTime` is in seconds,
  // so 3 s more over 600 frames is 3 * 1000 / 600 = 5 ms. A counter missing from either reading
  // gives 0. The growth covers whatever the page did in between, so making the frames and
  // searching for causes are included here, unlike in the timings.
  auto per_frame = [&](const char* k, double unit) {
    return frames > 0 && last.count(k) && first.count(k) ? (last.at(k) - first.at(k)) * unit / frames : 0;
  };
  // Counted, not timed: these hold on a busy machine too.
  state.counters["layouts_per_frame"] = per_frame("LayoutCount", 1);
  state.counters["style_passes_per_frame"] = per_frame("RecalcStyleCount", 1);
  state.counters["thread_cpu_ms_per_frame"] = per_frame("ThreadTime", 1000);
  // The lists were joined batch by batch, so they are in order only within each batch until sorted
  // here.
  for (auto* v : {&wholes, &computes, &inplace, &rebuilds, &draws, &fits, &compares}) std::sort(v->begin(), v->end());
  state.counters["frame_median_ms"] = bench::at_fraction(wholes, 0.5);
  state.counters["frame_p95_ms"] = bench::at_fraction(wholes, 0.95);
  state.counters["compute_median_ms"] = bench::at_fraction(computes, 0.5);
  state.counters["compute_p95_ms"] = bench::at_fraction(computes, 0.95);
  state.counters["inplace_median_ms"] = bench::at_fraction(inplace, 0.5);
  state.counters["inplace_p95_ms"] = bench::at_fraction(inplace, 0.95);
  state.counters["rebuild_median_ms"] = bench::at_fraction(rebuilds, 0.5);
  state.counters["rebuild_p95_ms"] = bench::at_fraction(rebuilds, 0.95);
  // A minute holds 600 frames at 10 Hz: 3 rebuilds in 300 frames make 3 * 600 / 300 = 6 a minute.
  state.counters["rebuilds_per_min"] = frames > 0 ? rebuilt * 600 / frames : 0;
  state.counters["twin_draw_median_ms"] = bench::at_fraction(draws, 0.5);
  state.counters["twin_fit_median_ms"] = bench::at_fraction(fits, 0.5);
  state.counters["compare_median_ms"] = bench::at_fraction(compares, 0.5);
  state.counters["rows_drawn"] = rows;
  // The counts go back to when the page was opened, not just to the start of this benchmark.
  for (const auto& [what, count] : causes.items()) std::fprintf(stderr, "rebuilt x%d: %s\n", count.get<int>(), what.c_str());
}

void BM_StreamRaceFrame(benchmark::State& state) { race_frames(state, "stream", false); }
void BM_TikTokRaceFrame(benchmark::State& state) { race_frames(state, "tiktok", false); }
// `bench.start()` runs without the hidden flag, so the page gets one visible frame before the
// paused batches begin.
void BM_TikTokRaceFrameHidden(benchmark::State& state) { race_frames(state, "tiktok", true); }

// The count is fixed because each iteration moves the race on: 10 batches of 60 frames are 60 s of
// race. Left to choose its own count, the library would cover a different stretch of the race on
// each machine.
BENCHMARK(BM_StreamRaceFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_TikTokRaceFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_TikTokRaceFrameHidden)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
