// The overlay panel's model as its page asks for it, four times a second: 24 overlays
// running, each with a 1 MB log whose last lines carry a notice. The logs' tails are
// read at most once a second, so three calls in four answer from the cache.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "panel/overlay_toggle.h"
#include "panel/panel_model.h"
#include "settings/shell_settings.h"
#include "shell/shared.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

struct PanelWorld {
  testutil::TempDir dir;
  std::shared_ptr<Shared> sh;

  PanelWorld() {
    sh = std::make_shared<Shared>(RunOptions{}, std::nullopt, dir.path(), applog::open_shell_log(dir.path()),
                                  settings_default(), "ok");
    const std::string filler =
        R"({"ts":1700000000000,"level":"info","ev":"draw","rows":12,"cars":40,"ms":3})" + std::string("\n");
    for (const OverlaySwitchRow& row : panel_overlay_table()) {
      std::string log;
      log.reserve(1 << 20);
      while (log.size() < (1 << 20) - 200) log += filler;
      log += R"({"ts":1700000000001,"level":"info","ev":"relative_view","rows":0,"cars":0,"notice":"hidden: no session"})";
      log += "\n" + filler;
      testutil::write_file(dir.path() / "logs" / ("overlay-" + std::string(row.name) + ".log"), log);
      ChildRecord r = new_child_record(std::string(row.name), true, settings_default());
      r.state = ChildState::running;
      std::lock_guard lock(sh->children_lock);
      sh->children.push_back(std::move(r));
    }
  }
};

void BM_PanelStateFourTimesASecond(benchmark::State& state) {
  PanelWorld world;
  auto now = std::chrono::steady_clock::now();
  size_t bytes = 0;
  for (auto _ : state) {
    const nlohmann::json model = panel_state_json(*world.sh, now);
    bytes += model.dump().size();
    now += std::chrono::milliseconds(250);
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_PanelStateFourTimesASecond)->Unit(benchmark::kMicrosecond);

// Every call past the cache's age: the cost of reading the 24 tails.
void BM_PanelStateReadingEveryTail(benchmark::State& state) {
  PanelWorld world;
  auto now = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(panel_state_json(*world.sh, now));
    now += std::chrono::milliseconds(1000);
  }
}
BENCHMARK(BM_PanelStateReadingEveryTail)->Unit(benchmark::kMicrosecond);

}  // namespace
