/*
 * Each reader fetches a property without deleting it, checks the type and format that came back,
 * takes its answer and frees Xlib's buffer.
 */
#include "platform/linux/x_props.h"

#include <algorithm>

#include <X11/Xatom.h>

namespace platform::x11 {

bool net_wm_state_has(Display* d, Window w, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  // The length counts 32-bit units, so at most the first 1024 states are searched.
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 1024, False, XA_ATOM, &type, &format, &n,
                         &after, &data) == Success &&
      data) {
    const Atom want = XInternAtom(d, name, False);
    if (type == XA_ATOM && format == 32) {
      // Xlib hands over format 32 items as C longs, 8 bytes each on 64-bit Linux, so a uint32_t
      // pointer would misread them.
      const auto* atoms = reinterpret_cast<const Atom*>(data);
      found = std::find(atoms, atoms + n, want) != atoms + n;
    }
    XFree(data);
  }
  return found;
}

std::optional<unsigned long> cardinal_property(Display* d, Window w, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<unsigned long> out;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, XA_CARDINAL, &type, &format, &n, &after,
                         &data) == Success &&
      data) {
    // A missing property or one of another type still gives Success, but with no items, so these
    // checks must come before the read.
    if (type == XA_CARDINAL && format == 32 && n >= 1) out = reinterpret_cast<const unsigned long*>(data)[0];
    XFree(data);
  }
  return out;
}

}  // namespace platform::x11
