// The table engine in a real overlay window: the time of one OmbrikGrid.draw for a
// 60-row table of 12 columns with logos and pills and for a 9-row Relative (median
// and 95th percentile), the layouts the engine forces per draw (its measuring must
// stay one pass), and the engine's own split of each draw into style and layout. Each
// table is drawn three ways: the same view again, a live one whose times, gaps and
// order change before every draw as a race feed does, and into a new panel every time
// (the first draw, or a changed look). Also `logos_info` over a folder of 300 logos.
// Target: a 60-row draw under 16 ms.
//
// OMBRIK_GRID_PROFILE=<file.cpuprofile> also records the page's CPU profile over a batch
// of live 60-row draws, writes it (for the DevTools) and prints the costliest functions.
#include <benchmark/benchmark.h>


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include <memory>

#include "logos/logos.h"
#include "page_world.h"
#include "test_util.h"
#include "x_session.h"

namespace {


// The page side: a view of `n` rows in the engine's model, drawn `count` times.
const char* const kSetup = R"JS(
window.bench = (function () {
  var png = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
  var makes = ['acme', 'zed', 'orbit', 'vanta', 'kestrel'];
  var logos = {};
  makes.forEach(function (m, i) { if (i < 4) logos[m] = png; });
  function row(i, me) {
    return {
      kind: me ? 'me' : 'car', classColor: ['#FF5500', '#33AAFF', '#FFD166'][i % 3], logoKey: makes[i % 5], tint: true,
      chase: i % 7 === 3 ? 'behind' : '', pit: i % 11 === 5,
      cells: {
        pos: String(i + 1), num: '#' + (i + 2), logo: makes[i % 5], name: 'Driver Name Number ' + i, flag: ['de', 'gb', 'us', 'fr'][i % 4],
        status: i % 11 === 5 ? { text: 'PIT', kind: 'pit' } : null,
        license: { text: 'A 3.4' + (i % 10), cls: ['a', 'b', 'c'][i % 3] },
        irating: { text: (2 + i / 20).toFixed(1) + 'k', change: { dir: i % 2 ? 'up' : 'down', text: (i % 2 ? '+' : '\u2212') + (i + 3) } },
        tyre: { c: 'medium', letter: 'M', laps: i % 30 }, gap: (i * 1.37).toFixed(2), last_lap: '1:4' + (i % 10) + '.123',
        best_lap: '1:41.' + (100 + i), interval: (i * 0.41).toFixed(1), pit_since: { text: String(i % 20), laps: i % 20, stint: 1 + (i % 3) },
      },
    };
  }
  var STANDINGS = ['class_color', 'pos', 'num', 'logo', 'name', 'flag', 'status', 'license', 'irating', 'tyre', 'interval', 'last_lap', 'best_lap'];
  var RELATIVE = ['class_color', 'pos', 'num', 'logo', 'name', 'license', 'irating', 'gap'];
  function view(n, cols) {
    var rows = [];
    for (var i = 0; i < n; i++) rows.push(row(i, i === Math.floor(n / 2)));
    return {
      columns: cols, rows: rows, showColumnNames: true, styles: {}, combine: {}, highlight: true, flashPit: true,
      header: [{ id: 'hdr_session', label: 'Session', value: 'Race' }, { id: 'hdr_sof', label: 'SOF', value: '2.4k' },
        { id: 'hdr_pos', label: 'P', value: '5/60' }],
      footer: [{ id: 'ftr_best', label: 'Best', value: '1:41.100' }],
      sizer: { change: true }, maxWidth: 1600,
    };
  }
  var views = { 60: view(60, STANDINGS), 9: view(9, RELATIVE) };
  // New times and gaps for every car, and two neighbours trading places; the view's own
  // clock moves too, as the pages' views carry one.
  var tick = 0;
  function step(v) {
    tick += 1;
    v.gapClock = tick / 10;
    var n = v.rows.length;
    v.rows.forEach(function (r, i) {
      var c = r.cells;
      c.gap = (i * 1.37 + tick * 0.01).toFixed(2);
      c.interval = ((i * 0.41 + tick * 0.03) % 9).toFixed(1);
      if ((i + tick) % 20 === 0) c.last_lap = '1:4' + ((i + tick) % 10) + '.' + (100 + (tick % 900));
    });
    var a = tick % (n - 1);
    var t = v.rows[a];
    v.rows[a] = v.rows[a + 1];
    v.rows[a + 1] = t;
    v.rows[a].cells.pos = String(a + 1);
    v.rows[a + 1].cells.pos = String(a + 2);
  }
  function newPanel() {
    var p = document.createElement('div');
    p.style.position = 'absolute';
    p.style.left = '0';
    p.style.top = '0';
    document.body.appendChild(p);
    OmbrikGrid.setVars(p, OmbrikGrid.cssVars(OmbrikTheme.resolve({}, 'shared', null, OmbrikTokens.TOKENS), { bgOpacity: 86 }));
    return p;
  }
  var link = document.createElement('link');
  link.rel = 'stylesheet';
  link.href = 'table/grid_panel.css';
  var loaded = false;
  link.onload = function () { loaded = true; };
  document.head.appendChild(link);
  var panel = newPanel();
  return {
    ready: function () { return loaded; },
    // Per-draw milliseconds, sorted. mode 0: the same view; 1: live; 2: a new panel each
    // time (its own first layout, before the draw, is counted in the layouts too).
    run: function (n, mode, count) {
      var v = views[n];
      var times = [];
      for (var i = 0; i < count; i++) {
        if (mode === 1) step(v);
        if (mode === 2) {
          panel.remove();
          panel = newPanel();
          panel.getBoundingClientRect();
        }
        v.now = Date.now();
        var t0 = performance.now();
        OmbrikGrid.draw(document, panel, v, logos);
        panel.getBoundingClientRect();  // the layout the frame would do anyway
        times.push(performance.now() - t0);
      }
      times.sort(function (a, b) { return a - b; });
      return times;
    },
  };
})(); true
)JS";

// The modules come before the script because its `newPanel` uses OmbrikTheme and OmbrikGrid at
// once. The page is opened on the first call only and shared by all row counts and modes, so the
// live mode's row order and `tick` carry over from one run to the next.
bench::PageWorld& world() {
  static bench::PageWorld* w = bench::kept_page_world({"runtime/theme.js", "runtime/colors_shared.js",
                                                       "runtime/cells_shared.js", "runtime/flags_shared.js",
                                                       "table/grid_pick.js", "table/grid_render.js"},
                                                      kSetup);
  return *w;
}

// The page's running totals: layouts, and seconds spent in style and layout.
std::map<std::string, double> metrics(e2e::CdpPage& page) {
  // Totals since the page began counting, so a single reading means little: callers take one
  // before and one after a batch and subtract.
  std::map<std::string, double> out;
  const auto m = page.call("Performance.getMetrics", nlohmann::json::object());
  // Each step has a fallback: no reply gives null, a reply without `result` gives an empty object,
  // and one without `metrics` gives null. All of them end in an empty map, not in an exception.
  const nlohmann::json list = m ? m->value("result", nlohmann::json::object()).value("metrics", nlohmann::json()) : nullptr;
  if (!list.is_array()) return out;
  for (const auto& x : list) out[x.value("name", "")] = x.value("value", 0.0);
  return out;
}

// Self time per function of a recorded profile, costliest first.
void print_profile(const nlohmann::json& profile, std::FILE* out) {
  // The samples name nodes by id, so they are indexed first. The pointers lead into `profile` and
  // hold only as long as the caller keeps it.
  std::map<int, const nlohmann::json*> nodes;
  for (const auto& n : profile["nodes"]) nodes[n["id"].get<int>()] = &n;
  std::map<std::string, double> self;
  const auto& samples = profile["samples"];
  const auto& deltas = profile["timeDeltas"];
  double total = 0;
  // A sample is charged with the time until the next one, which is the following delta, in
  // microseconds. With samples 1, 2, 1 and deltas 0, 100, 300, node 1 gets 0.1 ms and node 2 gets
  // 0.3 ms; the last sample has no successor and is not counted.
  for (size_t i = 0; i + 1 < samples.size() && i + 1 < deltas.size(); ++i) {
    const double ms = deltas[i + 1].get<double>() / 1000.0;
    const auto it = nodes.find(samples[i].get<int>());
    // A sample whose node is not listed is left out of `total` too, so the percentages refer to
    // the time that could be assigned.
    if (it == nodes.end()) continue;
    const auto& f = (*it->second)["callFrame"];
    std::string url = f.value("url", "");
    // Keeps the file name only. Without a slash `find_last_of` gives npos, and npos + 1 wraps to
    // 0, so the whole text stays.
    url = url.substr(url.find_last_of('/') + 1);
    const std::string fn = f.value("functionName", "");
    // The profile has one node per call path, so a function reached from two callers has two
    // nodes; the shared key adds them up. Line numbers in the profile count from 0, hence the + 1.
    self[(fn.empty() ? "(anonymous)" : fn) + " " + url + ":" + std::to_string(f.value("lineNumber", 0) + 1)] += ms;
    total += ms;
  }
  // The time goes first in the pair so that the sort compares times and turns to names only on a
  // tie.
  std::vector<std::pair<double, std::string>> list;
  for (const auto& [k, v] : self) list.emplace_back(v, k);
  // Sorting through reverse iterators puts the largest time at the front without a comparator of
  // its own.
  std::sort(list.rbegin(), list.rend());
  std::fprintf(out, "profile: %.0f ms sampled\n", total);
  for (size_t i = 0; i < list.size() && i < 30; ++i) {
    std::fprintf(out, "  %7.1f ms %5.1f %%  %s\n", list[i].first, 100 * list[i].first / total, list[i].second.c_str());
  }
}

// Called by `BM_GridDraw` before its timed loop, so the cost of sampling stays out of the reported
// numbers.
void record_profile(e2e::CdpPage& page, const char* file) {
  page.call("Profiler.enable", nlohmann::json::object());
  // In microseconds, so about ten samples a millisecond. It has to be set before the profiler
  // starts.
  page.call("Profiler.setSamplingInterval", {{"interval", 100}});
  page.call("Profiler.start", nlohmann::json::object());
  // 40 live draws of the 60-row table. The times it returns are ignored; only the samples taken
  // meanwhile matter.
  page.eval("bench.run(60, 1, 40)", std::chrono::minutes(2));
  const auto stop = page.call("Profiler.stop", nlohmann::json::object(), std::chrono::minutes(1));
  page.call("Profiler.disable", nlohmann::json::object());
  // A call the page refuses is answered with an error and no `result`, so both cases are checked
  // before the profile is read.
  if (!stop || !stop->contains("result")) {
    std::fprintf(stderr, "no profile from the page\n");
    return;
  }
  // Refers into `stop`, which therefore has to live until the printing is done.
  const auto& profile = (*stop)["result"]["profile"];
  // The summary below is printed from memory, so it appears even when the file can't be opened.
  if (std::FILE* f = std::fopen(file, "w")) {
    const std::string text = profile.dump();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  print_profile(profile, stderr);
}

// Each iteration asks the page for one batch of draws and gets a time for every draw. The batch's
// mean becomes the iteration's time, while the single times are pooled over all iterations for the
// median and the 95th percentile.
void BM_GridDraw(benchmark::State& state) {
  bench::PageWorld& w = world();
  if (!w.ok) {
    state.SkipWithError("no overlay window with the table engine");
    return;
  }
  auto& page = w.page->page();
  // The first two arguments of `bench.run`, rows and mode: "60, 1" is the live 60-row table.
  const std::string args = std::to_string(state.range(0)) + ", " + std::to_string(state.range(1));
  const int batch = 50;
  // The page reports no metrics until this domain is enabled; without it the layout counters below
  // would all be 0.
  page.call("Performance.enable", nlohmann::json::object());
  // Five draws that are not recorded, so first-use costs stay out of the batches. They do move the
  // live table on by five steps in mode 1.
  page.eval("bench.run(" + args + ", 5)");  // warm up
  // The function is entered again for each pair of rows and mode, so a static flag limits the
  // profile to the first of them. It is set before recording, so a failed attempt is not repeated
  // either.
  static bool profiled = false;
  // An empty variable counts as not set.
  if (const char* file = std::getenv("OMBRIK_GRID_PROFILE"); file && *file && !profiled) {
    profiled = true;
    record_profile(page, file);
  }
  std::vector<double> all;
  double layouts = 0;
  std::map<std::string, double> spent;
  for (auto _ : state) {
    // Read right outside the batch, so the difference covers what the whole page did in between,
    // not only the engine's own work.
    const auto before = metrics(page);
    const auto times = page.eval("bench.run(" + args + ", " + std::to_string(batch) + ")",
                                 std::chrono::minutes(2));
    const auto after = metrics(page);
    // `empty` is checked as well, because the percentiles below index into `all` and need at least
    // one value.
    if (!times || !times->is_array() || times->empty()) {
      state.SkipWithError("the page did not answer");
      return;
    }
    double sum = 0;
    for (const auto& t : *times) {
      all.push_back(t.get<double>());
      sum += t.get<double>();
    }
    // The growth of one total, per draw: a LayoutCount going from 100 to 150 over 50 draws gives
    // 1. A name absent from either reading gives 0, so a counter of 0 can also mean that the
    // metrics were not available.
    const auto delta = [&](const char* k) {
      const auto a = after.find(k);
      const auto b = before.find(k);
      return a != after.end() && b != before.end() ? (a->second - b->second) / batch : 0.0;
    };
    layouts += delta("LayoutCount");
    // The page gives these durations in seconds; the counters are in milliseconds.
    for (const char* k : {"RecalcStyleDuration", "LayoutDuration"}) spent[k] += delta(k) * 1000;
    // From the batch's milliseconds to seconds per draw, the unit the library expects: 50 draws
    // adding up to 400 ms give 0.008 s, shown as 8 ms.
    state.SetIterationTime(sum / 1000.0 / batch);
  }
  // Each batch arrives sorted, but the batches joined together are not. Six iterations of 50 draws
  // make 300 values: the median is read at index 150 and the 95th percentile at index 285.
  std::sort(all.begin(), all.end());
  state.counters["median_ms"] = all[all.size() / 2];
  state.counters["p95_ms"] = all[std::min(all.size() - 1, all.size() * 95 / 100)];
  // `layouts` holds one per-draw mean for each iteration, so dividing by the iterations gives the
  // mean of those means. The two durations below are treated the same way.
  state.counters["layouts_per_draw"] = layouts / state.iterations();
  state.counters["style_ms"] = spent["RecalcStyleDuration"] / state.iterations();
  state.counters["layout_ms"] = spent["LayoutDuration"] / state.iterations();
}

// {rows, mode}: mode 0 the same view again, 1 live, 2 into a new panel.
BENCHMARK(BM_GridDraw)
    ->ArgNames({"rows", "mode"})
    ->ArgsProduct({{60, 9}, {0, 1, 2}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// The folder status the settings page asks for every 3 s.
void BM_LogosInfo300(benchmark::State& state) {
  // With no fixed iteration count the library may enter this function several times while it looks
  // for one. The static folder and flag make the 300 files only once.
  static testutil::TempDir dir;
  static bool made = false;
  if (!made) {
    // The eight bytes are the PNG signature and the rest is filler: 40,008 bytes a file, about 12
    // MB for the folder. No image data follows, so these files suit a status query and not a
    // drawing.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40000, 'x');
    for (int i = 0; i < 300; ++i) testutil::write_file(dir / "logos" / ("make_" + std::to_string(i) + ".png"), png);
    made = true;
  }
  // Finds no variable at all, so the environment of the machine can't change what is measured.
  const platform::EnvLookup env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  // Keeps the compiler from dropping a call whose result nobody uses.
  for (auto _ : state) benchmark::DoNotOptimize(logo_pack_info(dir.path(), env));
}
// Runs in this process and not in the page, so the library's own clock is the right one and no
// manual time is set.
BENCHMARK(BM_LogosInfo300)->Unit(benchmark::kMillisecond);

}  // namespace
