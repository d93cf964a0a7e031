// The heart-rate pieces the settings page and the core wait on: the reader role's start
// to its first line and its peak memory (a machine without an adapter answers at once,
// so this is the process's own cost), and a `token-status` round trip through the
// shell's tool call to the stand-in core.
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "applog.h"
#include "heartrate/heartrate_commands.h"
#include "test_util.h"

namespace {

// The peak comes from GNU time, which forks the reader from its own small process: a
// child started from this one would count this process's memory at its exec (the kernel
// carries the larger peak over), and that is the web engine's, not the reader's.
void BM_ReaderStartToFirstLine(benchmark::State& state) {
  testutil::TempDir dir;
  const std::string peak_file = (dir / "peak.txt").string();
  const std::string cmd = "/usr/bin/time -f %M -o '" + peak_file + "' '" OMBRIK_EXE
                          "' --ble-heartrate --device AA:BB:CC:DD:EE:FF 2>/dev/null";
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
    // The figure is the last line; a line about the reader's exit code comes before it.
    std::string peak_text = testutil::read_file(peak_file);
    while (!peak_text.empty() && peak_text.back() == '\n') peak_text.pop_back();
    const long kb = std::atol(peak_text.c_str() + (peak_text.rfind('\n') + 1));
    if (kb <= 0) {
      state.SkipWithError("no peak from /usr/bin/time (Debian package time)");
      return;
    }
    peak_kb = std::max(peak_kb, kb);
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
