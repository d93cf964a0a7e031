#include "platform/events.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "test_util.h"

namespace {

using Wake = platform::EventWait::Wake;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Each way something can call for the waiter, and the things that must not: a file only
// created (its writer has not finished), a write in a folder that is not watched, and a
// file renamed to a hidden name (a reader's own private name). The finished files are
// told by name.
TEST(EventWait, WakesForACompletedFileABellOrAnEndedProcessOnly) {
  testutil::TempDir dir;
  std::filesystem::create_directories(dir / "run");
  testutil::write_file(dir / "elsewhere" / "ready.json", "{}");
  platform::EventWait events;
  ASSERT_TRUE(events.watch_folder(dir / "run"));
  ASSERT_TRUE(events.watch_folder(dir / "run"));  // asked again: still one watch
  platform::Bell bell;
  ASSERT_GE(bell.fd(), 0);
  std::stop_source never;
  std::vector<int> fds = {bell.fd()};
  ASSERT_EQ(events.wait(never.get_token(), fds, milliseconds(0)), Wake::timed_out);

  int open_fd = -1;
  std::optional<platform::ChildProcess> child;
  struct Case {
    const char* what;
    std::function<void()> happen;
    Wake wake;
    const char* finished = "";  // the file told finished, if any
  };
  const std::vector<Case> cases = {
      {"a file only created", [&] { open_fd = ::open((dir / "run" / "half.json").c_str(), O_CREAT | O_WRONLY, 0600); },
       Wake::timed_out},
      {"its writer closes it", [&] { ::close(std::exchange(open_fd, -1)); }, Wake::event, "half.json"},
      {"a file written elsewhere", [&] { testutil::write_file(dir / "elsewhere" / "b.json", "{}"); }, Wake::timed_out},
      {"a file renamed in", [&] { std::filesystem::rename(dir / "elsewhere" / "ready.json", dir / "run" / "r.json"); },
       Wake::event, "r.json"},
      {"a file hard-linked in", [&] { std::filesystem::create_hard_link(dir / "elsewhere" / "b.json", dir / "run" / "l.json"); },
       Wake::event, "l.json"},
      {"a file renamed to a hidden name", [&] { std::filesystem::rename(dir / "run" / "r.json", dir / "run" / ".taking-r"); },
       Wake::timed_out},
      {"a file removed", [&] { std::filesystem::remove(dir / "run" / ".taking-r"); }, Wake::timed_out},
      {"a bell", [&] { bell.ring(); bell.ring(); }, Wake::event},
      {"the bell drained", [&] { bell.drain(); }, Wake::timed_out},
      {"a child running",
       [&] {
         platform::SpawnSpec spec;
         spec.program = "/bin/sh";
         spec.args = {"-c", "read line"};
         spec.input = platform::SpawnSpec::Input::pipe;
         auto started = platform::spawn_process(spec);
         ASSERT_TRUE(started.ok()) << started.error();
         child = std::move(*started);
         ASSERT_GE(child->exit_fd(), 0);
         fds.push_back(child->exit_fd());
       },
       Wake::timed_out},
      {"the child ends", [&] { child->close_stdin(); }, Wake::event},
  };
  for (const Case& c : cases) {
    c.happen();
    // An event is waited for as long as a busy machine may need; none is looked for at once.
    const auto limit = c.wake == Wake::event ? seconds(20) : milliseconds(0);
    EXPECT_EQ(events.wait(never.get_token(), fds, limit), c.wake) << c.what;
    const platform::EventWait::Finished finished = events.take_finished();
    EXPECT_FALSE(finished.lost) << c.what;
    if (*c.finished) {
      using Told = std::vector<std::pair<std::filesystem::path, std::string>>;
      EXPECT_EQ(finished.files, (Told{{dir / "run", c.finished}})) << c.what;
    } else {
      EXPECT_TRUE(finished.files.empty()) << c.what;
    }
    if (c.what == std::string("the child ends")) {
      ASSERT_TRUE(child->wait().ok());
      EXPECT_EQ(child->exit_fd(), -1);  // reaped: nothing more to wait on
    } else if (c.wake == Wake::event && c.what != std::string("a bell")) {
      // What woke the waiter was taken with the wake.
      EXPECT_EQ(events.wait(never.get_token(), fds, milliseconds(0)), Wake::timed_out) << c.what;
    }
  }
}

TEST(EventWait, AStopEndsAWaitAtOnceAndARemovedFolderIsWatchedNoMore) {
  testutil::TempDir dir;
  std::filesystem::create_directories(dir / "run");
  platform::EventWait events;
  ASSERT_TRUE(events.watch_folder(dir / "run"));
  std::stop_source never;
  std::filesystem::remove(dir / "run");
  EXPECT_EQ(events.wait(never.get_token(), {}, seconds(20)), Wake::event);
  EXPECT_FALSE(events.watch_folder(dir / "run"));  // missing: the caller looks on a timer
  std::filesystem::create_directories(dir / "run");
  EXPECT_TRUE(events.watch_folder(dir / "run"));  // made again: watched again

  std::stop_source stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(milliseconds(50));
    stop.request_stop();
  });
  // Far longer than a test may run: only the stop can end it.
  EXPECT_EQ(events.wait(stop.get_token(), {}, seconds(60)), Wake::stopped);
  stopper.join();
}

}  // namespace
