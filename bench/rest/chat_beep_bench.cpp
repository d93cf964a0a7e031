// `play_beep`'s own cost on an output that takes the sound and does nothing with it: a sound made for the first time (the longest
// of the classic ones), the same sound again from the cache, and the cache once every
// sound has been played at every volume.
#include <benchmark/benchmark.h>

#include "applog.h"
#include "chat/beep.h"
#include "test_util.h"

namespace {

class NoSound final : public platform::SoundOutput {
 public:
  bool play_wav_async(std::string_view wav) override {
    benchmark::DoNotOptimize(wav.data());
    return true;
  }
};

beep::Player fake_player() {
  return beep::Player([] { return std::make_unique<NoSound>(); }, beep::built_in_sound);
}

void BM_BeepFirst(benchmark::State& state) {
  testutil::TempDir dir;
  const applog::Log log = applog::open_log(dir / "logs", "shell", 2000000, 5);
  for (auto _ : state) {
    state.PauseTiming();
    beep::Player player = fake_player();
    state.ResumeTiming();
    benchmark::DoNotOptimize(player.play({"gift_big", 100, std::nullopt}, log));
  }
}
BENCHMARK(BM_BeepFirst)->Unit(benchmark::kMillisecond);

void BM_BeepCached(benchmark::State& state) {
  testutil::TempDir dir;
  const applog::Log log = applog::open_log(dir / "logs", "shell", 2000000, 5);
  beep::Player player = fake_player();
  for (auto _ : state) benchmark::DoNotOptimize(player.play({"gift_big", 100, std::nullopt}, log));
}
BENCHMARK(BM_BeepCached)->Unit(benchmark::kMicrosecond);

void BM_BeepCacheAtTheMost(benchmark::State& state) {
  testutil::TempDir dir;
  const applog::Log log = applog::open_log(dir / "logs", "shell", 2000000, 5);
  size_t sounds = 0, bytes = 0;
  for (auto _ : state) {
    beep::Player player = fake_player();
    sounds = 0;
    for (int volume = 5; volume <= 100; volume += 5) {
      for (const char* kind : {"chat", "follow", "gift", "sub", "gift_big"}) {
        player.play({kind, static_cast<double>(volume), std::nullopt}, log);
        ++sounds;
      }
      for (const char* sound : {"soft_chime", "glass_ping", "bubble_pop", "two_tone", "bell", "coin", "fanfare"}) {
        player.play({"chat", static_cast<double>(volume), sound}, log);
        ++sounds;
      }
    }
    bytes = player.cached_bytes();
  }
  state.counters["sounds"] = static_cast<double>(sounds);
  state.counters["cache_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_BeepCacheAtTheMost)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
