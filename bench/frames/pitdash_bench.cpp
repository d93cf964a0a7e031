// The Pit Dash's state requests: its overlay window reading the scripted race of its
// e2e test, shown and then hidden by hide all, each for ten seconds; the requests a
// second the page made in each (target while hidden: at most one a second). Its CPU
// against the engine's floor comes from bench/floor/floor_ratio.py with the kind `pitdash`
// (FLOOR_RATIO_MODES=own: as the overlay runs).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core_run.h"
#include "overlay_run.h"
#include "page_test.h"
#include "test_util.h"
#include "x_session.h"

namespace {

using nlohmann::json;

constexpr const char* kAsked = "PitDashView.page.poll.asked()";

double asked(e2e::CdpPage& page) {
  const auto v = page.eval(kAsked);
  return v && v->is_number() ? v->get<double>() : -1;
}

void BM_PitDashStateRequestsShownAndHidden(benchmark::State& state) {
  testutil::TempDir dir;
  std::string error;
  auto x = e2e::XSession::start({}, error);
  if (!x) {
    state.SkipWithError(error.c_str());
    return;
  }
  const uint16_t port = e2e::free_tcp_port();
  testutil::write_file(dir.path() / "settings/settings.json", json{{"core", {{"port", port}}}}.dump());
  e2e::CoreRun core(dir.path(), port, std::filesystem::path(OMBRIK_SOURCE_DIR) / "tests/e2e/scenarios/pitdash_visit.jsonl");
  if (!core.wait_listening()) {
    state.SkipWithError("the core did not start");
    return;
  }
  e2e::OverlayRun run(*x, dir.path(), "pitdash", {"--x", "100", "--y", "100"});
  if (!run.wait_log("overlay_ready", {{"name", "pitdash"}})) {
    state.SkipWithError("the overlay did not start");
    return;
  }
  auto page = e2e::CdpPage::connect(run.devtools_port(), "ombrik://localhost/pitdash.html");
  if (!page || !page->wait_eval("(" + std::string(kAsked) + ") > 0", true, std::chrono::seconds(60))) {
    state.SkipWithError("no state request");
    return;
  }
  constexpr auto kSpan = std::chrono::seconds(10);
  double shown = 0, hidden = 0;
  for (auto _ : state) {
    const double a0 = asked(*page);
    std::this_thread::sleep_for(kSpan);
    const double a1 = asked(*page);
    run.send("hide on");
    run.wait_log("overlay_hidden", {{"why", "hide all overlays"}});
    const double h0 = asked(*page);
    std::this_thread::sleep_for(kSpan);
    const double h1 = asked(*page);
    run.send("hide off");
    run.wait_log("window_restored", {{"why", "unhide"}});
    shown = (a1 - a0) / 10.0;
    hidden = (h1 - h0) / 10.0;
  }
  state.counters["shown_per_s"] = shown;
  state.counters["hidden_per_s"] = hidden;
}
BENCHMARK(BM_PitDashStateRequestsShownAndHidden)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
