#pragma once
// The window operations of the overlay windows, for top-level windows made by the
// webview layer, named by their native handle (the webview layer hands it out). On
// Linux they are X11's, through Qt and, where Qt has no call, Xlib on Qt's own
// connection; unless said otherwise, every one runs on the event loop's thread (the
// webview layer queues calls from other threads there). Those that act on a window of
// this process do nothing (and report failure) for a handle that names none (or 0).
//
// The logged window state keeps the Windows vocabulary: `style` and `exstyle` are the
// Windows bit masks that stand for the window's X11 state:
// - WS_VISIBLE: the window is mapped and viewable; WS_POPUP: it has no decorations
//   (Motif hints say so);
// - WS_EX_TOPMOST: _NET_WM_STATE_ABOVE; WS_EX_TOOLWINDOW: window type UTILITY (no
//   taskbar entry: _NET_WM_STATE_SKIP_TASKBAR is set with it);
//   WS_EX_NOACTIVATE: WM_HINTS say the window takes no input focus;
//   WS_EX_TRANSPARENT: an empty input shape (clicks fall through to the window below);
//   WS_EX_LAYERED: a visual with an alpha channel (per-pixel transparency).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/geom.h"

namespace platform {

using NativeWindow = uintptr_t;  // the X window id

inline constexpr uint64_t kWsVisible = 0x10000000;
inline constexpr uint64_t kWsPopup = 0x80000000;
inline constexpr uint64_t kWsExTopmost = 0x00000008;
inline constexpr uint64_t kWsExTransparent = 0x00000020;
inline constexpr uint64_t kWsExToolWindow = 0x00000080;
inline constexpr uint64_t kWsExLayered = 0x00080000;
inline constexpr uint64_t kWsExNoActivate = 0x08000000;

struct WindowStyle {
  bool visible = false;
  uint64_t style = 0;
  uint64_t exstyle = 0;
};

// Device pixels per logical pixel of the window's screen; 1 for no window.
double scale_factor(NativeWindow window);

// No taskbar or pager entry and never activated: a utility window that takes no focus.
void make_tool_window(NativeWindow window);

// Keeps windows from being pinned to the taskbar on Windows. No Linux desktop pins
// windows by a property of the window, so there is nothing to do here.
void prevent_window_pinning(NativeWindow handle);

// Above other windows (_NET_WM_STATE_ABOVE) and raised to the top now.
void set_topmost(NativeWindow window);

// Shows (maps) the window without giving it the focus.
void show_no_activate(NativeWindow window);
void hide_window(NativeWindow window);

// Click-through: clicks pass to whatever lies below (an empty input shape), or not.
bool set_click_through(NativeWindow window, bool on);

// Clicks land on the window only inside these rectangles (window pixels); elsewhere they
// pass to whatever lies below, and an empty list lets every click through. Unlike the
// window region below, it leaves what the window shows alone. Kept across maps and
// reparenting as click-through is; set_click_through replaces it.
bool set_input_region(NativeWindow window, const std::vector<EdgeRect>& rects);

// Outer position and size in device pixels.
bool move_window(NativeWindow window, int32_t x, int32_t y);
bool resize_window(NativeWindow window, int32_t w, int32_t h);
std::optional<Rect> window_rect(NativeWindow window);
// Hands the place and size last asked of a window that is not shown yet to the window
// system, which otherwise learns them only at the map: its rectangle there then reads as
// asked. A shown window is left alone.
void push_asked_geometry(NativeWindow window);
// The place move_window last asked for, while the window does not stand there: a window
// manager carries a move out in its own time, and one that frames windows holds a new
// window at the screen's corner until it places it. None when the window stands where
// asked or no place was asked.
std::optional<Point> window_asked_place_pending(NativeWindow window);

// The state as the window system reports it now.
WindowStyle read_window_style(NativeWindow window);

// What the window system says of a window beyond its style, for the motion check of a
// page that animates. Any thread: each call uses a connection of its own.
// Minimised: the window manager marks it hidden (_NET_WM_STATE_HIDDEN).
bool window_minimised(NativeWindow window);
// The window's desktop against the one shown: 2 (the Windows "cloaked by the shell")
// on another desktop, 0 on the shown one or on all of them; none when the window
// manager keeps no desktops (EWMH) or the window has none.
std::optional<int> window_cloaked(NativeWindow window);

// The window that has the focus (_NET_ACTIVE_WINDOW): its handle, its class (WM_CLASS,
// at most 64 characters) and size in device pixels. None when no window is active or it
// cannot be read. Any thread.
struct ActiveWindow {
  NativeWindow handle = 0;
  std::string class_name;
  int32_t w = 0;
  int32_t h = 0;
};
std::optional<ActiveWindow> active_window();

// Top-level windows of every process, topmost first. These two may run on any thread:
// they use a connection of their own to the display.
struct TitledWindow {
  NativeWindow handle = 0;
  std::string title;  // UTF-8, at most 127 UTF-16 units
};

// The visible windows whose title begins with `prefix`, at most `limit` of them, in
// stacking order from the top (the window manager's order when one runs).
std::vector<TitledWindow> collect_titled_windows(const std::string& prefix, size_t limit);

// Keeps a window of any process above the others and raises it now, without activating
// it. False when the window cannot be reached.
bool raise_window_topmost(NativeWindow handle);

// The topmost visible window that belongs to one of the processes `pids`; 0 when
// there is none. May run on any thread.
NativeWindow find_process_window(const std::vector<uint32_t>& pids);

// Brings a window of any process to the front with the keyboard focus. False when the
// window cannot be reached. May run on any thread.
bool bring_to_foreground(NativeWindow handle);

// A window region as an X shape; these two may run on any thread.
// The window's shape becomes the union of the rectangles (window pixels); an empty
// list leaves nothing of it. False when it could not be set. A window of this process
// that is click-through keeps the shape when the window manager maps it into a frame.
bool set_window_region(NativeWindow handle, const std::vector<EdgeRect>& rects);

// The window's whole rectangle again.
bool clear_window_region(NativeWindow handle);

// How opaque the whole window is, 0 (nothing of it seen) to 1, as a compositing manager
// applies it (_NET_WM_WINDOW_OPACITY): what a layered window's alpha is on Windows. Any
// thread: it uses a connection of its own. False when the window system refused it.
bool set_window_opacity(NativeWindow handle, double alpha);

// The pointer as the drag loop samples it: its place on the virtual desktop in device
// pixels and whether the left button is down. Any thread: each thread keeps a
// connection of its own. None when the display cannot be asked.
struct PointerState {
  int32_t x = 0;
  int32_t y = 0;
  bool left_down = false;
};
std::optional<PointerState> pointer_state();

// Frames per second of the screen the window is on; 0 when unknown. Event loop thread.
double display_refresh_rate(NativeWindow window);

// The monitor the window is on: its output name and its area in device pixels. None
// without a window or a screen. Event loop thread.
struct WindowMonitor {
  std::string name;
  Rect rect;
};
std::optional<WindowMonitor> window_monitor(NativeWindow window);

// Names a window of this process by a label (a window property), so that any process
// can tell the program's windows apart. Event loop thread.
void set_window_label(NativeWindow window, const std::string& label);

// A window above another in the stacking order, as the probe of what covers a window
// sees it: its label (empty for a window that has none), whether it is visible, and its
// outer rectangle in device pixels.
struct StackedWindow {
  NativeWindow handle = 0;
  std::string label;
  bool visible = false;
  Rect rect;
};

// The top-level windows above `window`, nearest first, at most `limit`; empty when the
// window is not in the stacking order. Any thread: it uses a connection of its own.
std::vector<StackedWindow> windows_above(NativeWindow window, size_t limit);

}  // namespace platform
