// Ask the Engineer in real windows. Its view built and drawn per frame of a 60-car race,
// as the badge and as the bar answering a question (target: median under 2 ms a frame);
// and the Ask key pressed through XTest in a real shell to the stand-in core's `listen`
// (target: median under 100 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "overlay_run.h"
#include "shell_run.h"
#include "table_frames.h"
#include "test_util.h"
#include "x_session.h"

// Last: the key names only.
#include <X11/keysym.h>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

const char* const kSetup = R"JS(
window.bench = (function () {
  // 60 cars of one class going round, the driver P4 with a car 0.6 s ahead; the tank
  // and the gaps move a little every frame, as a live race's do.
  var cars = [];
  for (var i = 0; i < 60; i++) {
    cars.push({ idx: i, name: 'Driver Number ' + i, position: i + 1, class_position: i + 1, class_id: 1, lap: 12,
      completed_laps: 11, lap_dist_pct: (60 - i) / 60, gap_ahead_s: 0.6, gap_behind_s: 0.9, on_pit_road: false });
  }
  var t = 0, fuel = 41.5;
  function frame() {
    t += 1 / 60;
    fuel -= 0.0004;
    return { type: 'frame', t: t, player_idx: 3, player_mode: 'in_car',
      session: { session_type: 'Race', session_id: 1, session_num: 0, laps_total: 30, flags: 0, change: 0 },
      fuel: { level_l: Math.round(fuel * 1000) / 1000, est_per_lap_l: 2.6, tank_l: 60, my_lap_s: 92.4 },
      cars: cars.map(function (c, k) {
        var o = Object.assign({}, c);
        o.lap_dist_pct = (c.lap_dist_pct + t / 92.4) % 1;
        o.gap_ahead_s = k ? Math.round((0.6 + Math.sin(t + k) * 0.05) * 1000) / 1000 : null;
        return o;
      }) };
  }
  var section = AskEngineerFeatures.normalize({});
  var states = {
    badge: { phase: 'idle' },
    bar: { phase: 'answer', question: 'How much fuel?', answer: 'You have 41.5 liters, 69 percent.', source: 'local',
      lang: 'en', note: '', held: false, confirm: false, waitLimit: false, auto: false }
  };
  function run(which, count) {
    var host = pageBench.panel();
    var st = states[which];
    var r = pageBench.split(count, function () {
      var f = frame();
      var t0 = performance.now();
      var b = AskEngineerSession.build(section, {}, { frame: f, state: st, cloud: {}, live: null, lang: 'en', on: true,
        askKey: 'Ctrl+Shift+E', speaking: which === 'bar' });
      var t1 = performance.now();
      AskEngineerRender.setVars(host, AskEngineerRender.cssVars(b.colors, b.view));
      AskEngineerRender.draw(document, host, b.view);
      host.getBoundingClientRect();
      var t2 = performance.now();
      return [t2 - t0, t1 - t0, t2 - t1];
    });
    host.remove();
    r.cars = 60;
    return r;
  }
  return { ready: function () { return true; }, run: run };
})(); true
)JS";

const std::vector<std::string> kModules = {
    "runtime/theme.js", "runtime/registry_shared.js", "runtime/colors_shared.js", "runtime/cells_shared.js",
    "runtime/glass_shared.js", "ask_engineer/ask_engineer_grammar.js", "ask_engineer/ask_engineer_logic.js",
    "ask_engineer/ask_engineer_gate.js", "ask_engineer/ask_engineer_answers.js", "ask_engineer/ask_engineer_context.js",
    "ask_engineer/ask_engineer_run.js", "ask_engineer/ask_engineer_features.js", "ask_engineer/ask_engineer_demo.js",
    "ask_engineer/ask_engineer_render.js", "ask_engineer/ask_engineer_session.js"};

bench::PageWorld& world() {
  static bench::PageWorld* w = bench::kept_page_world(kModules, kSetup);
  return *w;
}

void BM_EngineerBadgeFrame(benchmark::State& state) { bench::table_frames(state, world(), "bench.run('badge', 600)", 600); }
BENCHMARK(BM_EngineerBadgeFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

void BM_EngineerBarFrame(benchmark::State& state) { bench::table_frames(state, world(), "bench.run('bar', 600)", 600); }
BENCHMARK(BM_EngineerBarFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

// When the core logged each `listen` (ms since the epoch).
std::vector<int64_t> listens(const fs::path& app) {
  std::vector<int64_t> out;
  std::istringstream lines(testutil::read_file(app / "logs/core.log"));
  for (std::string line; std::getline(lines, line);) {
    const json l = json::parse(line, nullptr, false);
    if (l.is_object() && l.value("ev", "") == "engineer_op" && l.value("op", "") == "listen") {
      out.push_back(l.value("ts", int64_t{0}));
    }
  }
  return out;
}

// Whether the Engineer's window reported something other than listening (its note, or
// hidden while the driver is out of the car) since `since_ms`.
bool done_listening(const fs::path& app, int64_t since_ms) {
  for (const json& l : e2e::overlay_log(app, "ask_engineer")) {
    const std::string notice = l.value("notice", "");
    if (!notice.empty() && notice != "ask_engineer: listening" && l.value("ts", int64_t{0}) >= since_ms) return true;
  }
  return false;
}

int64_t epoch_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The shell with only the Engineer's window, its Ask key bound and no heard file: each
// listen ends at once with nothing heard, and the window shows its note until the next
// press.
void BM_AskKeyToListen(benchmark::State& state) {
  std::string error;
  auto x = e2e::XSession::start({}, error);
  if (!x) {
    state.SkipWithError("no display");
    return;
  }
  e2e::XProbe probe(x->display());
  testutil::TempDir dir;
  const json shell = {{"relative_enabled", false},  {"standings_enabled", false}, {"fuel_enabled", false},
                      {"heartrate_enabled", false}, {"flag_enabled", false},      {"trackmap_enabled", false},
                      {"test_overlay_enabled", false}, {"panel_at_start", false},
                      {"action_keys", {{"ask_engineer", "Ctrl+Shift+E"}}}};
  const json settings = {{"shell", shell},
                         {"theme", {{"language", "en"}, {"setup_v1_done", true}}},
                         {"ask_engineer", {{"features", {{"auto_calls", false}}}}},
                         {"core", {{"port", e2e::free_tcp_port()}}}};
  testutil::write_file(dir.path() / "settings/settings.json", settings.dump());
  testutil::write_file(dir.path() / "engineer/flag.json", R"({"on":true})");
  e2e::ShellRun run(*x, dir.path(), {});
  const std::vector<unsigned long> key = {XK_Control_L, XK_Shift_L, XK_e};
  // Pressed until a first listen: the key works once the shell has taken it and the
  // window's page has read the switch.
  if (!run.started() || !e2e::wait_for([&] {
        probe.key_chord(key);
        return e2e::wait_for([&] { return !listens(dir.path()).empty(); }, std::chrono::seconds(2));
      })) {
    state.SkipWithError("no listen from the Ask key");
    return;
  }
  std::vector<double> all;
  for (auto _ : state) {
    const auto before = listens(dir.path());
    // The page reads the ended listen at its next state poll (300 ms).
    if (!e2e::wait_for([&] { return done_listening(dir.path(), before.back() + 400); })) {
      state.SkipWithError("the listen did not end");
      return;
    }
    const int64_t t0 = epoch_ms();
    probe.key_chord(key);
    if (!e2e::wait_for([&] { return listens(dir.path()).size() > before.size(); }, std::chrono::seconds(30))) {
      state.SkipWithError("no listen from the Ask key");
      return;
    }
    const double ms = static_cast<double>(listens(dir.path()).back() - t0);
    all.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
  }
  std::sort(all.begin(), all.end());
  state.counters["median_ms"] = bench::at_fraction(all, 0.5);
  state.counters["p95_ms"] = bench::at_fraction(all, 0.95);
}
BENCHMARK(BM_AskKeyToListen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
