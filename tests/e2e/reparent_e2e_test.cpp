// An overlay window under a reparenting window manager that frames it the way openbox
// does: the frame is made at the screen's corner, the window is reparented into it and
// configured there, and only then is the frame moved to the window's place, without a
// word to the window's client. Here the test is that window manager, so it chooses the
// moment: the overlay's toolkit has taken in the configure while the frame still sat at
// the corner, and the page fits the window after the frame has moved.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "overlay_fixture.h"
#include "overlay_run.h"
#include "test_util.h"
#include "x_session.h"

// Last: Xlib's macros (Status, None, ...) would break the headers above.
#include <X11/Xlib.h>

using nlohmann::json;

namespace {

class FramingWindowManager {
 public:
  explicit FramingWindowManager(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
    if (!d_) return;
    XSelectInput(d_, DefaultRootWindow(d_), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(d_, False);
  }
  ~FramingWindowManager() {
    if (d_) XCloseDisplay(d_);
  }
  FramingWindowManager(const FramingWindowManager&) = delete;
  FramingWindowManager& operator=(const FramingWindowManager&) = delete;
  bool ok() const { return d_ != nullptr; }

  // Answers the requests that have come: a map request frames the window at the
  // corner; a configure request of the framed window is honoured, its place moving the
  // frame, its size the frame and the window, and the client is told where it is.
  void pump() {
    while (XPending(d_)) {
      XEvent ev;
      XNextEvent(d_, &ev);
      if (ev.type == MapRequest && holding_) {
        held_ = ev.xmaprequest.window;
        ++map_requests_;
      } else if (ev.type == MapRequest) {
        frame(ev.xmaprequest.window);
      } else if (ev.type == ConfigureRequest) {
        configure(ev.xconfigurerequest);
      } else if (ev.type == UnmapNotify && ev.xunmap.send_event) {
        ++withdrawals_;  // a client withdrawing its window (ICCCM)
      }
    }
    XSync(d_, False);
  }

  bool framed() const { return frame_ != 0; }

  // A busy window manager: map requests wait until `release`, which frames the window.
  void hold() { holding_ = true; }
  void release() {
    holding_ = false;
    if (held_) frame(held_);
    XSync(d_, False);
  }
  int map_requests() const { return map_requests_; }
  int withdrawals() const { return withdrawals_; }

  // A slower window manager: the frame made at the corner stays unmapped until `place`,
  // and until then a configure request of the window also sets where it will go.
  void map_frame_when_placed() { map_at_place_ = true; }

  // Moves the frame to where the window asked to be when it was mapped (or since, see
  // above) and shows it.
  void place() {
    XMoveWindow(d_, frame_, asked_x_, asked_y_);
    if (map_at_place_) XMapWindow(d_, frame_);
    placed_ = true;
    XSync(d_, False);
  }

 private:
  void frame(Window client) {
    XWindowAttributes a;
    if (frame_ || !XGetWindowAttributes(d_, client, &a)) {
      XMapWindow(d_, client);
      return;
    }
    client_ = client;
    asked_x_ = a.x;
    asked_y_ = a.y;
    frame_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, static_cast<unsigned>(a.width),
                                 static_cast<unsigned>(a.height), 0, 0, 0);
    XSelectInput(d_, frame_, SubstructureRedirectMask | SubstructureNotifyMask);
    XReparentWindow(d_, client, frame_, 1, 1);
    // The window's own configure inside the frame: the client hears of it while the
    // frame is still at the corner.
    XMoveWindow(d_, client, 0, 0);
    XMapWindow(d_, client);
    if (!map_at_place_) XMapWindow(d_, frame_);
  }

  void configure(const XConfigureRequestEvent& req) {
    if (req.window != client_) {
      XWindowChanges ch{};
      ch.x = req.x;
      ch.y = req.y;
      ch.width = req.width;
      ch.height = req.height;
      ch.border_width = req.border_width;
      XConfigureWindow(d_, req.window, req.value_mask & (CWX | CWY | CWWidth | CWHeight | CWBorderWidth), &ch);
      return;
    }
    XWindowAttributes f;
    XWindowAttributes c;
    if (!XGetWindowAttributes(d_, frame_, &f) || !XGetWindowAttributes(d_, client_, &c)) return;
    const int x = req.value_mask & CWX ? req.x : f.x;
    const int y = req.value_mask & CWY ? req.y : f.y;
    const int w = req.value_mask & CWWidth ? req.width : c.width;
    const int h = req.value_mask & CWHeight ? req.height : c.height;
    if (map_at_place_ && !placed_) {
      if (req.value_mask & CWX) asked_x_ = req.x;
      if (req.value_mask & CWY) asked_y_ = req.y;
    }
    XMoveResizeWindow(d_, frame_, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XResizeWindow(d_, client_, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XEvent notify{};
    notify.xconfigure.type = ConfigureNotify;
    notify.xconfigure.event = client_;
    notify.xconfigure.window = client_;
    notify.xconfigure.x = x;
    notify.xconfigure.y = y;
    notify.xconfigure.width = w;
    notify.xconfigure.height = h;
    XSendEvent(d_, client_, False, StructureNotifyMask, &notify);
  }

  Display* d_ = nullptr;
  Window client_ = 0;
  Window frame_ = 0;
  int asked_x_ = 0, asked_y_ = 0;
  bool map_at_place_ = false;
  bool placed_ = false;
  bool holding_ = false;
  Window held_ = 0;
  int map_requests_ = 0;
  int withdrawals_ = 0;
};

class ReparentE2E : public e2e::OverlayWindowTest {};

// Waits until the window manager has framed the test overlay and the toolkit has taken
// in the configure made at the corner; the overlay's page then, or none.
std::unique_ptr<e2e::CdpPage> framed_at_the_corner(FramingWindowManager& wm, const e2e::OverlayRun& run) {
  if (!run.started() || !e2e::wait_for([&] {
        wm.pump();
        return wm.framed();
      })) {
    return nullptr;
  }
  auto page = e2e::CdpPage::connect(run.devtools_port(), "ombrik://localhost/");
  if (!page || !e2e::wait_for([&] {
        wm.pump();
        return page->eval("window.screenX + ',' + window.screenY") == std::optional<json>("0,0");
      })) {
    return nullptr;
  }
  return page;
}

}  // namespace

TEST_F(ReparentE2E, FitAfterTheFrameMovedKeepsTheWindowInItsPlace) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  FramingWindowManager wm(x_->display());
  ASSERT_TRUE(wm.ok());

  e2e::OverlayRun run(*x_, dir_.path(), "test", {"--x", "700", "--y", "70"});
  const auto page = framed_at_the_corner(wm, run);
  ASSERT_TRUE(page);
  wm.place();
  const std::optional<uint64_t> win = probe_->find_window("Ombrik test overlay");
  ASSERT_TRUE(win);
  ASSERT_TRUE(e2e::wait_for([&] {
    const auto r = probe_->rect(*win);
    return r && r->x == 700 && r->y == 70;
  }));

  // The page asks for a smaller window; the window keeps its place.
  ASSERT_TRUE(page->eval("OmbrikBridge.invoke('overlay_fit', {cssW: 200, cssH: 100, inset: [0, 0, 0, 0]})"));
  ASSERT_TRUE(e2e::wait_for([&] {
    wm.pump();
    const auto r = probe_->rect(*win);
    return r && r->w == 200 && r->h == 100;
  }));
  const auto r = probe_->rect(*win);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->x, 700);
  EXPECT_EQ(r->y, 70);
}

// The Standings, its content ending on the screen's right edge, is fitted narrower while
// the window manager still holds it at the corner: the fit leaves it as it stands, and
// the fit once it is placed keeps the content's right edge on the screen's.
TEST_F(ReparentE2E, AnAnchoredWindowFittedWhileHeldAtTheCornerKeepsItsEdgeOncePlaced) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  FramingWindowManager wm(x_->display());
  ASSERT_TRUE(wm.ok());
  // Content 870..1280 on the 1280 px screen, a 10 px margin beyond its right edge.
  testutil::write_file(dir_ / "run/inset-standings.json", R"({"b":0,"l":0,"r":10,"t":0})");
  e2e::OverlayRun run(*x_, dir_.path(), "standings", {"--x", "870", "--y", "100", "--w", "420", "--h", "300"});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(e2e::wait_for([&] {
    wm.pump();
    return wm.framed();
  }));
  auto page = e2e::CdpPage::connect(run.devtools_port(), "ombrik://localhost/standings.html");
  ASSERT_TRUE(page);
  const std::optional<uint64_t> win = probe_->find_window("Ombrik Standings");
  ASSERT_TRUE(win);
  const std::string fit = "OmbrikBridge.invoke('overlay_fit', {cssW: 300, cssH: 300, inset: [0, 0, 10, 0]})";

  EXPECT_EQ(page->eval(fit), std::optional<json>("[]")) << "no room while the place is not known";
  wm.pump();
  const auto held = probe_->rect(*win);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->x, 0);
  EXPECT_EQ(held->w, 420) << "left as it stands";

  wm.place();
  ASSERT_TRUE(e2e::wait_for([&] {
    const auto r = probe_->rect(*win);
    return r && r->x == 870 && r->y == 100;
  }));
  // The overlay learns the new place from its own X events, after the probe sees it.
  EXPECT_TRUE(e2e::wait_for([&] { return page->eval(fit) == std::optional<json>("[1290,700]"); }));
  std::optional<e2e::Rect> r;
  EXPECT_TRUE(e2e::wait_for([&] {
    wm.pump();
    r = probe_->rect(*win);
    return r && r->w == 300 && r->x == 990;
  })) << (r ? std::to_string(r->x) + " " + std::to_string(r->w) : "no window");
  EXPECT_EQ(run.count_log("position_anchor", {{"right", true}, {"from_x", 870}, {"x", 990}}), 1u);
  EXPECT_EQ(run.count_log("overlay_fit"), 1u) << "the fit at the corner did nothing";
}

// The overlay checks its window every two seconds and maps it again when it is not on
// screen. A window manager that has not got round to the map yet must not see the window
// withdrawn and mapped anew: it would frame it, drop the frame and frame it again.
TEST_F(ReparentE2E, AWindowWaitingForTheWindowManagerIsAskedForAgainNotWithdrawn) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  FramingWindowManager wm(x_->display());
  ASSERT_TRUE(wm.ok());
  wm.hold();

  e2e::OverlayRun run(*x_, dir_.path(), "test", {"--x", "700", "--y", "70"});
  ASSERT_TRUE(run.started());
  // The check found the window off screen and repaired it while the map still waited.
  ASSERT_TRUE(e2e::wait_for([&] {
    wm.pump();
    return run.count_log("style_fix") >= 1;
  }));
  wm.pump();
  EXPECT_EQ(wm.withdrawals(), 0);
  EXPECT_GE(wm.map_requests(), 2);

  wm.release();
  const std::optional<uint64_t> win = probe_->find_window("Ombrik test overlay");
  ASSERT_TRUE(win);
  EXPECT_TRUE(e2e::wait_for([&] {
    wm.pump();
    return probe_->viewable(*win);
  }));
  EXPECT_EQ(wm.withdrawals(), 0);
}

// The window manager has framed the window at the corner but not yet placed or shown
// it, and the toolkit has taken in the corner, when the page fits the window: it still
// opens where it was asked to be, at the fitted size.
TEST_F(ReparentE2E, AWindowFittedBeforeItIsPlacedOpensInItsPlace) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  FramingWindowManager wm(x_->display());
  ASSERT_TRUE(wm.ok());
  wm.map_frame_when_placed();

  e2e::OverlayRun run(*x_, dir_.path(), "test", {"--x", "700", "--y", "70"});
  const auto page = framed_at_the_corner(wm, run);
  ASSERT_TRUE(page);
  const std::optional<uint64_t> win = probe_->find_window("Ombrik test overlay");
  ASSERT_TRUE(win);
  ASSERT_FALSE(probe_->viewable(*win));

  ASSERT_TRUE(page->eval("OmbrikBridge.invoke('overlay_fit', {cssW: 200, cssH: 100, inset: [0, 0, 0, 0]})"));
  std::optional<e2e::Rect> r;
  ASSERT_TRUE(e2e::wait_for([&] {
    wm.pump();
    r = probe_->rect(*win);
    return r && r->w == 200 && r->h == 100;
  }));
  wm.place();
  EXPECT_TRUE(e2e::wait_for([&] {
    wm.pump();
    r = probe_->rect(*win);
    return r && probe_->viewable(*win) && r->x == 700 && r->y == 70;
  })) << (r ? std::to_string(r->x) + "," + std::to_string(r->y) : "no window");
}
