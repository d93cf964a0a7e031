/*
 * Checks file locks and folder watching against the real file system in temporary folders. The
 * lock tests open one path twice, so two holders compete within a single process, and a holder is
 * released by assigning an empty LockFile over it. The watch tests make a change first and wait
 * afterwards, which works because changes are kept from the moment the watch is made. Long time
 * limits appear only where something must end the wait earlier; a limit of zero asks whether
 * anything is pending.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stop_token>
#include <utility>
#include <vector>
#include <thread>

#include "test_util.h"

namespace {

TEST(LockFile, TryLockIsRefusedWhileAnotherHolderHasIt) {
  testutil::TempDir dir;
  const auto path = dir / "a.lock";
  auto first = platform::LockFile::open(path);
  auto second = platform::LockFile::open(path);
  ASSERT_TRUE(first.ok() && second.ok());

  ASSERT_TRUE(first->lock().ok());
  const auto refused = second->try_lock();
  // A refusal is a successful call that answers false, so ok() alone does not mean the lock was
  // taken.
  ASSERT_TRUE(refused.ok());
  EXPECT_FALSE(*refused);
  EXPECT_FALSE(second->held());

  first = platform::LockFile();  // dropping the holder releases the lock
  const auto taken = second->try_lock();
  ASSERT_TRUE(taken.ok());
  EXPECT_TRUE(*taken);
  EXPECT_TRUE(second->held());
}

TEST(LockFile, BlockingLockWaitsForTheHolder) {
  testutil::TempDir dir;
  const auto path = dir / "a.lock";
  auto holder = platform::LockFile::open(path);
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(holder->try_lock().ok());
  ASSERT_TRUE(holder->held());

  std::atomic<bool> waiting{false};
  std::atomic<bool> released{false};
  std::atomic<bool> released_before_taken{false};
  std::thread other([&] {
    auto mine = platform::LockFile::open(path);
    if (!mine) return;
    // Says only that the thread is about to lock, not that it is blocked already. The test holds
    // either way, because released is set before the lock is dropped.
    waiting = true;
    if (mine->lock().ok()) released_before_taken = released.load();
  });
  ASSERT_TRUE(testutil::wait_until([&] { return waiting.load(); }));
  // Must come before the release: the other order would let the thread take the lock and still
  // read false.
  released = true;
  holder = platform::LockFile();
  other.join();
  EXPECT_TRUE(released_before_taken);
}

TEST(LockFile, OpenFailsWithTheSystemsText) {
  testutil::TempDir dir;
  // The parent folder does not exist, and open does not create it.
  const auto opened = platform::LockFile::open(dir / "missing" / "a.lock");
  ASSERT_FALSE(opened.ok());
  EXPECT_FALSE(opened.error().empty());
}

using Wake = platform::FolderWatch::Wake;

TEST(FolderWatch, WakesForEachWayAFileArrivesOrLeaves) {
  testutil::TempDir dir;
  testutil::write_file(dir / "outside" / "ready.json", "{}");
  platform::FolderWatch watch(dir.path());
  ASSERT_TRUE(watch.ok());
  std::stop_source never;
  EXPECT_EQ(watch.wait(never.get_token(), std::chrono::milliseconds(0)), Wake::timed_out);

  // The order matters: the last change deletes the file that the first one wrote.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"written", [&] { testutil::write_file(dir / "a.json", "{}"); }},
      {"renamed in", [&] { std::filesystem::rename(dir / "outside" / "ready.json", dir / "b.json"); }},
      {"deleted", [&] { std::filesystem::remove(dir / "a.json"); }},
  };
  for (const auto& [what, change] : changes) {
    change();
    EXPECT_EQ(watch.wait(never.get_token(), std::chrono::seconds(20)), Wake::changed) << what;
    // Everything that came in was taken with the wake.
    EXPECT_EQ(watch.wait(never.get_token(), std::chrono::milliseconds(0)), Wake::timed_out) << what;
  }
}

TEST(FolderWatch, AStopWakesAWaitAtOnce) {
  testutil::TempDir dir;
  platform::FolderWatch watch(dir.path());
  ASSERT_TRUE(watch.ok());
  std::stop_source stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.request_stop();
  });
  // Far longer than a test may run: only the stop can end it.
  EXPECT_EQ(watch.wait(stop.get_token(), std::chrono::seconds(60)), Wake::stopped);
  stopper.join();
}

TEST(FolderWatch, AFolderRemovedIsLostAndAMissingOneIsNotWatched) {
  testutil::TempDir dir;
  std::filesystem::create_directories(dir / "cmd");
  platform::FolderWatch watch(dir / "cmd");
  ASSERT_TRUE(watch.ok());
  std::filesystem::remove(dir / "cmd");
  std::stop_source never;
  EXPECT_EQ(watch.wait(never.get_token(), std::chrono::seconds(20)), Wake::lost);
  // Losing the folder also turns ok() false, the same answer a watch on a missing folder gives
  // from the start.
  EXPECT_FALSE(watch.ok());
  EXPECT_FALSE(platform::FolderWatch(dir / "cmd").ok());
}

}  // namespace
