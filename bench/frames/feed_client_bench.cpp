// The feed client's cost per message in a real overlay window. The stand-in core
// replays frames of 20, 60 and 240 cars from a script; the page's own client reads
// them over its socket, and the same texts are then handed to a client's message
// handler in a loop: shown (parse and hand-over to the page) and paused (the text
// only kept, which must cost the same whatever the frame's size).
#include <benchmark/benchmark.h>


#include <cstdio>
#include <memory>

#include "core_run.h"
#include "page_test.h"
#include "sim/race.h"
#include "test_util.h"
#include "x_session.h"

namespace {

constexpr int kFieldSizes[] = {20, 60, 240};

// A frame of the simulation with its field grown or cut to `cars` cars.
nlohmann::json frame_with_cars(int cars) {
  core_sim::Race race(core_sim::RaceConfig{});
  for (int i = 0; i < 60 * 90; ++i) race.step();  // a minute and a half in: gaps, laps, times
  nlohmann::json frame = race.frame();
  const nlohmann::json field = frame["cars"];
  nlohmann::json grown = nlohmann::json::array();
  for (int i = 0; i < cars; ++i) {
    nlohmann::json car = field[static_cast<size_t>(i) % field.size()];
    car["idx"] = i;
    car["position"] = i + 1;
    car["number"] = std::to_string(i + 1);
    grown.push_back(std::move(car));
  }
  frame["cars"] = std::move(grown);
  return frame;
}

struct World {
  testutil::TempDir dir;
  std::unique_ptr<e2e::XSession> x;
  std::unique_ptr<e2e::CoreRun> core;
  std::unique_ptr<e2e::PageSession> page;
  bool ok = false;
};

World& world() {
  static World* w = [] {
    auto* w = new World();
    std::string script;
    for (int round = 0; round < 3; ++round) {
      for (const int n : kFieldSizes) {
        nlohmann::json line = frame_with_cars(n);
        line["type"] = "frame";
        line["delay_ms"] = 50;
        script += line.dump() + "\n";
      }
    }
    testutil::write_file(w->dir / "frames.jsonl", script);
    std::string error;
    w->x = e2e::XSession::start({}, error);
    if (!w->x) {
      std::fprintf(stderr, "no display: %s\n", error.c_str());
      return w;
    }
    w->core = std::make_unique<e2e::CoreRun>(w->dir.path(), 0, w->dir / "frames.jsonl");
    if (!w->core->wait_listening()) return w;
    w->page = e2e::PageSession::open(*w->x, w->dir.path(), error);
    if (!w->page || !w->page->load({"runtime/feed_shared.js"}).empty()) return w;
    auto& page = w->page->page();
    // The page's own client reads the script; each text is kept by its field size.
    const std::string setup =
        "window.bench = { texts: {}, last: null };"
        "(function () {"
        "  var made = [];"
        "  var live = OmbrikFeed.create(function () {}, function (url) { var s = new WebSocket(url); made.push(s); return s; });"
        "  live.setPort(" + std::to_string(w->core->port()) + ");"
        "  live.start();"
        "  var handler = made[0].onmessage;"
        "  made[0].onmessage = function (ev) { bench.texts[JSON.parse(ev.data).cars.length] = ev.data; handler(ev); };"
        "  var sock = null;"
        "  function Sock() { sock = this; }"
        "  Sock.prototype.close = function () {};"
        "  bench.feed = OmbrikFeed.create(function (f) { bench.last = f; }, Sock);"
        "  bench.feed.start();"
        "  bench.run = function (cars, paused, count) {"
        "    var ev = { data: bench.texts[cars] };"
        "    OmbrikPause.set(paused);"
        "    var t0 = performance.now();"
        "    for (var i = 0; i < count; i++) sock.onmessage(ev);"
        "    var ms = performance.now() - t0;"
        "    OmbrikPause.set(false);"
        "    return ms;"
        "  };"
        "})(); true";
    if (!page.eval(setup)) return w;
    w->ok = page.wait_eval("Object.keys(bench.texts).length", static_cast<int>(std::size(kFieldSizes)),
                           std::chrono::seconds(30));
    return w;
  }();
  return *w;
}

void feed_message(benchmark::State& state, bool paused) {
  World& w = world();
  if (!w.ok) {
    state.SkipWithError("no overlay window with the scripted frames");
    return;
  }
  const int cars = static_cast<int>(state.range(0));
  const int batch = paused ? 20000 : 200;
  auto& page = w.page->page();
  const auto size = page.eval("bench.texts[" + std::to_string(cars) + "].length");
  const std::string run =
      "bench.run(" + std::to_string(cars) + ", " + (paused ? "true" : "false") + ", " + std::to_string(batch) + ")";
  for (auto _ : state) {
    const auto ms = page.eval(run, std::chrono::minutes(1));
    if (!ms || !ms->is_number()) {
      state.SkipWithError("the page did not answer");
      return;
    }
    state.SetIterationTime(ms->get<double>() / 1000.0 / batch);
  }
  state.counters["frame_bytes"] = size && size->is_number() ? size->get<double>() : 0;
}

void BM_FeedShown(benchmark::State& state) { feed_message(state, false); }
void BM_FeedPaused(benchmark::State& state) { feed_message(state, true); }

BENCHMARK(BM_FeedShown)->Arg(20)->Arg(60)->Arg(240)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_FeedPaused)->Arg(20)->Arg(60)->Arg(240)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
