// What the Ask the Engineer card waits on at each of its switch reads: a `flag` round
// trip through the shell's tool call to the stand-in core's engineer tool.
#include <filesystem>

#include <benchmark/benchmark.h>

#include "applog.h"
#include "shell/engineer_call.h"
#include "test_util.h"

namespace {

void BM_FlagRoundTrip(benchmark::State& state) {
  testutil::TempDir dir;
  const applog::Log log = applog::open_log(dir / "logs", "shell", 2000000, 5);
  const ToolPlace place{std::filesystem::path(OMBRIK_EXE), ""};
  testutil::write_file(dir / "app/engineer/flag.json", R"({"on":true,"wanted":true})");
  for (auto _ : state) {
    const auto answer = engineer_tool_call("flag", "{}", dir / "app", place, 20, log);
    if (answer.value("on", false) != true) {
      state.SkipWithError("no answer from the core's tool");
      return;
    }
  }
}
BENCHMARK(BM_FlagRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
