// Work handed to the event loop from another thread, when the loop is too busy to take
// it in time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <thread>

#include "webview/gui_thread.h"

namespace {

// The loop does not run while the caller waits, so the caller gives up, whatever the
// machine's speed; the queued call then comes round and must not run the work, whose
// references into the caller's frame are gone by then.
TEST(GuiThread, WorkWhoseCallerGaveUpNeverRunsLater) {
  int argc = 1;
  char name[] = "unit_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  std::atomic<int> runs{0};
  std::atomic<bool> answered{true};
  std::thread caller([&] { answered = webview::run_on_gui([&] { ++runs; }, std::chrono::milliseconds(20)); });
  caller.join();
  EXPECT_FALSE(answered.load());
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(runs.load(), 0);

  // Taken in time, it runs and the caller hears so.
  std::atomic<bool> taken{false};
  std::thread second([&] { answered = webview::run_on_gui([&] { ++runs; }); taken = true; });
  while (!taken.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  second.join();
  EXPECT_TRUE(answered.load());
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
