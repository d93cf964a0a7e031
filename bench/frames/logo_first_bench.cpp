// Start to the first car logo: the shell and a Relative window start together on a
// fresh folder with the stand-in core and the demo logo pack; the time until the
// Relative draws its first logo from the pack. Target: under 10 s.
#include <benchmark/benchmark.h>

#include <chrono>

#include "overlay_run.h"
#include "page_test.h"
#include "shell_run.h"
#include "test_util.h"
#include "x_session.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

void BM_StartToFirstLogo(benchmark::State& state) {
  std::string error;
  auto x = e2e::XSession::start({.compositor = true}, error);
  if (!x) {
    state.SkipWithError("no display");
    return;
  }
  const std::string pack = "file://" + (e2e::source_dir() / "core-sim/demo/logo-pack/manifest.json").string();
  for (auto _ : state) {
    testutil::TempDir dir;
    const json settings = {{"shell",
                            {{"relative_enabled", false},
                             {"standings_enabled", false},
                             {"fuel_enabled", false},
                             {"flag_enabled", false},
                             {"trackmap_enabled", false}}},
                           {"core", {{"port", e2e::free_tcp_port()}}}};
    testutil::write_file(dir / "settings/settings.json", settings.dump());
    const auto t0 = Clock::now();
    e2e::OverlayRun relative(*x, dir.path(), "relative");
    e2e::ShellRun shell(*x, dir.path(), {}, {{"OMBRIK_LOGO_PACK_URL", pack}});
    auto page = e2e::CdpPage::connect(relative.devtools_port(), "ombrik://localhost/relative.html",
                                      std::chrono::seconds(60));
    if (!page || !page->wait_eval("Array.prototype.some.call(document.querySelectorAll('#panel img.rv-logo'), "
                                  "function (i) { return i.src.indexOf('data:image/svg+xml') === 0; })",
                                  true, std::chrono::seconds(120))) {
      state.SkipWithError("no logo was drawn");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}
BENCHMARK(BM_StartToFirstLogo)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace
