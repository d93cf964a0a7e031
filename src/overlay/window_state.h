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

// Why the overlay keeps its window out of sight: a repair puts back its styles but
// never shows it then.
struct KeptHidden {
  bool hide_all = false;            // hide all hid it
  bool page_draws_nothing = false;  // its page reports nothing to draw (Visible off, When to show)
  bool any() const { return hide_all || page_draws_nothing; }
};
// What this process's flags say now.
KeptHidden kept_hidden_now();

// The steps of a repair: put back the tool-window bits, make the window topmost, show
// it (when it is still not visible then). None: the window is as the overlay wants it.
struct RepairSteps {
  bool tool_window = false;
  bool topmost = false;
  bool show = false;
  bool any() const { return tool_window || topmost || show; }
};
RepairSteps plan_window_repair(const platform::WindowStyle& style, const KeptHidden& kept);

// Carries out plan_window_repair for the window as it is now. True when it repaired
// something. On the event loop's thread.
bool restore_window_style(platform::NativeWindow window, const KeptHidden& kept);

// Finds the window by label, repairs it and logs its state before and after:
// "window_restored" (warning) when something was repaired, else "window_state".
// A window hidden by hide all stays hidden (a `move` line moves it unseen); one the
// program hid itself is shown whatever its page draws, since a hidden page stands still
// and would never report drawing again. Silent when there is no such window.
void log_window_state(std::string_view label, const applog::Log& log, std::string_view why);

// The guard thread body: every 2 s, repairs the window unless it is as the overlay
// wants it (kept_hidden_now), and logs "style_fix" when it did. Runs until the process
// ends.
void style_fix_loop(const applog::Log& log, std::string label);
