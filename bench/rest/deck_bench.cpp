// The Stream Deck command folder on its own thread, with fake shell operations. Prints
// - the loop's CPU share while the folder stays empty (target: under 0.1 % of a core),
//   over OMBRIK_DECK_IDLE_SECS seconds (30 by default);
// - the time from a command file landing (written aside and renamed in, as the core
//   does) to its action starting, over 200 presses at uneven gaps (target: median
//   under 80 ms).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "applog.h"
#include "common/thread_set.h"
#include "streamdeck/deck_command.h"
#include "test_util.h"
#include "process_stats.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main() {
  testutil::TempDir app;
  testutil::TempDir logs;
  const applog::Log log = applog::open_log(logs.path(), "shell", 50000000, 1);
  std::mutex lock;
  std::condition_variable cv;
  std::vector<Clock::time_point> ran;

  DeckOps ops;
  ops.actions.app_dir = app.path();
  ops.actions.log = &log;
  ops.hide_all = [&](SwitchMode) {
    std::lock_guard l(lock);
    ran.push_back(Clock::now());
    cv.notify_all();
  };
  ThreadSet threads;
  if (!threads.start("ombrik-deck", [ops](std::stop_token stop) { deck_command_loop(stop, ops, {}); })) return 2;
  const auto dir = deck_command_dir(app.path());
  while (!std::filesystem::exists(dir)) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  const char* secs_env = std::getenv("OMBRIK_DECK_IDLE_SECS");
  const int secs = secs_env ? std::max(1, std::atoi(secs_env)) : 30;
  const uint64_t cpu0 = bench::thread_cpu_ns("ombrik-deck");
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(secs));
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double idle_pct = 100.0 * static_cast<double>(bench::thread_cpu_ns("ombrik-deck") - cpu0) / 1e9 / wall;
  std::printf("deck loop, empty folder: %.4f %% of a core over %.0f s\n", idle_pct, wall);

  std::vector<double> ms;
  for (int i = 0; i < 200; ++i) {
    // Uneven gaps, so a press can land at any point of the loop's own rhythm.
    std::this_thread::sleep_for(std::chrono::milliseconds(23 + (i * 37) % 71));
    const auto tmp = dir / ("press-" + std::to_string(i) + ".json.tmp");
    { std::ofstream(tmp) << R"({"act":"hide_all","do":"hide"})"; }
    const auto landed = Clock::now();
    std::filesystem::rename(tmp, dir / ("press-" + std::to_string(i) + ".json"));
    std::unique_lock l(lock);
    if (!cv.wait_for(l, std::chrono::seconds(5), [&] { return ran.size() == static_cast<size_t>(i + 1); })) {
      std::fprintf(stderr, "press %d never ran\n", i);
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(ran.back() - landed).count());
  }
  std::printf("command file to action start: median %.1f ms, 95th %.1f ms, max %.1f ms over %zu presses\n",
              bench::percentile(ms, 0.5), bench::percentile(ms, 0.95), bench::percentile(ms, 1.0), ms.size());
  threads.stop_and_join();
  return 0;
}
