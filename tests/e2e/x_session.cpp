/*
 * Runs a private virtual X display for the tests and lets them look at it and act on it. A session
 * starts Xvfb first, since the bus address, window manager and compositor only matter to programs
 * on that display, and polls through a probe until each optional helper has announced itself. The
 * session owns its child processes and runtime folder, and its destructor ends and removes them. A
 * probe is one more X client with its own connection: it reads window state, sends window managers
 * the messages a pager would, and injects pointer and key events through XTest.
 */
#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

namespace e2e {

namespace {

// The first line a child writes to its captured output, within the limit.
std::string read_first_line(int fd, std::chrono::milliseconds limit) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Waiting in slices of 100 ms brings the loop back to its deadline even when the child stays
    // silent.
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n <= 0) break;
    if (c == '\n') return text;
    text += c;
  }
  // End of output or the deadline before a newline drops the partial text, so callers get a whole
  // line or an empty string.
  return {};
}

}  // namespace

bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // One last look after the deadline: a condition that came true during the final sleep still
  // counts, and a zero limit still checks once.
  return condition();
}

// Returns an empty Helper when the pipe or the fork fails. A program that cannot be executed still
// yields a pid, because only the child learns of it and exits with 127; callers notice by the
// missing output or sign of life.
XSession::Helper XSession::spawn(const std::vector<std::string>& argv, const Env& env, bool capture_stdout) {
  int out[2] = {-1, -1};
  // Close-on-exec keeps the pipe's ends out of every program started later. The copy that dup2
  // puts on the child's stdout does not carry the flag and survives the exec.
  if (capture_stdout && pipe2(out, O_CLOEXEC) != 0) return {};
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Ends with the test process, even when the test process dies before its cleanup.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died between fork and prctl, in which case its death signal would never
    // come; a changed parent pid reveals that.
    if (getppid() != parent) _exit(127);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(capture_stdout ? out[1] : null_fd, 1);
    dup2(null_fd, 2);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // While the parent held the write end open, a read would never see end of file after the child
  // exits.
  if (capture_stdout) close(out[1]);
  if (pid < 0) {
    if (capture_stdout) close(out[0]);
    return {};
  }
  return {pid, capture_stdout ? out[0] : -1};
}

// On failure returns null with the reason in `error`. Each helper joins `children_` as soon as it
// runs, so dropping the half-built session on an early return stops what was already started.
std::unique_ptr<XSession> XSession::start(const XSessionOptions& options, std::string& error) {
  std::unique_ptr<XSession> s(new XSession());
  char pattern[] = "/tmp/ombrik-e2e-run-XXXXXX";
  if (!mkdtemp(pattern)) {
    error = "no runtime folder";
    return nullptr;
  }
  s->runtime_dir_ = pattern;

  // -noreset: the server must not reset when its last client leaves between two probes.
  const Helper xvfb = spawn({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"},
                            {}, true);
  if (xvfb.pid < 0) {
    error = "Xvfb did not start";
    return nullptr;
  }
  s->children_.push_back(xvfb);
  // Xvfb picks a free display itself and writes its number to stdout once it is ready, so "7"
  // becomes display ":7" and parallel runs do not collide.
  const std::string number = read_first_line(xvfb.out_fd, kWait);
  if (number.empty()) {
    error = "Xvfb gave no display number";
    return nullptr;
  }
  s->display_ = ":" + number;

  // A bus of our own, so nothing starts one that outlives the test.
  const Helper bus = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, {}, true);
  // A missing bus does not fail the session: the address stays empty and env() puts "disabled:" in
  // its place.
  if (bus.pid >= 0) {
    s->children_.push_back(bus);
    s->bus_address_ = read_first_line(bus.out_fd, kWait);
  }

  XProbe probe(s->display_);
  if (!probe.ok()) {
    error = "cannot open display " + s->display_;
    return nullptr;
  }
  const Env env = s->env();
  if (options.window_manager) {
    const Helper wm = spawn({"openbox", "--sm-disable"}, env, false);
    if (wm.pid < 0) {
      error = "openbox did not start";
      return nullptr;
    }
    s->children_.push_back(wm);
    // A running process is not enough: windows mapped before openbox takes over the root window
    // would not yet be managed as the tests expect.
    if (!wait_for([&] { return probe.window_manager_check().has_value(); })) {
      error = "openbox did not take the display";
      return nullptr;
    }
  }
  if (options.compositor) {
    const Helper comp = spawn({"xcompmgr"}, env, false);
    if (comp.pid < 0) {
      error = "xcompmgr did not start";
      return nullptr;
    }
    s->children_.push_back(comp);
    if (!wait_for([&] { return probe.compositor_running(); })) {
      error = "xcompmgr did not take the display";
      return nullptr;
    }
  }
  return s;
}

// Children end in reverse order of their start, so the clients go before the display server they
// are connected to.
XSession::~XSession() {
  // SIGTERM first, so Xvfb removes its lock file and socket. Our own unreaped children:
  // their pids cannot belong to anyone else yet.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if (it->out_fd >= 0) close(it->out_fd);
    kill(it->pid, SIGTERM);
    // waitpid both detects the exit and reaps the child. One that ignores SIGTERM for 10 s is
    // killed, after which a blocking wait is sure to end.
    bool reaped = wait_for([&] { return waitpid(it->pid, nullptr, WNOHANG) == it->pid; }, std::chrono::seconds(10));
    if (!reaped) {
      kill(it->pid, SIGKILL);
      waitpid(it->pid, nullptr, 0);
    }
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  if (!runtime_dir_.empty()) std::filesystem::remove_all(runtime_dir_, ec);
}

Env XSession::env() const {
  Env e{{"DISPLAY", display_}, {"XDG_RUNTIME_DIR", runtime_dir_}};
  e.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus_address_.empty() ? "disabled:" : bus_address_);
  return e;
}

namespace {
// Windows of other clients come and go while the probe walks the tree; a request on
// one that just went is no failure of the test.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }
}  // namespace

XProbe::XProbe(const std::string& display) {
  // The handler is process-wide. Xlib's default one ends the process on the first protocol error,
  // such as a query on a window that was just destroyed.
  XSetErrorHandler(ignore_x_error);
  dpy_ = XOpenDisplay(display.c_str());
}

XProbe::~XProbe() {
  if (dpy_) XCloseDisplay(dpy_);
}

namespace {

std::string window_title(Display* d, Window w) {
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::string out;
  // An absent property also returns Success but leaves `data` null, which leads to the older
  // WM_NAME below. The length counts 32-bit units, so 1024 reads up to 4096 bytes of title.
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False, AnyPropertyType, &type, &format,
                         &n, &after, &data) == Success &&
      data) {
    out.assign(reinterpret_cast<char*>(data), n);
    XFree(data);
    return out;
  }
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    out = name;
    XFree(name);
  }
  return out;
}

// Depth first, a window before its children, stopping at the first exact title. The whole tree is
// walked because a window manager puts client windows inside its own frames.
std::optional<Window> search(Display* d, Window w, const std::string& title) {
  if (window_title(d, w) == title) return w;
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < n && !found; ++i) found = search(d, children[i], title);
  if (children) XFree(children);
  return found;
}

}  // namespace

std::optional<uint64_t> XProbe::find_window(const std::string& title) {
  auto w = search(dpy_, DefaultRootWindow(dpy_), title);
  if (!w) return std::nullopt;
  return static_cast<uint64_t>(*w);
}

// IsViewable requires every ancestor to be mapped too, so a mapped window inside an unmapped frame
// does not count.
bool XProbe::viewable(uint64_t w) {
  XWindowAttributes a;
  return XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable;
}

std::optional<Rect> XProbe::rect(uint64_t w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy_, w, &a)) return std::nullopt;
  int x, y;
  Window child;
  // The attributes' own x and y are relative to the parent, often a frame, so the origin is
  // translated to screen coordinates.
  XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
  return Rect{x, y, a.width, a.height};
}

// Gives the names of the atoms a property lists; an absent property or one of another type gives
// an empty list.
std::vector<std::string> XProbe::atoms(uint64_t w, const char* property) {
  std::vector<std::string> out;
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, property, False), 0, 1024, False, XA_ATOM, &type, &format, &n,
                         &after, &data) == Success &&
      data) {
    const Atom* list = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < n; ++i) {
      char* name = XGetAtomName(dpy_, list[i]);
      out.emplace_back(name ? name : "");
      if (name) XFree(name);
    }
    XFree(data);
  }
  return out;
}

std::vector<long> XProbe::cardinals(uint64_t w, const char* property) {
  std::vector<long> out;
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, property, False), 0, 1024, False, AnyPropertyType, &type, &format,
                         &n, &after, &data) == Success &&
      data) {
    if (format == 32) {
      // Xlib hands out format 32 items as C longs, 8 bytes each on 64-bit Linux, so they must not
      // be read as uint32_t.
      const long* list = reinterpret_cast<long*>(data);
      out.assign(list, list + n);
    }
    XFree(data);
  }
  return out;
}

// True only when the window states that it takes no keyboard input; without hints, or without that
// flag, the answer is false.
bool XProbe::input_hint_false(uint64_t w) {
  XWMHints* h = XGetWMHints(dpy_, w);
  if (!h) return false;
  const bool no_input = (h->flags & InputHint) && !h->input;
  XFree(h);
  return no_input;
}

// Zero means an empty input region, through which clicks fall to whatever lies beneath; a failed
// request also gives zero.
int XProbe::input_rects(uint64_t w) {
  int n = 0, ordering = 0;
  if (XRectangle* r = XShapeGetRectangles(dpy_, w, ShapeInput, &n, &ordering)) XFree(r);
  return n;
}

namespace {

std::vector<Rect> shape_rects(Display* dpy, Window w, int kind) {
  std::vector<Rect> out;
  int n = 0, ordering = 0;
  if (XRectangle* r = XShapeGetRectangles(dpy, w, kind, &n, &ordering)) {
    for (int i = 0; i < n; ++i) out.push_back({r[i].x, r[i].y, r[i].width, r[i].height});
    XFree(r);
  }
  return out;
}

}  // namespace

std::vector<Rect> XProbe::input_shape(uint64_t w) { return shape_rects(dpy_, w, ShapeInput); }

std::vector<Rect> XProbe::bounding_rects(uint64_t w) { return shape_rects(dpy_, w, ShapeBounding); }

// May be None (0) or PointerRoot (1) instead of a real window.
uint64_t XProbe::focus() {
  Window w = 0;
  int revert = 0;
  XGetInputFocus(dpy_, &w, &revert);
  return w;
}

// The window manager keeps this list on the root window, bottom to top; without one it is empty.
std::vector<uint64_t> XProbe::stacking() {
  std::vector<uint64_t> out;
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), XInternAtom(dpy_, "_NET_CLIENT_LIST_STACKING", False), 0, 1024,
                         False, XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
      data) {
    const Window* list = reinterpret_cast<Window*>(data);
    out.assign(list, list + n);
    XFree(data);
  }
  return out;
}

std::optional<uint64_t> XProbe::window_manager_check() {
  // The property holds a window id, not a cardinal, which works because cardinals() accepts any
  // type of format 32.
  const auto v = cardinals(DefaultRootWindow(dpy_), "_NET_SUPPORTING_WM_CHECK");
  if (v.empty()) return std::nullopt;
  return static_cast<uint64_t>(v[0]);
}

// A compositor owns a selection named after its screen, "_NET_WM_CM_S0" for screen 0; no owner
// means none runs.
bool XProbe::compositor_running() {
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(dpy_));
  return XGetSelectionOwner(dpy_, XInternAtom(dpy_, name.c_str(), False)) != 0;
}

// The request goes to the root window, where the window manager listens, and is carried out in its
// own time, so the result has to be waited for.
void XProbe::activate(uint64_t w) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = 2;  // from a pager: the window manager obeys at once
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy_, DefaultRootWindow(dpy_), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(dpy_);
}

void XProbe::click(int x, int y) {
  // Button events carry no position and land where the pointer is, so the motion has to come
  // first.
  XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
  XSync(dpy_, False);
}

void XProbe::pointer_to(int x, int y) {
  XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
  XSync(dpy_, False);
}

void XProbe::left_button(bool down) {
  XTestFakeButtonEvent(dpy_, 1, down ? True : False, CurrentTime);
  XSync(dpy_, False);
}

void XProbe::key_chord(const std::vector<unsigned long>& keysyms) {
  keys(keysyms, true);
  keys(keysyms, false);
}

void XProbe::keys(const std::vector<unsigned long>& keysyms, bool down) {
  if (down) {
    for (KeySym k : keysyms) XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, k), True, CurrentTime);
  } else {
    // Releasing in reverse keeps modifiers held until the last key is up: Control, A goes down in
    // that order, then A and Control come up.
    for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it) {
      XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, *it), False, CurrentTime);
    }
  }
  XSync(dpy_, False);
}

void XProbe::unmap(uint64_t w) {
  XUnmapWindow(dpy_, w);
  XSync(dpy_, False);
}

// Bits 8 and 9 mark x and y as given; those for width and height stay clear, so the window keeps
// its size.
void XProbe::move(uint64_t w, int x, int y) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(dpy_, "_NET_MOVERESIZE_WINDOW", False);
  ev.xclient.format = 32;
  // North-west gravity, x and y given, from a pager.
  ev.xclient.data.l[0] = 1 | (1 << 8) | (1 << 9) | (2 << 12);
  ev.xclient.data.l[1] = x;
  ev.xclient.data.l[2] = y;
  XSendEvent(dpy_, DefaultRootWindow(dpy_), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(dpy_);
}

// Sent to the window itself, with an empty event mask, so it reaches the client that created it;
// the client decides whether to close.
void XProbe::request_close(uint64_t w) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy_, w, False, NoEventMask, &ev);
  XFlush(dpy_);
}

// A point outside the screen gives no image and so nullopt. The mask keeps the 24 colour bits,
// 0xRRGGBB on this display.
std::optional<uint32_t> XProbe::pixel(int x, int y) {
  XImage* img = XGetImage(dpy_, DefaultRootWindow(dpy_), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return std::nullopt;
  const unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return static_cast<uint32_t>(p & 0xFFFFFF);
}

uint64_t XProbe::make_click_target(const std::string& title, Rect where) {
  const int screen = DefaultScreen(dpy_);
  const Window w = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), where.x, where.y, where.w, where.h, 0,
                                       BlackPixel(dpy_, screen), WhitePixel(dpy_, screen));
  XStoreName(dpy_, w, title.c_str());
  char res_name[] = "clicktarget";
  char res_class[] = "ClickTarget";
  XClassHint cls{res_name, res_class};
  XSetClassHint(dpy_, w, &cls);
  XSizeHints hints{};
  // Marking position and size as chosen by the user asks the window manager to place the window
  // there and not by its own policy.
  hints.flags = USPosition | USSize;
  hints.x = where.x;
  hints.y = where.y;
  hints.width = where.w;
  hints.height = where.h;
  XSetWMNormalHints(dpy_, w, &hints);
  // Presses on the window arrive on this probe's connection, where clicks_on() counts them.
  XSelectInput(dpy_, w, ButtonPressMask);
  XMapWindow(dpy_, w);
  XSync(dpy_, False);
  targets_.emplace_back(w, 0);
  return w;
}

void XProbe::set_pid(uint64_t w, uint32_t pid) {
  // Format 32 data must be passed as longs, so the pid is widened first.
  const long value = pid;
  XChangeProperty(dpy_, w, XInternAtom(dpy_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
  XSync(dpy_, False);
}

void XProbe::iconify(uint64_t w) {
  XIconifyWindow(dpy_, w, DefaultScreen(dpy_));
  XSync(dpy_, False);
}

// Takes in the presses that have arrived, without waiting for more, and credits each to its own
// target, so asking about one loses none of another's. Counts add up over the probe's life; an
// unknown target gives 0.
int XProbe::clicks_on(uint64_t target) {
  XEvent ev;
  while (XCheckMaskEvent(dpy_, ButtonPressMask, &ev)) {
    for (auto& [w, n] : targets_) {
      if (w == ev.xbutton.window) ++n;
    }
  }
  for (auto& [w, n] : targets_) {
    if (w == target) return n;
  }
  return 0;
}

}  // namespace e2e

namespace e2e {

void XProbe::remove_net_wm_state(uint64_t w, const char* state) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(dpy_, "_NET_WM_STATE", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = 0;  // _NET_WM_STATE_REMOVE
  ev.xclient.data.l[1] = static_cast<long>(XInternAtom(dpy_, state, False));
  ev.xclient.data.l[3] = 2;  // from a pager
  XSendEvent(dpy_, DefaultRootWindow(dpy_), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(dpy_);
}

void XProbe::raise(uint64_t w) {
  XRaiseWindow(dpy_, w);
  XSync(dpy_, False);
}

// Bottom to top, and unlike stacking() this holds the frames and unmanaged windows that sit
// directly under the root.
std::vector<uint64_t> XProbe::root_children() {
  std::vector<uint64_t> out;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &n) && children) {
    out.assign(children, children + n);
    XFree(children);
  }
  return out;
}

// Climbs to the ancestor directly under the root, usually the window manager's frame, which can be
// matched with root_children(). Returns 0 when a window on the way is gone.
uint64_t XProbe::top_level(uint64_t w) {
  for (int i = 0; i < 64; ++i) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, w, &root, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    if (parent == root) return w;
    w = parent;
  }
  return w;
}

}  // namespace e2e
