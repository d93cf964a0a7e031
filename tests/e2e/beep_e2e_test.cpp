// `play_beep`'s sounds through the system output, heard on a private PulseAudio null
// sink; without a sound server the output refuses them and says it has no output.

#include <gtest/gtest.h>

#include "chat/beep.h"
#include "pulse_sink.h"
#include "scoped_env.h"

TEST(BeepSound, ABeepIsHeardOnTheDefaultSink) {
  e2e::PulseNullSink sink;
  ASSERT_TRUE(sink.ready());
  const testutil::TempDir dir;
  const applog::Log log = applog::open_log(dir / "logs", "shell", 2000000, 5);
  beep::Player player(platform::create_system_sound_output, beep::built_in_sound);
  EXPECT_EQ(sink.peak(), 0);
  EXPECT_TRUE(player.output_present());
  ASSERT_TRUE(player.play({"gift", 100, std::nullopt}, log));
  // Full volume peaks at 0.45 of full scale; the sink mixes it close to that.
  EXPECT_TRUE(testutil::wait_until([&] { return sink.peak() > 10000; }, std::chrono::seconds(60))) << sink.peak();
}

TEST(BeepSound, WithoutASoundServerTheSoundIsRefused) {
  const testutil::TempDir dir;
  const e2e::ScopedEnv env({{"PULSE_SERVER", "unix:" + (dir / "none").string()}, {"HOME", dir.path().string()}});
  const applog::Log log = applog::open_log(dir / "logs", "shell", 2000000, 5);
  beep::Player player(platform::create_system_sound_output, beep::built_in_sound);
  EXPECT_FALSE(player.output_present());
  EXPECT_FALSE(player.play({"chat", 100, std::nullopt}, log));
  EXPECT_NE(testutil::read_file(dir / "logs" / "shell.log").find(R"("played_by_windows":false)"), std::string::npos);
}
