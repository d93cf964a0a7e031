// The stream pages' loops (the Stream Overlays page, and the TikTok page in Side mode) in
// a real overlay window, fed the scripted 60-car race at 10 Hz (one frame every 100 ms of the page's clock, each car's gaps, lap distance
// and lap times moved on as a running race moves them, nothing else changed): per frame
// the whole frame, the compute (the session's build), the page brought up to date in place (the twin's
// draw, fit, compare and copy) and the rebuilds, with medians and 95th percentiles, and
// how many rebuilds a minute of racing asks for. Splits of the in-place step (the
// renderer's draw, the fitting steps, the compare) are given as medians, and what made
// each rebuild and the parts the twins drew (a part written in place is not drawn) are
// written to standard error. The TikTok page is also run hidden (hide
// all), for the main thread's CPU a frame costs then.
//
// The Track Map mode: the real page in an overlay window on the stand-in core replaying
// the 60-car race with the whole field's `cars` messages at 60 Hz, with two Track Map
// boxes in its column and without them. Per run: the Track Map statistics note's
// ft_p95 (a map's draw) and raf_p95 (the animation frame interval) with its frames per
// second, the persistent maps, and the overlay process tree's CPU. Target: a map's draw
// under 4 ms at p95, one animation loop for both maps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core_run.h"
#include "overlay_run.h"
#include "page_test.h"
#include "page_world.h"
#include "process_stats.h"
#include "test_util.h"

namespace {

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
  timed(OmbrikStreamTwin, 'apply', 'apply');
  timed(StreamFit, 'standingsAgain', 'again');
  timed(OmbrikPresetsRender, 'zoomRows', 'rows');
  if (!tiktok) timed(StreamView.PAGE, 'tintRows', 'tint');
  // The parts the twin drew (the page's parts that were neither kept nor written in place).
  var drawn = '';
  function drawnIn(twin) {
    var names = [];
    Array.prototype.forEach.call(twin.childNodes, function (n) {
      if (n.nodeType !== 1) return;
      var cls = String(n.getAttribute('class') || '').split(' ').filter(function (c) {
        return /^(so|tt)-(frame|window|header|footer|dock|ir|camtag|promopanel|box-[a-z0-9_]+|side|strip|top|cbox)$/.test(c);
      });
      var name = (cls.length ? cls.join('+') : n.tagName.toLowerCase()).replace(/^(so|tt)-/, '');
      if (names.indexOf(name) < 0) names.push(name);
    });
    return names.join(' ') || '(none)';
  }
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
  // The parts the twin drew (its elements; a part left as it was is a stand-in), by class.
  var inTwin = {};
  var compare = OmbrikStreamTwin.compare;
  OmbrikStreamTwin.compare = function (page, twin) {
    drawn = drawnIn(twin);
    Array.prototype.forEach.call(twin.children, function (n) { inTwin[named(n)] = (inTwin[named(n)] || 0) + 1; });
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
    var out = { wholes: [], computes: [], inplace: [], rebuilds: [], draws: [], fits: [], compares: [], same: 0, rebuilt: 0,
      each: [] };
    for (var i = 0; i < count; i++) {
      n++;
      clock.advance(100);
      var before = JSON.parse(JSON.stringify(loop.state().stats));
      spent = {};
      drawn = '';
      var t0 = performance.now();
      WS.send(frame(n / 10));
      loop.draw();
      var whole = performance.now() - t0 - (spent.aside || 0);
      var st = loop.state().stats;
      out.wholes.push(whole);
      out.computes.push(spent.compute || 0);
      // Each frame's splits, in the order run, for what the slow frames do.
      out.each.push({ whole: whole, compute: spent.compute || 0, draw: spent.draw || 0, fit: spent.fit || 0,
        compare: spent.compare || 0, apply: spent.apply || 0, again: spent.again || 0, rows: spent.rows || 0,
        tint: spent.tint || 0,
        drawn: drawn || '(no twin)' });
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
    out.inTwin = inTwin;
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

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// page: "stream" or "tiktok", each in a world of its own with the stream pages' modules.
bench::PageWorld* open_world(const std::string& page) {
  const std::string src = OMBRIK_SOURCE_DIR;
  std::string race = read_text(src + "/tests/e2e/scenarios/race60.jsonl");
  race = race.substr(0, race.find('\n'));
  const nlohmann::json line = race;
  const std::string setup = read_text(src + "/tests/e2e/page_harness.js") + "\nwindow.BENCH_RACE = " + line.dump() +
                            ";\nwindow.BENCH_PAGE = '" + page + "';\n" + kSetup;
  return bench::kept_page_world(e2e::script_modules(src + "/tests/e2e/pages/stream/stream_page.js"), setup);
}

bench::PageWorld& world(const std::string& page) {
  static std::map<std::string, bench::PageWorld*> worlds;
  auto& w = worlds[page];
  if (!w) w = open_world(page);
  return *w;
}

// The page's counters from the engine (layouts, style passes, the main thread's CPU
// seconds), name -> value.
std::map<std::string, double> metrics(e2e::CdpPage& page) {
  std::map<std::string, double> out;
  const auto r = page.call("Performance.getMetrics", nlohmann::json::object());
  if (r && r->contains("result") && (*r)["result"].contains("metrics")) {
    for (const auto& m : (*r)["result"]["metrics"]) out[m.value("name", "")] = m.value("value", 0.0);
  }
  return out;
}

std::vector<double> list(const nlohmann::json& r, const char* key) {
  std::vector<double> out;
  if (r.contains(key)) for (const auto& v : r[key]) out.push_back(v.get<double>());
  std::sort(out.begin(), out.end());
  return out;
}

// What the slowest frames do that the others don't: for the frames at or above the 90th
// percentile of the whole frame and those below the median, the mean of each split and
// how often the twin drew each set of parts, written to standard error.
void slow_frames(const std::vector<nlohmann::json>& each) {
  if (each.empty()) return;
  std::vector<double> wholes;
  for (const auto& f : each) wholes.push_back(f.value("whole", 0.0));
  std::sort(wholes.begin(), wholes.end());
  const double slow = bench::at_fraction(wholes, 0.9);
  const double mid = bench::at_fraction(wholes, 0.5);
  const char* const splits[] = {"whole", "compute", "draw", "fit", "compare", "apply", "again", "rows", "tint"};
  auto group = [&](const char* name, auto in) {
    std::map<std::string, double> sums;
    std::map<std::string, int> drawn;
    int n = 0;
    for (const auto& f : each) {
      if (!in(f.value("whole", 0.0))) continue;
      n++;
      for (const char* k : splits) sums[k] += f.value(k, 0.0);
      drawn[f.value("drawn", std::string())]++;
    }
    if (n == 0) return;
    std::fprintf(stderr, "%s frames (%d), mean ms:", name, n);
    for (const char* k : splits) std::fprintf(stderr, " %s %.2f", k, sums[k] / n);
    std::fprintf(stderr, "\n");
    for (const auto& [what, count] : drawn) std::fprintf(stderr, "  twin drew x%d: %s\n", count, what.c_str());
  };
  group("slow (>= p90)", [&](double w) { return w >= slow; });
  group("usual (< median)", [&](double w) { return w < mid; });
}

// Ten minutes of race over the iterations, 600 frames a minute at 10 Hz.
void race_frames(benchmark::State& state, const std::string& name, bool hidden) {
  auto& w = world(name);
  if (!w.ok) {
    state.SkipWithError("no overlay window with the stream page");
    return;
  }
  auto& page = w.page->page();
  page.eval("bench.start()", std::chrono::minutes(2));
  page.call("Performance.enable", nlohmann::json::object());
  const auto first = metrics(page);
  const int batch = 60;
  std::vector<double> wholes, computes, inplace, rebuilds, draws, fits, compares;
  double rebuilt = 0, frames = 0, rows = 0;
  nlohmann::json causes = nlohmann::json::object();
  std::vector<nlohmann::json> each;
  nlohmann::json in_twin = nlohmann::json::object();
  for (auto _ : state) {
    const auto r = page.eval("bench.run(" + std::to_string(batch) + (hidden ? ", true" : "") + ")", std::chrono::minutes(5));
    if (!r || !r->is_object() || !(*r)["computes"].is_array()) {
      state.SkipWithError("the page did not answer");
      return;
    }
    double sum = 0;
    for (const auto& v : (*r)["wholes"]) sum += v.get<double>();
    auto add = [&](std::vector<double>& to, const char* k) {
      const auto l = list(*r, k);
      to.insert(to.end(), l.begin(), l.end());
    };
    add(wholes, "wholes");
    add(computes, "computes");
    add(inplace, "inplace");
    add(rebuilds, "rebuilds");
    add(draws, "draws");
    add(fits, "fits");
    add(compares, "compares");
    rebuilt += r->value("rebuilt", 0.0);
    if (r->contains("causes")) causes = (*r)["causes"];
    if (r->contains("each")) for (const auto& f : (*r)["each"]) each.push_back(f);
    if (r->contains("inTwin")) in_twin = (*r)["inTwin"];
    rows = r->value("rows", 0.0);
    frames += batch;
    state.SetIterationTime(sum / 1000.0 / batch);
  }
  const auto last = metrics(page);
  auto per_frame = [&](const char* k, double unit) {
    return frames > 0 && last.count(k) && first.count(k) ? (last.at(k) - first.at(k)) * unit / frames : 0;
  };
  // Counted, not timed: these hold on a busy machine too.
  state.counters["layouts_per_frame"] = per_frame("LayoutCount", 1);
  state.counters["style_passes_per_frame"] = per_frame("RecalcStyleCount", 1);
  state.counters["thread_cpu_ms_per_frame"] = per_frame("ThreadTime", 1000);
  for (auto* v : {&wholes, &computes, &inplace, &rebuilds, &draws, &fits, &compares}) std::sort(v->begin(), v->end());
  state.counters["frame_median_ms"] = bench::at_fraction(wholes, 0.5);
  state.counters["frame_p95_ms"] = bench::at_fraction(wholes, 0.95);
  state.counters["compute_median_ms"] = bench::at_fraction(computes, 0.5);
  state.counters["compute_p95_ms"] = bench::at_fraction(computes, 0.95);
  state.counters["inplace_median_ms"] = bench::at_fraction(inplace, 0.5);
  state.counters["inplace_p95_ms"] = bench::at_fraction(inplace, 0.95);
  state.counters["rebuild_median_ms"] = bench::at_fraction(rebuilds, 0.5);
  state.counters["rebuild_p95_ms"] = bench::at_fraction(rebuilds, 0.95);
  state.counters["rebuilds_per_min"] = frames > 0 ? rebuilt * 600 / frames : 0;
  state.counters["twin_draw_median_ms"] = bench::at_fraction(draws, 0.5);
  state.counters["twin_fit_median_ms"] = bench::at_fraction(fits, 0.5);
  state.counters["compare_median_ms"] = bench::at_fraction(compares, 0.5);
  state.counters["rows_drawn"] = rows;
  for (const auto& [what, count] : causes.items()) std::fprintf(stderr, "rebuilt x%d: %s\n", count.get<int>(), what.c_str());
  slow_frames(each);
  for (const auto& [what, count] : in_twin.items()) std::fprintf(stderr, "drawn in the twin x%d: %s\n", count.get<int>(), what.c_str());
}

void BM_StreamRaceFrame(benchmark::State& state) { race_frames(state, "stream", false); }
void BM_TikTokRaceFrame(benchmark::State& state) { race_frames(state, "tiktok", false); }
void BM_TikTokRaceFrameHidden(benchmark::State& state) { race_frames(state, "tiktok", true); }

BENCHMARK(BM_StreamRaceFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_TikTokRaceFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_TikTokRaceFrameHidden)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// ---- the Track Map mode ----

constexpr int kMapsScriptS = 60;
constexpr int kMapsWarmS = 12;
constexpr int kMapsCpuS = 30;

// The scripted core's feed: the Track Map's answer (a round course), then the race's
// frame at 10 Hz, each car a little further round, with six `cars` messages of the
// whole field (60 Hz) between each two frames.
std::filesystem::path maps_script(const std::filesystem::path& dir) {
  const std::string src = OMBRIK_SOURCE_DIR;
  std::string race = read_text(src + "/tests/e2e/scenarios/race60.jsonl");
  nlohmann::json base = nlohmann::json::parse(race.substr(0, race.find('\n')));
  base.erase("repeat");
  base["track_id"] = "bm1";
  base["car_path"] = "gt3";
  nlohmann::json pts = nlohmann::json::array();
  for (int i = 0; i < 128; ++i) {
    const double a = i / 128.0 * 2 * 3.14159265358979323846;
    pts.push_back({std::round((0.5 + 0.4 * std::sin(a)) * 1e4) / 1e4, std::round((0.5 - 0.3 * std::cos(a)) * 1e4) / 1e4});
  }
  std::ostringstream out;
  out << nlohmann::json({{"type", "trackmap_answer"}, {"delay_ms", 50},
                         {"answer", {{"ok", true}, {"key", "bm1"}, {"outline", {{"pts", pts}, {"sectors", {0.4, 0.7}}}}}}})
             .dump()
      << "\n";
  const double t0 = base.value("t", 0.0);
  std::vector<double> start;
  for (const auto& c : base["cars"]) start.push_back(c.value("lap_dist_pct", 0.0));
  auto pct = [&](size_t i, double s) { return std::fmod(start[i] + s / 90.0 + 1.0, 1.0); };
  for (int f = 0; f < kMapsScriptS * 10; ++f) {
    const double s = f / 10.0;
    nlohmann::json fr = base;
    fr["t"] = t0 + s;
    for (size_t i = 0; i < fr["cars"].size(); ++i) {
      if (!fr["cars"][i].value("is_pace_car", false)) fr["cars"][i]["lap_dist_pct"] = std::round(pct(i, s) * 1e6) / 1e6;
    }
    fr["delay_ms"] = 16;
    out << fr.dump() << "\n";
    for (int k = 1; k <= 6; ++k) {
      const double sk = s + k / 60.0;
      nlohmann::json cars = nlohmann::json::array();
      for (size_t i = 0; i < start.size(); ++i) {
        if (!base["cars"][i].value("is_pace_car", false)) cars.push_back({base["cars"][i]["idx"], std::round(pct(i, sk) * 1e6) / 1e6});
      }
      out << nlohmann::json({{"type", "cars"}, {"t", std::round((t0 + sk) * 1e4) / 1e4}, {"cars", cars}, {"delay_ms", 14}}).dump()
          << "\n";
    }
  }
  const auto file = dir / "maps60.jsonl";
  testutil::write_file(file, out.str());
  return file;
}

// "key=value" fields of the last statistics note the overlay logged.
std::map<std::string, double> last_stats(const e2e::OverlayRun& run) {
  std::map<std::string, double> out;
  for (const auto& l : run.log()) {
    const std::string note = l.value("note", "");
    if (l.value("ev", "") != "note" || note.find("stream_trackmap_stats") == std::string::npos) continue;
    out.clear();
    std::istringstream words(note);
    std::string w;
    while (words >> w) {
      const auto eq = w.find('=');
      if (eq == std::string::npos) continue;
      char* end = nullptr;
      const double v = std::strtod(w.c_str() + eq + 1, &end);
      if (end && *end == '\0') out[w.substr(0, eq)] = v;
    }
  }
  return out;
}

// The page on the scripted race with two Track Map boxes (arg 1) or none (arg 0).
void BM_StreamTwoTrackMaps(benchmark::State& state) {
  const bool maps = state.range(0) == 1;
  std::string error;
  auto x = e2e::XSession::start({.compositor = true}, error);
  if (!x) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) {
    testutil::TempDir dir;
    const uint16_t port = e2e::free_tcp_port();
    const nlohmann::json boxes = maps ? nlohmann::json::array({{{"kind", "trackmap"}}, {{"kind", "trackmap"}}, {{"kind", "laps"}}})
                                      : nlohmann::json::array({{{"kind", "laps"}}});
    const nlohmann::json settings = {{"core", {{"port", port}}},
                                     {"shell", {{"stream_overlays_x", 0}, {"stream_overlays_y", 0}}},
                                     {"stream_overlays", {{"size_pct", 50}, {"right_boxes", maps ? 3 : 1}, {"boxes", boxes}}}};
    testutil::write_file(dir.path() / "settings/settings.json", settings.dump());
    e2e::CoreRun core(dir.path(), port, maps_script(dir.path()));
    if (!core.wait_listening()) {
      state.SkipWithError("no core");
      return;
    }
    e2e::OverlayRun run(*x, dir.path(), "stream_overlays");
    if (!run.wait_log("overlay_ready", {{"name", "stream_overlays"}})) {
      state.SkipWithError("the page did not start");
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(kMapsWarmS));  // the maps attached and their bases drawn
    auto page = e2e::CdpPage::connect(run.devtools_port(), "ombrik://localhost/stream_overlays.html");
    const std::string ask = "OmbrikStreamMap.page ? OmbrikStreamMap.page.stats() : null";
    const auto s0 = page ? page->eval(ask) : std::nullopt;
    const auto tree = bench::process_tree(static_cast<int>(run.pid()));
    const double c0 = bench::cpu_seconds(tree);
    std::this_thread::sleep_for(std::chrono::seconds(kMapsCpuS));
    const double c1 = bench::cpu_seconds(tree);
    const auto s1 = page ? page->eval(ask) : std::nullopt;
    state.counters["cpu_pct"] = (c1 - c0) / kMapsCpuS * 100;
    const bool seen = s0 && s1 && s0->is_object() && s1->is_object();
    state.counters["maps"] = seen ? (*s1)["maps"].get<double>() : 0;
    if (maps) {
      const auto st = last_stats(run);
      auto get = [&](const char* k) { return st.count(k) ? st.at(k) : -1.0; };
      state.counters["ft_p50_ms"] = get("ft_p50");
      state.counters["ft_p95_ms"] = get("ft_p95");
      state.counters["raf_p50_ms"] = get("raf_p50");
      state.counters["raf_p95_ms"] = get("raf_p95");
      state.counters["cars_p95_ms"] = get("cars_p95");
      state.counters["fallback_s"] = get("fallback_s");
      // The one loop's ticks a second, both maps drawn in each: about the display's rate.
      state.counters["loop_frames_per_s"] =
          seen ? ((*s1)["frames"].get<double>() - (*s0)["frames"].get<double>()) / kMapsCpuS : -1;
    }
  }
}
BENCHMARK(BM_StreamTwoTrackMaps)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
