/*
 * Lets one thread sleep until a file is finished in a watched folder, another descriptor becomes
 * ready, a stop is requested or time runs out. All of these are descriptors given to a single
 * poll(): inotify for the folders, an eventfd for the stop, and the caller's own, such as a
 * bell's. Inotify events are filtered into a list of finished files, which stays until
 * take_finished() empties it. The caller's descriptors are only looked at, never read, so the
 * caller must drain a bell or the next wait returns at once.
 */
#include "platform/events.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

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

// One read takes the whole count and resets it to zero: after three rings it gets 3 and the
// descriptor is quiet again. Non-blocking, so draining a bell that has not rung returns at once.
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
  // Asking again for a watched folder is harmless. A folder that went away has left the list, so a
  // new call really adds it again.
  if (std::any_of(watched_.begin(), watched_.end(), [&](const auto& w) { return w.second == dir; })) return true;
  if (notify_ < 0) return false;
  // A creation is looked at only for a hard link, which comes finished.
  constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  const int wd = ::inotify_add_watch(notify_, dir.c_str(), kMask);
  if (wd < 0) return false;
  watched_.emplace_back(wd, dir);
  return true;
}

EventWait::Finished EventWait::take_finished() { return std::exchange(finished_, Finished{}); }

bool EventWait::read_events() {
  bool woke = false;
  alignas(inotify_event) char buf[4096];
  for (;;) {
    const ssize_t n = ::read(notify_, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
      // A record is the header plus `len` bytes of name, padding included, so records differ in
      // size. `at` moves on before the `continue`s below, which would otherwise loop on the same
      // record.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        // The kernel's queue was full and events were dropped, so the list of files is incomplete;
        // `lost` tells the caller.
        finished_.lost = true;
        woke = true;
        continue;
      }
      if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        // A folder that went away is watched no more; the caller looks again.
        if (!(event->mask & IN_IGNORED)) ::inotify_rm_watch(notify_, event->wd);
        std::erase_if(watched_, [&](const auto& w) { return w.first == event->wd; });
        woke = true;
        continue;
      }
      const std::string name = event->len > 0 ? std::string(event->name) : std::string();
      const auto folder = std::find_if(watched_.begin(), watched_.end(), [&](const auto& w) { return w.first == event->wd; });
      if (name.empty() || name.front() == '.' || folder == watched_.end()) continue;
      bool done = (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0;
      if (!done && (event->mask & IN_CREATE) && !(event->mask & IN_ISDIR)) {
        // A new name for a file that has another one is a link to a finished file; a
        // file being written still has its writer's close to come.
        struct stat st {};
        const std::filesystem::path file = folder->second / name;
        // A hard link to a finished file raises no close event of its own, but its link count is
        // at least 2. A newly created file has a count of 1 and waits for IN_CLOSE_WRITE.
        done = ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
      }
      if (!done) continue;
      finished_.files.emplace_back(folder->second, name);
      woke = true;
    }
  }
  return woke;
}

EventWait::Wake EventWait::wait(std::stop_token stop, std::span<const int> fds, std::chrono::milliseconds timeout) {
  std::stop_callback on_stop(stop, [this] {
    const uint64_t one = 1;
    if (stop_ >= 0) (void)!::write(stop_, &one, sizeof one);
  });
  // Asked after the callback is registered, so a stop is caught either here or through the eventfd
  // that wakes poll().
  if (stop.stop_requested()) return Wake::stopped;

  std::vector<pollfd> polled;
  polled.reserve(fds.size() + 2);
  polled.push_back({stop_, POLLIN, 0});
  polled.push_back({notify_, POLLIN, 0});
  for (const int fd : fds) polled.push_back({fd, POLLIN, 0});
  const auto until = std::chrono::steady_clock::now() + std::clamp(timeout, std::chrono::milliseconds(0),
                                                                   std::chrono::milliseconds(60000));
  for (;;) {
    // Rounded up, so that a remaining 0.4 ms sleeps 1 ms and does not end the wait too early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    const int ready = ::poll(polled.data(), polled.size(), static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (stop.stop_requested()) return Wake::stopped;
    if (ready < 0) return errno == EINTR ? Wake::timed_out : Wake::event;
    if (ready == 0) return Wake::timed_out;
    bool woke = std::any_of(polled.begin() + 2, polled.end(), [](const pollfd& p) { return p.revents != 0; });
    if (polled[1].revents & POLLIN) woke = read_events() || woke;
    if (polled[1].revents & ~POLLIN) woke = true;
    // Only hidden names and creations came: nothing a waiter would take.
    if (woke) return Wake::event;
  }
}

}  // namespace platform
