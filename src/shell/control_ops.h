#pragma once
// What the rest of the shell may do to the control window, by name, without reaching
// its widget. Each may be called from any thread (the work runs on the event loop) and
// does nothing when the window does not exist.

#include "platform/window.h"

// How a minimised window comes back when shown.
enum class Unminimise {
  keep_state,  // as it was before: a maximised window stays maximised (the tray)
  normal,      // in its normal size (a second start asking for the window)
};

// Shows, raises and activates the window.
void show_control_window(Unminimise how);

// Keeps the window above others, or stops doing so.
void set_control_on_top(bool on_top);

// The native window, for dialogs that belong to it; 0 when there is none.
platform::NativeWindow control_native_window();
