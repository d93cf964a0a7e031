#include "platform/linux/x_errors.h"

#include <mutex>
#include <utility>
#include <vector>

namespace platform::x11 {

namespace {

// The connections with an open trap and the first error each has seen. Xlib calls the
// handler from whichever thread reads a connection's reply, so this is process-wide
// and locked: Xlib's handler has no place for data of its own.
std::mutex& traps_lock() {
  static std::mutex m;
  return m;
}
std::vector<std::pair<Display*, int>>& traps() {
  static std::vector<std::pair<Display*, int>> t;
  return t;
}

int on_x_error(Display* d, XErrorEvent* e) {
  std::lock_guard lock(traps_lock());
  for (auto& [display, code] : traps()) {
    if (display == d && code == 0) code = e->error_code;
  }
  return 0;
}

}  // namespace

void install_error_handler() {
  static const bool set = (XSetErrorHandler(on_x_error), true);
  (void)set;
}

Display* open_display() {
  install_error_handler();
  return XOpenDisplay(nullptr);
}

XErrorTrap::XErrorTrap(Display* d) : d_(d) {
  // The toolkit may have put a handler of its own in since; a trap needs this one.
  XSetErrorHandler(on_x_error);
  std::lock_guard lock(traps_lock());
  traps().emplace_back(d, 0);
}

XErrorTrap::~XErrorTrap() {
  std::lock_guard lock(traps_lock());
  for (auto it = traps().begin(); it != traps().end(); ++it) {
    if (it->first == d_) {
      traps().erase(it);
      break;
    }
  }
}

int XErrorTrap::sync_error() {
  XSync(d_, False);
  std::lock_guard lock(traps_lock());
  for (const auto& [display, code] : traps()) {
    if (display == d_) return code;
  }
  return 0;
}

}  // namespace platform::x11
