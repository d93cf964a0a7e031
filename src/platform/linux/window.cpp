#include "platform/window.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

// Xlib last: its macros (None, Bool, Status, ...) must not reach Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include "platform/linux/x_errors.h"
#include "platform/linux/x_props.h"

namespace platform {

namespace {

Display* x_display() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11) return nullptr;
  x11::install_error_handler();
  return x11->display();
}

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

std::vector<Atom> atom_list_property(Display* d, Window w, const char* name) {
  std::vector<Atom> out;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, atom(d, name), 0, 1024, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    if (type == XA_ATOM && format == 32) {
      const auto* atoms = reinterpret_cast<const Atom*>(data);
      out.assign(atoms, atoms + count);
    }
    XFree(data);
  }
  return out;
}

bool has_atom(const std::vector<Atom>& list, Atom a) {
  for (Atom x : list) {
    if (x == a) return true;
  }
  return false;
}

bool is_mapped(Display* d, Window w) {
  XWindowAttributes attrs;
  return XGetWindowAttributes(d, w, &attrs) && attrs.map_state != IsUnmapped;
}

// Adds window states: a mapped window asks the window manager (EWMH client
// message); an unmapped one carries them in its property, which Qt keeps at the map.
void add_net_wm_states(Display* d, Window w, const std::vector<const char*>& names) {
  const Atom net_wm_state = atom(d, "_NET_WM_STATE");
  if (is_mapped(d, w)) {
    for (size_t i = 0; i < names.size(); i += 2) {
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = w;
      ev.xclient.message_type = net_wm_state;
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
      ev.xclient.data.l[1] = static_cast<long>(atom(d, names[i]));
      ev.xclient.data.l[2] = i + 1 < names.size() ? static_cast<long>(atom(d, names[i + 1])) : 0;
      ev.xclient.data.l[3] = 1;  // a normal application
      XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    }
  }
  // Also in the property: without a window manager nobody else writes it, and the
  // state is read back from it.
  std::vector<Atom> states = atom_list_property(d, w, "_NET_WM_STATE");
  for (const char* name : names) {
    const Atom a = atom(d, name);
    if (!has_atom(states, a)) states.push_back(a);
  }
  XChangeProperty(d, w, net_wm_state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(states.data()),
                  static_cast<int>(states.size()));
  XFlush(d);
}

// Windows that take clicks only in part of them (in none: click-through), with that
// part. A reparenting window manager copies the input shape to its frame only when the
// shape changes after the window is managed (openbox does so), so the shape is set again
// each time the window is mapped into a frame; otherwise the frame would catch the clicks.
std::map<Window, std::vector<XRectangle>>& input_shapes() {
  static std::map<Window, std::vector<XRectangle>> windows;  // event loop's thread only
  return windows;
}

void apply_input_shape(Display* d, Window w, std::vector<XRectangle>& rects) {
  XShapeCombineRectangles(d, w, ShapeInput, 0, 0, rects.data(), static_cast<int>(rects.size()), ShapeSet, Unsorted);
  XFlush(d);
}

// Rectangles in the X protocol's ranges; an empty one adds nothing to a union and goes.
std::vector<XRectangle> x_rects(const std::vector<EdgeRect>& rects) {
  std::vector<XRectangle> xr;
  for (const EdgeRect& r : rects) {
    const int64_t w = int64_t{r.right} - r.left;
    const int64_t h = int64_t{r.bottom} - r.top;
    if (w <= 0 || h <= 0) continue;
    XRectangle x;
    x.x = static_cast<short>(std::clamp<int64_t>(r.left, -32768, 32767));
    x.y = static_cast<short>(std::clamp<int64_t>(r.top, -32768, 32767));
    x.width = static_cast<unsigned short>(std::min<int64_t>(w, 65535));
    x.height = static_cast<unsigned short>(std::min<int64_t>(h, 65535));
    xr.push_back(x);
  }
  return xr;
}

// Windows with a bounding shape of their own (a window region), set again at each map
// into a frame for the same reason. Set from any thread, read on the event loop's.
struct RegionWindows {
  std::mutex mutex;
  std::map<Window, std::vector<XRectangle>> shapes;
};
RegionWindows& region_windows() {
  static auto* r = new RegionWindows();  // outlives every thread
  return *r;
}

void apply_region(Display* d, Window w) {
  std::vector<XRectangle> xr;
  {
    RegionWindows& r = region_windows();
    std::lock_guard lock(r.mutex);
    const auto it = r.shapes.find(w);
    if (it == r.shapes.end()) return;
    xr = it->second;
  }
  XShapeCombineRectangles(d, w, ShapeBounding, 0, 0, xr.data(), static_cast<int>(xr.size()), ShapeSet, Unsorted);
  XFlush(d);
}

class InputShapeKeeper : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* ev = static_cast<const xcb_generic_event_t*>(message);
    Window w = 0;
    switch (ev->response_type & 0x7f) {
      case XCB_MAP_NOTIFY: w = reinterpret_cast<const xcb_map_notify_event_t*>(ev)->window; break;
      case XCB_REPARENT_NOTIFY: w = reinterpret_cast<const xcb_reparent_notify_event_t*>(ev)->window; break;
      default: return false;
    }
    const auto it = input_shapes().find(w);
    if (it != input_shapes().end()) {
      if (Display* d = x_display()) apply_input_shape(d, w, it->second);
    }
    if (Display* d = x_display()) apply_region(d, w);
    return false;
  }
};

void keep_input_shapes() {
  static InputShapeKeeper* keeper = nullptr;
  if (keeper || !qGuiApp) return;
  keeper = new InputShapeKeeper();
  qGuiApp->installNativeEventFilter(keeper);
}

void set_flags(QWidget* window, Qt::WindowFlags add) {
  const Qt::WindowFlags flags = window->windowFlags() | add;
  if (flags == window->windowFlags()) return;
  // QWidget::setWindowFlags would hide and recreate the window; tell the widget and
  // its native window separately instead.
  window->overrideWindowFlags(flags);
  if (QWindow* handle = window->windowHandle()) handle->setFlags(flags);
}

// The screen whose device-pixel area holds the point; Qt keeps each screen's top-left
// unscaled and scales from there.
QScreen* screen_for_device_point(int64_t x, int64_t y) {
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    const double dpr = s->devicePixelRatio();
    const int64_t w = std::llround(g.width() * dpr);
    const int64_t h = std::llround(g.height() * dpr);
    if (x >= g.x() && x < g.x() + w && y >= g.y() && y < g.y() + h) return s;
  }
  return QGuiApplication::primaryScreen();
}

// The top-level widget whose native window this is; none for 0 or a window of no
// widget of this process. Event loop thread.
QWidget* widget_of(NativeWindow handle) { return handle ? QWidget::find(static_cast<WId>(handle)) : nullptr; }

// A point of the virtual desktop in device pixels, in Qt's logical pixels.
QPoint logical_point(int64_t x, int64_t y) {
  QScreen* s = screen_for_device_point(x, y);
  const double dpr = s ? s->devicePixelRatio() : 1.0;
  const QPoint origin = s ? s->geometry().topLeft() : QPoint();
  return {static_cast<int>(std::lround(origin.x() + (x - origin.x()) / dpr)),
          static_cast<int>(std::lround(origin.y() + (y - origin.y()) / dpr))};
}

// The place the window was last moved to through move_window (logical pixels), and as
// it was asked for (device pixels).
constexpr const char* kAskedPosition = "_ombrik_asked_position";
constexpr const char* kAskedDevicePosition = "_ombrik_asked_device_position";

// Qt sends its own idea of the window's position along with every new size. It takes
// that idea from the window's ConfigureNotify events, asking the X server where the
// window is when it gets round to each one; a window manager that reparents may have
// put the window into a frame still at 0,0 by then (openbox does), and moving the
// frame to its place later tells the client nothing. Qt then keeps 0,0, and a resize
// would send the window there. So before a resize, a visible window whose Qt position
// is neither where the X server has it nor where we last moved it (a move the window
// manager has not carried out yet) gets its real position back in Qt; a configure to
// where the window already is moves nothing.
// A window shown but not on screen yet has no real position: the window manager may hold
// it in a frame at the corner that it has not placed, and takes a configure's place then
// as where the window wants to go. It gets the place last asked for back instead.
void correct_stale_position(QWidget* window, NativeWindow handle) {
  QWindow* qt_window = window->windowHandle();
  Display* d = x_display();
  if (!qt_window || !d || !window->isVisible()) return;
  XWindowAttributes attrs;
  if (XGetWindowAttributes(d, handle, &attrs) && attrs.map_state != IsViewable) {
    const QVariant asked = window->property(kAskedPosition);
    if (asked.isValid() && qt_window->position() != asked.toPoint()) qt_window->setPosition(asked.toPoint());
    return;
  }
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(d, handle, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return;
  const QPoint real = logical_point(x, y);
  const QPoint cached = qt_window->position();
  if (cached == real) return;
  const QVariant asked = window->property(kAskedPosition);
  if (asked.isValid() && asked.toPoint() == cached) return;
  qt_window->setPosition(real);
}

}  // namespace

double scale_factor(NativeWindow handle) {
  QWidget* window = widget_of(handle);
  return window ? window->devicePixelRatioF() : 1.0;
}

void make_tool_window(NativeWindow w) {
  QWidget* window = widget_of(w);
  if (!window) return;
  window->setAttribute(Qt::WA_ShowWithoutActivating);
  set_flags(window, Qt::Tool | Qt::WindowDoesNotAcceptFocus);
  Display* d = x_display();
  if (!d) return;
  // Qt gives a tool window the UTILITY type; the taskbar and pager are told directly.
  add_net_wm_states(d, w, {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
  XWMHints* hints = XGetWMHints(d, w);
  XWMHints fresh{};
  XWMHints* h = hints ? hints : &fresh;
  h->flags |= InputHint;
  h->input = False;
  XSetWMHints(d, w, h);
  if (hints) XFree(hints);
  XFlush(d);
}

void prevent_window_pinning(NativeWindow) {}

void set_topmost(NativeWindow w) {
  QWidget* window = widget_of(w);
  if (!window) return;
  set_flags(window, Qt::WindowStaysOnTopHint);
  Display* d = x_display();
  if (!d) return;
  add_net_wm_states(d, w, {"_NET_WM_STATE_ABOVE"});
  if (is_mapped(d, w)) window->raise();
  XFlush(d);
}

void show_no_activate(NativeWindow handle) {
  QWidget* window = widget_of(handle);
  if (!window) return;
  window->setAttribute(Qt::WA_ShowWithoutActivating);
  Display* d = x_display();
  if (window->isVisible() && d && !is_mapped(d, handle)) {
    // Qt counts it visible, so its show would do nothing: either the window manager has
    // not yet mapped it (a busy one can take seconds), or it was unmapped behind Qt's
    // back. Ask for the map again. Hiding it first would withdraw it, and a window
    // manager in the middle of managing it then makes a frame, drops it and makes
    // another; a compositing manager that missed the short-lived frame can go on
    // painting the window below normal windows while the server stacks it above them.
    XMapWindow(d, handle);
    XFlush(d);
    return;
  }
  window->show();
  if (d) XFlush(d);
}

void hide_window(NativeWindow handle) {
  QWidget* window = widget_of(handle);
  if (!window) return;
  window->hide();
  if (Display* d = x_display()) XFlush(d);
}

bool set_click_through(NativeWindow w, bool on) {
  Display* d = x_display();
  if (!d || !widget_of(w)) return false;
  int event_base = 0, error_base = 0;
  if (!XShapeQueryExtension(d, &event_base, &error_base)) return false;
  keep_input_shapes();
  if (on) {
    auto& rects = input_shapes()[w];
    rects.clear();
    apply_input_shape(d, w, rects);
  } else {
    input_shapes().erase(w);
    XShapeCombineMask(d, w, ShapeInput, 0, 0, None, ShapeSet);
    XFlush(d);
  }
  return true;
}

bool set_input_region(NativeWindow w, const std::vector<EdgeRect>& rects) {
  Display* d = x_display();
  if (!d || !widget_of(w)) return false;
  int event_base = 0, error_base = 0;
  if (!XShapeQueryExtension(d, &event_base, &error_base)) return false;
  keep_input_shapes();
  auto& kept = input_shapes()[w];
  kept = x_rects(rects);
  apply_input_shape(d, w, kept);
  return true;
}

bool move_window(NativeWindow handle, int32_t x, int32_t y) {
  QWidget* window = widget_of(handle);
  if (!window) return false;
  const QPoint at = logical_point(x, y);
  window->setProperty(kAskedPosition, at);
  window->setProperty(kAskedDevicePosition, QPoint(x, y));
  window->move(at);
  if (Display* d = x_display()) XFlush(d);
  return true;
}

bool resize_window(NativeWindow handle, int32_t w, int32_t h) {
  QWidget* window = widget_of(handle);
  if (!window || w <= 0 || h <= 0) return false;
  correct_stale_position(window, handle);
  const double dpr = window->devicePixelRatioF();
  const QSize size(static_cast<int>(std::ceil(w / dpr)), static_cast<int>(std::ceil(h / dpr)));
  // A window that the user may not resize keeps its size fixed for the window manager.
  if (window->minimumSize() == window->maximumSize()) {
    window->setFixedSize(size);
  } else {
    window->resize(size);
  }
  if (Display* d = x_display()) XFlush(d);
  return true;
}

std::optional<Point> window_asked_place_pending(NativeWindow handle) {
  QWidget* window = widget_of(handle);
  Display* d = x_display();
  if (!window || !d) return std::nullopt;
  const QVariant asked = window->property(kAskedPosition);
  const QVariant asked_device = window->property(kAskedDevicePosition);
  if (!asked.isValid() || !asked_device.isValid()) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(d, handle, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return std::nullopt;
  // Compared as Qt placed it: in logical pixels, where the asked place was rounded.
  if (logical_point(x, y) == asked.toPoint()) return std::nullopt;
  const QPoint p = asked_device.toPoint();
  return Point{p.x(), p.y()};
}

std::optional<Rect> window_rect(NativeWindow w) {
  Display* d = x_display();
  if (!d || !widget_of(w)) return std::nullopt;
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(d, w, &attrs)) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return std::nullopt;
  return Rect{x, y, attrs.width, attrs.height};
}

void push_asked_geometry(NativeWindow handle) {
  QWidget* window = widget_of(handle);
  Display* d = x_display();
  if (!window || !d || is_mapped(d, handle)) return;
  const double dpr = window->devicePixelRatioF();
  const QVariant asked = window->property(kAskedDevicePosition);
  const QPoint at = asked.isValid() ? asked.toPoint()
                                    : QPoint(static_cast<int>(std::lround(window->x() * dpr)),
                                             static_cast<int>(std::lround(window->y() * dpr)));
  const auto w = static_cast<unsigned>(std::max(1L, std::lround(window->width() * dpr)));
  const auto h = static_cast<unsigned>(std::max(1L, std::lround(window->height() * dpr)));
  XMoveResizeWindow(d, handle, at.x(), at.y(), w, h);
  XSync(d, False);
}

WindowStyle read_window_style(NativeWindow w) {
  WindowStyle out;
  Display* d = x_display();
  if (!d || !widget_of(w)) return out;
  XWindowAttributes attrs;
  if (XGetWindowAttributes(d, w, &attrs)) {
    out.visible = attrs.map_state == IsViewable;
    if (attrs.depth == 32) out.exstyle |= kWsExLayered;
  }
  if (out.visible) out.style |= kWsVisible;

  // Motif hints: flags, functions, decorations, input mode, status.
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom motif = atom(d, "_MOTIF_WM_HINTS");
  if (XGetWindowProperty(d, w, motif, 0, 5, False, AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data) {
    if (format == 32 && count >= 3) {
      const auto* v = reinterpret_cast<const long*>(data);
      if ((v[0] & 2) && v[2] == 0) out.style |= kWsPopup;
    }
    XFree(data);
  }

  const std::vector<Atom> states = atom_list_property(d, w, "_NET_WM_STATE");
  if (has_atom(states, atom(d, "_NET_WM_STATE_ABOVE"))) out.exstyle |= kWsExTopmost;
  const std::vector<Atom> types = atom_list_property(d, w, "_NET_WM_WINDOW_TYPE");
  if (has_atom(types, atom(d, "_NET_WM_WINDOW_TYPE_UTILITY")) && has_atom(states, atom(d, "_NET_WM_STATE_SKIP_TASKBAR"))) {
    out.exstyle |= kWsExToolWindow;
  }
  if (XWMHints* hints = XGetWMHints(d, w)) {
    if ((hints->flags & InputHint) && !hints->input) out.exstyle |= kWsExNoActivate;
    XFree(hints);
  }
  int event_base = 0, error_base = 0;
  if (XShapeQueryExtension(d, &event_base, &error_base)) {
    int n = 0, ordering = 0;
    if (XRectangle* rects = XShapeGetRectangles(d, w, ShapeInput, &n, &ordering)) XFree(rects);
    if (n == 0) out.exstyle |= kWsExTransparent;
  }
  return out;
}

namespace {

// A connection of the caller's own, closed when it goes out of scope. Windows of other
// processes may go away while they are looked at; the errors that follow are dropped.
struct OwnDisplay {
  Display* d = x11::open_display();
  ~OwnDisplay() {
    if (d) XCloseDisplay(d);
  }
};

std::vector<Window> windows_top_down(Display* d) {
  std::vector<Window> out;
  const Window root = DefaultRootWindow(d);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, root, atom(d, "_NET_CLIENT_LIST_STACKING"), 0, 4096, False, XA_WINDOW, &type, &format, &n,
                         &after, &data) == Success &&
      data) {
    if (type == XA_WINDOW && format == 32) {
      const auto* list = reinterpret_cast<const Window*>(data);
      out.assign(list, list + n);
    }
    XFree(data);
  }
  if (out.empty()) {
    // No window manager: the top-level windows are the root's children.
    Window r = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, root, &r, &parent, &children, &count) && children) {
      out.assign(children, children + count);
      XFree(children);
    }
  }
  std::reverse(out.begin(), out.end());  // both lists run bottom to top
  return out;
}

std::string title_of(Display* d, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(d, w, atom(d, "_NET_WM_NAME"), 0, 1024, False, atom(d, "UTF8_STRING"), &type, &format, &n,
                         &after, &data) == Success &&
      data) {
    title.assign(reinterpret_cast<const char*>(data), n);
    XFree(data);
  } else {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
      title = name;
      XFree(name);
    }
  }
  // At most 127 UTF-16 units, as a title buffer of 128 holds them.
  size_t units = 0, pos = 0, cut = 0;
  while (pos < title.size()) {
    const unsigned char lead = static_cast<unsigned char>(title[pos]);
    const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const size_t need = len == 4 ? 2 : 1;
    if (units + need > 127) break;
    units += need;
    pos = std::min(title.size(), pos + len);
    cut = pos;
  }
  title.resize(cut);
  return title;
}

}  // namespace

std::vector<TitledWindow> collect_titled_windows(const std::string& prefix, size_t limit) {
  std::vector<TitledWindow> out;
  OwnDisplay own;
  if (!own.d) return out;
  for (Window w : windows_top_down(own.d)) {
    if (out.size() >= limit) break;
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(own.d, w, &attrs) || attrs.map_state != IsViewable) continue;
    std::string title = title_of(own.d, w);
    if (title.rfind(prefix, 0) == 0) out.push_back({static_cast<NativeWindow>(w), std::move(title)});
  }
  return out;
}

namespace {

// An XCB connection of the caller's own: its requests are sent together and their
// answers read afterwards, so a look at many windows waits for the server about once,
// not a few times per window.
struct OwnXcb {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ~OwnXcb() { xcb_disconnect(c); }
  bool ok() const { return c && !xcb_connection_has_error(c); }
};

xcb_atom_t xcb_atom(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookie, nullptr);
  const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
  free(r);
  return a;
}

// The managed windows from top to bottom (the root's children without a window manager).
std::vector<xcb_window_t> xcb_windows_top_down(xcb_connection_t* c, xcb_window_t root, xcb_atom_t stacking) {
  std::vector<xcb_window_t> out;
  const auto list = xcb_get_property(c, 0, root, stacking, XCB_ATOM_WINDOW, 0, 4096);
  const auto tree = xcb_query_tree(c, root);
  if (xcb_get_property_reply_t* r = xcb_get_property_reply(c, list, nullptr)) {
    if (r->type == XCB_ATOM_WINDOW && r->format == 32) {
      const auto* w = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
      out.assign(w, w + xcb_get_property_value_length(r) / 4);
    }
    free(r);
  }
  if (xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, tree, nullptr)) {
    if (out.empty()) {
      const xcb_window_t* w = xcb_query_tree_children(r);
      out.assign(w, w + xcb_query_tree_children_length(r));
    }
    free(r);
  }
  std::reverse(out.begin(), out.end());  // both lists run bottom to top
  return out;
}

}  // namespace

std::vector<StackedWindow> windows_above(NativeWindow window, size_t limit) {
  std::vector<StackedWindow> out;
  OwnXcb own;
  if (!own.ok() || !window) return out;
  xcb_connection_t* c = own.c;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const auto stacking_cookie = xcb_intern_atom(c, 0, 25, "_NET_CLIENT_LIST_STACKING");
  const auto label_cookie = xcb_intern_atom(c, 0, 13, "_OMBRIK_LABEL");
  const auto utf8_cookie = xcb_intern_atom(c, 0, 11, "UTF8_STRING");
  const xcb_atom_t stacking = xcb_atom(c, stacking_cookie);
  const xcb_atom_t label_atom = xcb_atom(c, label_cookie);
  const xcb_atom_t utf8 = xcb_atom(c, utf8_cookie);

  const std::vector<xcb_window_t> order = xcb_windows_top_down(c, root, stacking);
  const auto at = std::find(order.begin(), order.end(), static_cast<xcb_window_t>(window));
  if (at == order.end()) return out;
  // The windows above, the nearest first.
  std::vector<xcb_window_t> above;
  for (auto it = std::make_reverse_iterator(at); it != order.rend() && above.size() < limit; ++it) above.push_back(*it);

  struct Asked {
    xcb_get_window_attributes_cookie_t attrs;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t place;
    xcb_get_property_cookie_t label;
  };
  std::vector<Asked> asked;
  asked.reserve(above.size());
  for (xcb_window_t w : above) {
    asked.push_back({xcb_get_window_attributes(c, w), xcb_get_geometry(c, w), xcb_translate_coordinates(c, w, root, 0, 0),
                     xcb_get_property(c, 0, w, label_atom, utf8, 0, 64)});
  }
  for (size_t i = 0; i < above.size(); ++i) {
    xcb_get_window_attributes_reply_t* attrs = xcb_get_window_attributes_reply(c, asked[i].attrs, nullptr);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, asked[i].geometry, nullptr);
    xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(c, asked[i].place, nullptr);
    xcb_get_property_reply_t* label = xcb_get_property_reply(c, asked[i].label, nullptr);
    if (attrs && geometry) {  // else gone while looked at
      StackedWindow s;
      s.handle = static_cast<NativeWindow>(above[i]);
      s.visible = attrs->map_state == XCB_MAP_STATE_VIEWABLE;
      s.rect = Rect{place ? place->dst_x : 0, place ? place->dst_y : 0, geometry->width, geometry->height};
      if (label && label->format == 8) {
        s.label.assign(static_cast<const char*>(xcb_get_property_value(label)),
                       static_cast<size_t>(xcb_get_property_value_length(label)));
      }
      out.push_back(std::move(s));
    }
    free(attrs);
    free(geometry);
    free(place);
    free(label);
  }
  return out;
}

bool raise_window_topmost(NativeWindow handle) {
  OwnDisplay own;
  if (!own.d || !handle) return false;
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(own.d, handle, &attrs)) return false;
  add_net_wm_states(own.d, handle, {"_NET_WM_STATE_ABOVE"});
  const std::vector<Window> before = windows_top_down(own.d);
  XRaiseWindow(own.d, handle);
  XSync(own.d, False);
  // A window manager restacks when it gets to the request; callers read the order
  // right after, so wait (briefly) until it has, unless the window is on top already.
  if (!before.empty() && before.front() != handle) {
    for (int i = 0; i < 50 && windows_top_down(own.d) == before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return true;
}

namespace {

std::optional<uint32_t> window_pid(Display* d, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<uint32_t> pid;
  if (XGetWindowProperty(d, w, atom(d, "_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
          Success &&
      data) {
    if (type == XA_CARDINAL && format == 32 && n == 1) pid = static_cast<uint32_t>(*reinterpret_cast<const long*>(data));
    XFree(data);
  }
  return pid;
}

}  // namespace

NativeWindow find_process_window(const std::vector<uint32_t>& pids) {
  OwnDisplay own;
  if (!own.d || pids.empty()) return 0;
  for (Window w : windows_top_down(own.d)) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(own.d, w, &attrs) || attrs.map_state != IsViewable) continue;
    const auto pid = window_pid(own.d, w);
    if (pid && std::find(pids.begin(), pids.end(), *pid) != pids.end()) return static_cast<NativeWindow>(w);
  }
  return 0;
}

bool bring_to_foreground(NativeWindow handle) {
  OwnDisplay own;
  if (!own.d || !handle) return false;
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(own.d, handle, &attrs)) return false;
  const Window root = DefaultRootWindow(own.d);
  // A window manager activates on request (source 2: a pager or task switcher, which it
  // does not refuse); without one the focus is set directly.
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = handle;
  ev.xclient.message_type = atom(own.d, "_NET_ACTIVE_WINDOW");
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = 2;
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(own.d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XRaiseWindow(own.d, handle);
  if (attrs.map_state == IsViewable && atom_list_property(own.d, root, "_NET_SUPPORTED").empty()) {
    XSetInputFocus(own.d, handle, RevertToParent, CurrentTime);
  }
  XSync(own.d, False);
  return true;
}

bool window_minimised(NativeWindow handle) {
  OwnDisplay own;
  return own.d && handle && x11::net_wm_state_has(own.d, handle, "_NET_WM_STATE_HIDDEN");
}

std::optional<int> window_cloaked(NativeWindow handle) {
  OwnDisplay own;
  if (!own.d || !handle) return std::nullopt;
  const auto current = x11::cardinal_property(own.d, DefaultRootWindow(own.d), "_NET_CURRENT_DESKTOP");
  const auto desktop = x11::cardinal_property(own.d, handle, "_NET_WM_DESKTOP");
  if (!current || !desktop) return std::nullopt;
  // 0xFFFFFFFF: shown on every desktop.
  return *desktop == 0xFFFFFFFFul || *desktop == *current ? 0 : 2;
}

std::optional<ActiveWindow> active_window() {
  constexpr size_t kClassMax = 64;
  OwnDisplay own;
  if (!own.d) return std::nullopt;
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  Window active = 0;
  if (XGetWindowProperty(own.d, DefaultRootWindow(own.d), atom(own.d, "_NET_ACTIVE_WINDOW"), 0, 1, False, XA_WINDOW,
                         &type, &format, &n, &after, &data) == Success &&
      data) {
    if (type == XA_WINDOW && format == 32 && n >= 1) active = reinterpret_cast<const unsigned long*>(data)[0];
    XFree(data);
  }
  if (!active) return std::nullopt;
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(own.d, active, &attrs)) return std::nullopt;
  ActiveWindow out;
  out.handle = active;
  out.w = attrs.width;
  out.h = attrs.height;
  XClassHint hint{};
  if (XGetClassHint(own.d, active, &hint)) {
    if (hint.res_class) out.class_name = hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  if (out.class_name.size() > kClassMax) out.class_name.resize(kClassMax);
  return out;
}

std::optional<PointerState> pointer_state() {
  // Opened once per thread and kept: the drag loop asks every frame.
  thread_local OwnDisplay own;
  if (!own.d) return std::nullopt;
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (!XQueryPointer(own.d, DefaultRootWindow(own.d), &root, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
  return PointerState{rx, ry, (mask & Button1Mask) != 0};
}

std::optional<WindowMonitor> window_monitor(NativeWindow handle) {
  QWidget* window = widget_of(handle);
  QScreen* s = window ? window->screen() : nullptr;
  if (!s) return std::nullopt;
  const QRect g = s->geometry();
  const double k = s->devicePixelRatio() > 0 ? s->devicePixelRatio() : 1.0;
  // The screen's top-left stays unscaled; its size is in scaled units.
  return WindowMonitor{s->name().toStdString(),
                       Rect{g.x(), g.y(), static_cast<int32_t>(std::lround(g.width() * k)),
                            static_cast<int32_t>(std::lround(g.height() * k))}};
}

void set_window_label(NativeWindow handle, const std::string& label) {
  Display* d = x_display();
  if (!d || !widget_of(handle)) return;
  XChangeProperty(d, handle, atom(d, "_OMBRIK_LABEL"), atom(d, "UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(label.data()), static_cast<int>(label.size()));
  XFlush(d);
}

double display_refresh_rate(NativeWindow handle) {
  QWidget* window = widget_of(handle);
  QScreen* s = window ? window->screen() : nullptr;
  if (!s) s = QGuiApplication::primaryScreen();
  return s ? s->refreshRate() : 0.0;
}

}  // namespace platform

namespace platform {

namespace {

bool has_shape_extension(Display* d) {
  int event_base = 0, error_base = 0;
  return XShapeQueryExtension(d, &event_base, &error_base);
}

}  // namespace

bool set_window_region(NativeWindow handle, const std::vector<EdgeRect>& rects) {
  OwnDisplay own;
  if (!own.d || !handle || !has_shape_extension(own.d)) return false;
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(own.d, handle, &attrs)) return false;
  std::vector<XRectangle> xr = x_rects(rects);
  XShapeCombineRectangles(own.d, handle, ShapeBounding, 0, 0, xr.data(), static_cast<int>(xr.size()), ShapeSet,
                          Unsorted);
  XSync(own.d, False);
  {
    RegionWindows& r = region_windows();
    std::lock_guard lock(r.mutex);
    r.shapes[handle] = std::move(xr);
  }
  return true;
}

bool set_window_opacity(NativeWindow handle, double alpha) {
  OwnDisplay own;
  if (!own.d || !handle) return false;
  x11::XErrorTrap trap(own.d);
  // A CARDINAL of 32 bits travels as a long in Xlib.
  const unsigned long value =
      static_cast<unsigned long>(std::llround(std::clamp(alpha, 0.0, 1.0) * double{0xffffffffu}));
  XChangeProperty(own.d, handle, atom(own.d, "_NET_WM_WINDOW_OPACITY"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
  return trap.sync_error() == 0;
}

bool clear_window_region(NativeWindow handle) {
  OwnDisplay own;
  if (!own.d || !handle || !has_shape_extension(own.d)) return false;
  XShapeCombineMask(own.d, handle, ShapeBounding, 0, 0, None, ShapeSet);
  XSync(own.d, False);
  {
    RegionWindows& r = region_windows();
    std::lock_guard lock(r.mutex);
    r.shapes.erase(handle);
  }
  return true;
}

}  // namespace platform
