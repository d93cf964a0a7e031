#include "common/thread_set.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "shell/quit.h"
#include "supervisor_fixture.h"

using json = nlohmann::json;
using testutil::SupervisorFixture;

namespace {

// A body that runs until its stop is requested, counting the ones that saw it.
std::function<void(std::stop_token)> until_stopped(std::atomic<int>& stopped) {
  return [&stopped](std::stop_token stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait(lock, stop, [] { return false; });
    stopped.fetch_add(1);
  };
}

}  // namespace

TEST(ThreadSet, StopsAndJoinsEveryThreadAndRefusesNewOnesAfterwards) {
  ThreadSet set;
  std::atomic<int> stopped{0};
  ASSERT_TRUE(set.start("first", until_stopped(stopped)));
  ASSERT_TRUE(set.start("second", until_stopped(stopped)));
  EXPECT_EQ(set.running(), (std::vector<std::string>{"first", "second"}));

  set.stop_and_join();
  EXPECT_EQ(stopped.load(), 2);  // joined: both bodies returned
  EXPECT_TRUE(set.running().empty());

  const Status late = set.start("late", until_stopped(stopped));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "the thread set is stopped: late");
}

TEST(ThreadSet, AThreadOfTheSetThatStopsItKeepsItselfForALaterJoin) {
  ThreadSet set;
  std::atomic<int> stopped{0};
  ASSERT_TRUE(set.start("worker", until_stopped(stopped)));
  std::atomic<bool> done{false};
  std::vector<std::string> seen_after;
  ASSERT_TRUE(set.start("stopper", [&](std::stop_token) {
    set.stop_and_join();
    seen_after = set.running();
    done = true;
  }));
  ASSERT_TRUE(testutil::wait_until([&] { return done.load(); }));
  EXPECT_EQ(stopped.load(), 1);
  EXPECT_EQ(seen_after, std::vector<std::string>{"stopper"});
  set.stop_and_join();
  EXPECT_TRUE(set.running().empty());
}

TEST(Shutdown, JoinsEveryThreadOfTheShellWithinItsWatchdog) {
  SupervisorFixture f;
  std::atomic<int> stopped{0};
  for (const char* name : {"ombrik-tick", "owned_scan", "ombrik-auto"}) {
    ASSERT_TRUE(f.sh->threads.start(name, until_stopped(stopped)));
  }
  std::mutex m;
  std::vector<int> exits, process_ends;
  ShutdownHooks hooks;
  hooks.request_exit = [&](int code) {
    std::lock_guard l(m);
    exits.push_back(code);
  };
  hooks.read_beta = [] { return json::object(); };
  hooks.end_process = [&](int code) {
    std::lock_guard l(m);
    process_ends.push_back(code);
  };

  // Started the way the tray's Quit and the window's close request start it: on a
  // thread of the set, which the shutdown cannot join while it runs on it.
  begin_shutdown(f.sh, "tray_quit", [&hooks](Shared& sh) { shutdown_all(sh, "tray_quit", hooks); });
  ASSERT_TRUE(testutil::wait_until([&] {
    std::lock_guard l(m);
    return !exits.empty();
  }));
  EXPECT_EQ(stopped.load(), 3);
  EXPECT_EQ(f.sh->threads.running(), std::vector<std::string>{"ombrik-trayquit"});
  f.sh->threads.stop_and_join();  // what the end of the event loop does
  EXPECT_TRUE(f.sh->threads.running().empty());
  {
    std::lock_guard l(m);
    EXPECT_TRUE(process_ends.empty());  // the watchdog never had to end the process
  }
  EXPECT_TRUE(f.events("force_exit").empty());
  stop_shutdown_watchdog(f.sh->shutdown);
  EXPECT_EQ(f.events("shutdown_end").at(0)["why"], "tray_quit");
  EXPECT_FALSE(f.sh->threads.start("after", until_stopped(stopped)));
}

TEST(ThreadSet, AThreadWhoseBodyReturnedIsDroppedAtTheNextStart) {
  ThreadSet set;
  std::atomic<int> stopped{0};
  std::atomic<bool> quick_done{false};
  ASSERT_TRUE(set.start("quick", [&](std::stop_token) { quick_done = true; }));
  ASSERT_TRUE(set.start("long", until_stopped(stopped)));
  ASSERT_TRUE(testutil::wait_until([&] {
    if (!quick_done) return false;
    // Each start drops the bodies that have returned by then.
    (void)set.start("probe", [](std::stop_token) {});
    const auto names = set.running();
    return std::find(names.begin(), names.end(), "quick") == names.end();
  }));
  const auto names = set.running();
  EXPECT_NE(std::find(names.begin(), names.end(), "long"), names.end());
  set.stop_and_join();
  EXPECT_EQ(stopped.load(), 1);
}
