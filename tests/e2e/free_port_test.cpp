// Ports handed to cores and browsers under test: never one the kernel may hand out on its
// own, and never one another test process holds.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include <gtest/gtest.h>

#include "overlay_run.h"

namespace {

int ephemeral_low() {
  int low = 32768;
  if (std::FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    if (std::fscanf(f, "%d", &low) != 1) low = 32768;
    std::fclose(f);
  }
  return low;
}

TEST(FreeTcpPort, OutsideTheKernelsRangeAndHeldAgainstOtherTestProcesses) {
  std::set<int> mine;
  for (int i = 0; i < 5; ++i) {
    const int port = e2e::free_tcp_port();
    ASSERT_GT(port, 0);
    EXPECT_LT(port, ephemeral_low());
    mine.insert(port);
  }
  EXPECT_EQ(mine.size(), 5u);

  // Another process asking at the same time gets other ports.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    for (int i = 0; i < 5; ++i) {
      const int port = e2e::free_tcp_port();
      if (write(fds[1], &port, sizeof port) != sizeof port) _exit(2);
    }
    _exit(0);
  }
  close(fds[1]);
  int port = 0;
  int got = 0;
  while (read(fds[0], &port, sizeof port) == sizeof port) {
    ++got;
    EXPECT_GT(port, 0);
    EXPECT_EQ(mine.count(port), 0u) << port;
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(got, 5);
}

}  // namespace
