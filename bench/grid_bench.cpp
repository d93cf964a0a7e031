// The table engine in a real overlay window: the time of one OmbrikGrid.draw for a
// 60-row table of 12 columns with logos and pills and for a 9-row Relative (median
// and 95th percentile), and the layouts the engine forces per draw (its measuring
// must stay one pass). Also `logos_info` over a folder of 300 logos.
// Target: a 60-row draw under 16 ms.
#include <benchmark/benchmark.h>


#include <cstdio>
#include <memory>

#include "logos/logos.h"
#include "page_test.h"
#include "test_util.h"
#include "x_session.h"

namespace {

// Times table draws in one shared overlay page, and a scan of a logo folder that needs no page at
// all. The page and its display are opened once, on first use, and a failure on the way leaves a
// world that is not ok, which makes the draw benchmark skip. Draws run in batches within the page,
// which returns their times, while the layout counter is read over the devtools connection before
// and after each batch. The page is opened on the display and with the folder's path, so both are
// declared ahead of it and would be destroyed after it.
struct World {
  testutil::TempDir dir;
  std::unique_ptr<e2e::XSession> x;
  std::unique_ptr<e2e::PageSession> page;
  // Turns true only when the modules, the setup script and the style sheet have all loaded; the
  // benchmark tests this alone before it uses the page.
  bool ok = false;
};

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
  var link = document.createElement('link');
  link.rel = 'stylesheet';
  link.href = 'grid_panel.css';
  var loaded = false;
  link.onload = function () { loaded = true; };
  document.head.appendChild(link);
  var panel = document.createElement('div');
  panel.style.position = 'absolute';
  panel.style.left = '0';
  panel.style.top = '0';
  document.body.appendChild(panel);
  OmbrikGrid.setVars(panel, OmbrikGrid.cssVars(OmbrikTheme.resolve({}, 'shared', null, OmbrikTokens.TOKENS), { bgOpacity: 86 }));
  var views = { 60: view(60, STANDINGS), 9: view(9, RELATIVE) };
  return {
    ready: function () { return loaded; },
    // Per-draw milliseconds, sorted.
    run: function (n, count) {
      var v = views[n];
      var times = [];
      for (var i = 0; i < count; i++) {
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

// The lambda runs once, and its result is kept even when a step fails, so a broken display is
// reported once and not tried again for the second row count. The object is never deleted, so no
// window is torn down during static destruction.
World& world() {
  static World* w = [] {
    auto* w = new World();
    std::string error;
    w->x = e2e::XSession::start({}, error);
    if (!w->x) {
      std::fprintf(stderr, "no display: %s\n", error.c_str());
      return w;
    }
    w->page = e2e::PageSession::open(*w->x, w->dir.path(), error);
    if (!w->page) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return w;
    }
    const auto failed = w->page->load(
        {"theme.js", "colors_shared.js", "cells_shared.js", "flags_shared.js", "grid_pick.js", "grid_render.js"});
    for (const auto& [m, e] : failed) std::fprintf(stderr, "%s: %s\n", m.c_str(), e.c_str());
    // The modules come first because the script calls OmbrikGrid and OmbrikTheme as it is
    // evaluated. It ends in a plain true, so there is a simple value to send back.
    if (!failed.empty() || !w->page->page().eval(kSetup)) return w;
    // Waits for the style sheet, since rows laid out without it would give times for a different
    // table.
    w->ok = w->page->page().wait_eval("bench.ready()", true, std::chrono::seconds(20));
    return w;
  }();
  return *w;
}

// Reads the browser's running total of layouts, so only the difference between two readings means
// anything. It gives -1 when the reply has no list of metrics or no such entry.
double layout_count(e2e::CdpPage& page) {
  const auto m = page.call("Performance.getMetrics", nlohmann::json::object());
  const nlohmann::json metrics = m ? m->value("result", nlohmann::json::object()).value("metrics", nlohmann::json()) : nullptr;
  if (!metrics.is_array()) return -1;
  for (const auto& x : metrics) {
    if (x.value("name", "") == "LayoutCount") return x.value("value", -1.0);
  }
  return -1;
}

void BM_GridDraw(benchmark::State& state) {
  World& w = world();
  if (!w.ok) {
    state.SkipWithError("no overlay window with the table engine");
    return;
  }
  auto& page = w.page->page();
  // Has to be 60 or 9, the only row counts the page has a view for.
  const int rows = static_cast<int>(state.range(0));
  const int batch = 50;
  // The metrics are collected only once this domain is enabled, so it must come before the first
  // reading.
  page.call("Performance.enable", nlohmann::json::object());
  // Five draws whose times are dropped, so the first build of the table doesn't land in the
  // percentiles.
  page.eval("bench.run(" + std::to_string(rows) + ", 5)");  // warm up
  std::vector<double> all;
  double layouts = 0;
  for (auto _ : state) {
    const double before = layout_count(page);
    const auto times = page.eval("bench.run(" + std::to_string(rows) + ", " + std::to_string(batch) + ")",
                                 std::chrono::minutes(2));
    const double after = layout_count(page);
    if (!times || !times->is_array() || times->empty()) {
      state.SkipWithError("the page did not answer");
      return;
    }
    double sum = 0;
    for (const auto& t : *times) {
      all.push_back(t.get<double>());
      sum += t.get<double>();
    }
    // Per draw: a counter going from 120 to 170 over a batch of 50 adds 1. The sum is divided by
    // the number of batches at the end.
    layouts += (after - before) / batch;
    // The page gives milliseconds and the library wants seconds for one draw: a batch of 50 that
    // took 400 ms in all is reported as 0.008 s.
    state.SetIterationTime(sum / 1000.0 / batch);
  }
  // Each batch arrives sorted, but the batches joined together are not, and the percentiles below
  // are picked by position.
  std::sort(all.begin(), all.end());
  state.counters["median_ms"] = all[all.size() / 2];
  // Six batches of 50 give 300 times, so this is the one at index 285, and the median above is at
  // 150. The list can't be empty here, as an empty batch has already ended the benchmark.
  state.counters["p95_ms"] = all[std::min(all.size() - 1, all.size() * 95 / 100)];
  state.counters["layouts_per_draw"] = layouts / state.iterations();
}

BENCHMARK(BM_GridDraw)->Arg(60)->Arg(9)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// The folder status the settings page asks for every 3 s.
void BM_LogosInfo300(benchmark::State& state) {
  // Both are static because the library may call this function several times while it looks for an
  // iteration count, and the 300 files should be written only once.
  static testutil::TempDir dir;
  static bool made = false;
  if (!made) {
    // Eight signature bytes and 40000 of filler: enough to look like a PNG at the start, but not
    // an image that could be decoded. All 300 take about 12 MB.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40000, 'x');
    for (int i = 0; i < 300; ++i) testutil::write_file(dir / "logos" / ("make_" + std::to_string(i) + ".png"), png);
    made = true;
  }
  // Answers every lookup with nothing, so the environment of the machine can't change what is
  // scanned.
  const platform::EnvLookup env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  for (auto _ : state) benchmark::DoNotOptimize(logo_pack_info(dir.path(), env));
}
BENCHMARK(BM_LogosInfo300)->Unit(benchmark::kMillisecond);

}  // namespace
