#include "platform/events.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace platform {

Bell::Bell() { fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

Bell::~Bell() {
  if (fd_ >= 0) ::close(fd_);
}

void Bell::ring() {
  if (fd_ < 0) return;
  const uint64_t one = 1;
  (void)!::write(fd_, &one, sizeof one);
}

void Bell::drain() {
  if (fd_ < 0) return;
  uint64_t count = 0;
  (void)!::read(fd_, &count, sizeof count);
}

EventWait::EventWait() {
  notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  stop_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

EventWait::~EventWait() {
  if (notify_ >= 0) ::close(notify_);
  if (stop_ >= 0) ::close(stop_);
}

bool EventWait::watch_folder(const std::filesystem::path& dir) {
  if (std::any_of(watched_.begin(), watched_.end(), [&](const auto& w) { return w.second == dir; })) return true;
  if (notify_ < 0) return false;
  constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  const int wd = ::inotify_add_watch(notify_, dir.c_str(), kMask);
  if (wd < 0) return false;
  watched_.emplace_back(wd, dir);
  return true;
}

EventWait::Wake EventWait::wait(std::stop_token stop, std::span<const int> fds, std::chrono::milliseconds timeout) {
  std::stop_callback on_stop(stop, [this] {
    const uint64_t one = 1;
    if (stop_ >= 0) (void)!::write(stop_, &one, sizeof one);
  });
  if (stop.stop_requested()) return Wake::stopped;

  std::vector<pollfd> polled;
  polled.reserve(fds.size() + 2);
  polled.push_back({stop_, POLLIN, 0});
  polled.push_back({notify_, POLLIN, 0});
  for (const int fd : fds) polled.push_back({fd, POLLIN, 0});
  const int ready = ::poll(polled.data(), polled.size(), static_cast<int>(std::clamp<int64_t>(timeout.count(), 0, 60000)));
  if (stop.stop_requested()) return Wake::stopped;
  if (ready < 0) return errno == EINTR ? Wake::timed_out : Wake::event;
  if (ready == 0) return Wake::timed_out;

  if (polled[1].revents & POLLIN) {
    // Only that something happened matters; a folder that went away is watched no more.
    alignas(inotify_event) char buf[4096];
    for (;;) {
      const ssize_t n = ::read(notify_, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
        if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
          if (!(event->mask & IN_IGNORED)) ::inotify_rm_watch(notify_, event->wd);
          std::erase_if(watched_, [&](const auto& w) { return w.first == event->wd; });
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }
  return Wake::event;
}

}  // namespace platform
