// Home's `updater_status` through the page bridge of a real shell to the stand-in core's
// updater and back, timed in the page (target: median under 150 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "overlay_run.h"
#include "shell_run.h"
#include "page_world.h"
#include "test_util.h"
#include "x_session.h"

using nlohmann::json;

namespace {

// One round trip in milliseconds, or a negative number when the answer is not the
// updater's state.
const char* const kRoundTrip = R"JS(
(function () {
  var t0 = performance.now();
  return window.OmbrikBridge.invoke('updater_status', {}).then(function (raw) {
    var ms = performance.now() - t0;
    var a = JSON.parse(raw);
    return a && typeof a.state === 'string' && a.state !== 'unknown' ? ms : -1;
  });
})()
)JS";

void BM_UpdaterStatusRoundTrip(benchmark::State& state) {
  std::string error;
  auto x = e2e::XSession::start({}, error);
  if (!x) {
    state.SkipWithError("no display");
    return;
  }
  testutil::TempDir dir;
  const json shell = {{"relative_enabled", false},  {"standings_enabled", false}, {"fuel_enabled", false},
                      {"flag_enabled", false},      {"trackmap_enabled", false},  {"test_overlay_enabled", false},
                      {"panel_at_start", false}};
  const json settings = {{"shell", shell},
                         {"theme", {{"language", "en"}, {"setup_v1_done", true}}},
                         {"core", {{"port", e2e::free_tcp_port()}}}};
  testutil::write_file(dir.path() / "settings/settings.json", settings.dump());
  // A feed offering the next version, as a user's first run sees it.
  testutil::write_file(dir.path() / "updater/feed.json",
                       R"({"beta":{"version":"0.0.168","required":false,"notes_en":"n","notes_es":"n"}})");
  e2e::ShellRun run(*x, dir.path(), {});
  auto home = run.started() ? e2e::CdpPage::connect(run.devtools_port(), "ombrik://localhost/index.html") : nullptr;
  // The first answer comes once the core is up.
  if (!home || !e2e::wait_for([&] {
        const auto ms = home->eval(kRoundTrip);
        return ms && ms->is_number() && ms->get<double>() >= 0;
      })) {
    state.SkipWithError("no updater answer through the bridge");
    return;
  }
  std::vector<double> all;
  for (auto _ : state) {
    const auto ms = home->eval(kRoundTrip);
    if (!ms || !ms->is_number() || ms->get<double>() < 0) {
      state.SkipWithError("no updater answer through the bridge");
      return;
    }
    all.push_back(ms->get<double>());
    state.SetIterationTime(all.back() / 1000.0);
  }
  std::sort(all.begin(), all.end());
  state.counters["median_ms"] = bench::at_fraction(all, 0.5);
  state.counters["p95_ms"] = bench::at_fraction(all, 0.95);
}
BENCHMARK(BM_UpdaterStatusRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
