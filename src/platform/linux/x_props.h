#pragma once
// Window properties read on any Xlib connection, shared by the window calls and the
// glass window: EWMH states and plain 32-bit cardinals.

#include <optional>

#include <X11/Xlib.h>

namespace platform::x11 {

// Whether the window's _NET_WM_STATE holds the state `name` (an atom name).
bool net_wm_state_has(Display* d, Window w, const char* name);

// The first value of a CARDINAL property of 32 bits; none when it is missing.
std::optional<unsigned long> cardinal_property(Display* d, Window w, const char* name);

}  // namespace platform::x11
