#include "platform/files.h"

#include <gtest/gtest.h>

#include <atomic>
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
    waiting = true;
    if (mine->lock().ok()) released_before_taken = released.load();
  });
  ASSERT_TRUE(testutil::wait_until([&] { return waiting.load(); }));
  released = true;
  holder = platform::LockFile();
  other.join();
  EXPECT_TRUE(released_before_taken);
}

TEST(LockFile, OpenFailsWithTheSystemsText) {
  testutil::TempDir dir;
  const auto opened = platform::LockFile::open(dir / "missing" / "a.lock");
  ASSERT_FALSE(opened.ok());
  EXPECT_FALSE(opened.error().empty());
}

}  // namespace
