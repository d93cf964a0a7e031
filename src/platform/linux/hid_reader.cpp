/*
 * Turns a hidraw descriptor into a series of callbacks: one poll watches the device and the stop
 * descriptor, and its outcome decides whether to read, wait again or end.
 */
#include "platform/linux/hid_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

constexpr size_t kReportMax = 4096;

}  // namespace

size_t read_hid_reports(int fd, int stop_fd, const std::function<void(std::vector<uint8_t>)>& report,
                        const std::function<void()>& gone) {
  std::vector<uint8_t> buf(kReportMax);
  size_t wakes = 0;
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      gone();
      return wakes;
    }
    ++wakes;
    // Checked before the device, so a stop wins over a waiting report and ends the loop without
    // calling gone.
    if (fds[1].revents != 0) return wakes;
    if (fds[0].revents & POLLIN) {
      const ssize_t n = read(fd, buf.data(), buf.size());
      if (n > 0) {
        report(std::vector<uint8_t>(buf.begin(), buf.begin() + n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    }
    // Unplugged: the node reports an error or a hang-up, and reads end.
    gone();
    return wakes;
  }
}

}  // namespace platform
