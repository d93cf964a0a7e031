#pragma once
// Keeping an overlay window a visible, topmost tool window that never takes the
// focus: the repair, the logged state around it, and the guard thread that runs the
// repair every 2 seconds.

#include <string>
#include <string_view>

#include "applog.h"
#include "platform/window.h"

// The logged form: `visible`, `style`, `exstyle` (lower-case hexadecimal, "0x" prefix).
applog::Fields style_snapshot(const platform::WindowStyle& style, std::string_view suffix = "");

// WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW
inline constexpr uint64_t kRequiredExStyle = platform::kWsExNoActivate | platform::kWsExToolWindow;
// What the guard checks. An X window manager may drop the keep-above state on its own
// (Windows keeps topmost unless told), so losing it counts as damage here too.
inline constexpr uint64_t kGuardedExStyle = kRequiredExStyle | platform::kWsExTopmost;

// True when the window needs no repair: visible with every guarded bit.
bool window_style_sound(const platform::WindowStyle& style);

// Puts back the tool-window bits when either is missing, and then, or when the window
// is not visible or lost its topmost state, makes it topmost and shows it without
// activating it. True when it
// repaired something. On the event loop's thread.
bool restore_window_style(platform::NativeWindow window);

// Finds the window by label, repairs it and logs its state before and after:
// "window_restored" (warning) when something was repaired, else "window_state".
// A window hidden by hide all stays hidden (a `move` line moves it unseen). Silent
// when there is no such window.
void log_window_state(std::string_view label, const applog::Log& log, std::string_view why);

// The guard thread body: every 2 s, repairs the window unless hide-all hid it or it
// is fine, and logs "style_fix" when it did. Runs until the process ends.
void style_fix_loop(const applog::Log& log, std::string label);
