// The read loop of an opened controller, on a socket pair that keeps each report whole
// as a hidraw node does.
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/linux/hid_reader.h"
#include "test_util.h"

namespace {

using Report = std::vector<uint8_t>;

TEST(HidReader, ReportsUntilStoppedOrUnpluggedWakingOnlyForThem) {
  struct Case {
    const char* name;
    bool unplug;  // else stopped
  };
  for (const Case& c : {Case{"stopped", false}, Case{"unplugged", true}}) {
    SCOPED_TRACE(c.name);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    const int stop = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::mutex lock;
    std::vector<Report> got;
    std::atomic<int> gone{0};
    size_t wakes = 0;
    std::thread reader([&] {
      wakes = platform::read_hid_reports(
          pair[0], stop, [&](Report r) { std::lock_guard l(lock); got.push_back(std::move(r)); }, [&] { ++gone; });
    });
    const auto received = [&](size_t n) {
      return testutil::wait_until([&] { std::lock_guard l(lock); return got.size() == n; });
    };
    size_t sent = 0;
    for (const Report& r : {Report{1, 0x80, 3}, Report{2}}) {
      ASSERT_EQ(write(pair[1], r.data(), r.size()), static_cast<ssize_t>(r.size()));
      ASSERT_TRUE(received(++sent));
    }
    if (c.unplug) {
      close(pair[1]);
    } else {
      const uint64_t one = 1;
      ASSERT_EQ(write(stop, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    }
    reader.join();
    EXPECT_EQ(got, (std::vector<Report>{{1, 0x80, 3}, {2}}));
    EXPECT_EQ(gone.load(), c.unplug ? 1 : 0);
    EXPECT_EQ(wakes, 3u) << "one wake per report and one for the end, none by the clock";
    close(pair[0]);
    if (!c.unplug) close(pair[1]);
    close(stop);
  }
}

}  // namespace
