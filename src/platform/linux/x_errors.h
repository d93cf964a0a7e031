#pragma once
// Xlib's error handler is one per process. This one keeps each connection's errors
// apart: a caller that needs to know whether its requests failed opens an XErrorTrap
// on its connection and reads the first error after a sync; errors of every other
// request are expected ones (a window of another program went away while it was
// looked at) and are dropped instead of ending the process, Xlib's default.

#include <X11/Xlib.h>

namespace platform::x11 {

// Installs the handler (once) and opens a connection of the caller's own.
Display* open_display();
// Installs the handler, for code that uses a connection it did not open itself.
void install_error_handler();

// Collects the errors of `d` from its creation on; `sync_error` sends what is queued,
// waits for the server to have handled it and answers the first error code (0: none).
// Traps on one connection must not overlap; traps on different connections may.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* d);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;
  int sync_error();

 private:
  Display* d_;
};

}  // namespace platform::x11
