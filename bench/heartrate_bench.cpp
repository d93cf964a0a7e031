// The heart-rate pieces the settings page and the core wait on: the reader role's start
// to its first line and its peak memory (a machine without an adapter answers at once,
// so this is the process's own cost), and a `token-status` round trip through the
// shell's tool call to the stand-in core.
#include <sys/resource.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "applog.h"
#include "heartrate/heartrate_commands.h"
#include "test_util.h"

namespace {

void BM_ReaderStartToFirstLine(benchmark::State& state) {
  const std::string cmd = "'" OMBRIK_EXE "' --ble-heartrate --device AA:BB:CC:DD:EE:FF 2>/dev/null";
  long peak_kb = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
      state.SkipWithError("could not start the reader");
      return;
    }
    std::array<char, 256> line{};
    const bool got = std::fgets(line.data(), line.size(), p) != nullptr;
    const auto first = std::chrono::steady_clock::now() - t0;
    while (std::fgets(line.data(), line.size(), p)) {
    }
    ::pclose(p);
    if (!got) {
      state.SkipWithError("no line");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(first).count());
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    peak_kb = std::max(peak_kb, usage.ru_maxrss);
  }
  state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024.0;
}
BENCHMARK(BM_ReaderStartToFirstLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TokenStatusRoundTrip(benchmark::State& state) {
  testutil::TempDir dir;
  const applog::Log log = applog::open_log(dir / "logs", "shell", 2000000, 5);
  HeartrateCallPlace place{dir / "app", std::filesystem::path(OMBRIK_EXE), ToolPlace{std::filesystem::path(OMBRIK_EXE), ""}};
  for (auto _ : state) {
    const auto answer = heartrate_call("token-status", "{}", place, 20, log);
    if (!answer.contains("set")) {
      state.SkipWithError("no answer from the core's tool");
      return;
    }
  }
}
BENCHMARK(BM_TokenStatusRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
