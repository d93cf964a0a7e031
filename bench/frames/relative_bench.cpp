// The Relative in a real overlay window: one frame's build (the session's compute from
// a 60-car field in three classes) and draw through the table engine, as the page does
// at 10 Hz, with the cars moving on between frames (median and 95th percentile). Also
// with the page's text in Spanish. Target: a frame under 8 ms.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "table_frames.h"

namespace {


// The page side: a race of 60 cars whose lap distances move on 0.1 s per frame.
const char* const kSetup = R"JS(
window.bench = (function () {
  var CLASSES = [[10, 'GTP', '#FFDA59', 90, 12], [20, 'GT3', '#33CEFF', 100, 30], [30, 'GT4', '#FF5888', 110, 18]];
  var cars = [];
  var idx = 1;
  CLASSES.forEach(function (k) {
    for (var i = 0; i < k[4]; i++, idx++) {
      cars.push({
        idx: idx, name: 'Driver Number ' + idx, number: String(idx + 100), class_id: k[0], class_name: k[1],
        class_color: k[2], class_position: i + 1, position: idx, car_make: ['porsche', 'bmw', 'audi'][idx % 3],
        lap_dist_pct: ((idx * 37) % 60) / 60, est_lap_s: k[3], completed_laps: 10, lap: 11, pit_status: 'track',
        irating: 1500 + idx * 37, license: 'B', safety_rating: 3.2, last_lap_s: k[3] + 0.5, best_lap_s: k[3] + 0.1,
        country: 'de'
      });
    }
  });
  var t = 600;
  function frame() {
    t += 0.1;
    cars.forEach(function (c, i) {
      c.lap_dist_pct = (c.lap_dist_pct + 0.1 / c.est_lap_s * (1 + (i % 5) * 0.002)) % 1;
      c.est_time_s = c.lap_dist_pct * c.est_lap_s;
    });
    return {
      type: 'frame', t: t, player_idx: 25, player_mode: 'in_car', cars: JSON.parse(JSON.stringify(cars)),
      session: { session_type: 'Race', state: 'racing', session_id: 1, session_num: 0, change: 0, laps_total: 30,
        sof: 2150, flags: 4 }
    };
  }
  var panel = document.createElement('div');
  document.body.appendChild(panel);
  var mem = { gapMem: {}, flasher: RelativeLogic.offFlasher(), statusHold: OmbrikCell.statusHold(Date.now),
    seen: OmbrikCell.columnTracker() };
  var ready = tableFrames.styles(['runtime/theme.css', 'table/grid_panel.css', 'table/table_page.css']);
  function build(f) { return RelativeSession.build({}, {}, Object.assign({ frame: f, now: Date.now() }, mem)); }
  return {
    ready: ready,
    run: function (count, everyVar) { return tableFrames.run(count, frame, build, panel, everyVar); }
  };
})(); true
)JS";

bench::PageWorld& world() {
  static bench::PageWorld* w = bench::kept_page_world(
      bench::table_modules({"relative/relative_features.js", "relative/relative_logic.js"}, {"relative/relative_session.js"}),
      std::string(bench::kTableFrames) + kSetup);
  return *w;
}

// state.range(0): 0 = English, 1 = the page's text in Spanish, 2 = English with every
// colour variable worked out and written each frame (the cost the pages no longer pay).
// Spanish runs last: the page stays in it.
void BM_RelativeFrame(benchmark::State& state) {
  bench::PageWorld& w = world();
  if (w.ok && state.range(0) == 1) {
    const auto lang =
        w.page->page().eval("(OmbrikI18n.start({ window: window, document: document }), OmbrikI18n.setLang('es'))");
    if (lang != std::optional<nlohmann::json>("es")) {
      state.SkipWithError("the page's language could not be set");
      return;
    }
  }
  const int batch = 50;
  bench::table_frames(state, w, "bench.run(" + std::to_string(batch) + (state.range(0) == 2 ? ", true)" : ", false)"), batch);
}
BENCHMARK(BM_RelativeFrame)->Arg(0)->Arg(2)->Arg(1)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
