/*
 * Puts a window of its own under a target window and gives it, as background, a blurred and
 * darkened copy of what is stacked beneath. place_below sets position, stacking order and the
 * stored rectangle; paint then samples, blurs, tints and hands the result to the server as a
 * pixmap. A first placement therefore has to come before set_accent_blur, and later placements
 * repaint until hide switches that off. The surface keeps one display connection for its lifetime,
 * while the brightness probe opens one per call.
 */
#include "platform/glass.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Xlib only: this file has no Qt, the glass thread keeps a display connection of its own.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include "platform/linux/x_errors.h"
#include "platform/linux/x_props.h"

namespace platform {

namespace {

// The acrylic look: a blur of about this many device pixels, with a faint dark tint
// (the 0x10 alpha of the accent's black gradient colour).
constexpr int kBlurRadius = 10;
// Each pass widens the reach by the radius, so three passes of 10 let a pixel influence others up
// to 30 away.
constexpr int kBlurPasses = 3;
constexpr uint32_t kTintAlpha = 0x10;
// What a compositing manager shows where no window and no root picture is.
constexpr uint32_t kBareRootColour = 0x808080;

// Windows of other processes come and go while they are read; their errors are
// expected and dropped by the process's one handler.
Display* open_display() { return x11::open_display(); }

// Rectangles that merely touch count as disjoint and give the empty Rect, which callers recognise
// by its zero width. For example {0, 0, 100, 100} and {90, -5, 20, 20} give {90, 0, 10, 15}.
Rect intersect(const Rect& a, const Rect& b) {
  const int l = std::max(a.x, b.x), t = std::max(a.y, b.y);
  const int r = std::min(a.x + a.w, b.x + b.w), btm = std::min(a.y + a.h, b.y + b.h);
  return r > l && btm > t ? Rect{l, t, r - l, btm - t} : Rect{};
}

Rect screen_rect(Display* d) {
  return {0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

struct Channels {
  uint32_t r = 0, g = 0, b = 0;
};

// One pixel of an image as 8-bit channels, from its visual's masks.
Channels channels(XImage* img, unsigned long pixel) {
  auto take = [pixel](unsigned long mask) -> uint32_t {
    // A zero mask has no set bit, so the search for the shift below would never end.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long max = mask >> shift;
    // Stretches the field to the full 0..255 range whatever its width: with mask 0xF800 the shift
    // is 11 and max is 31, so a field value of 16 becomes 16 * 255 / 31 = 131.
    return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / max);
  };
  return {take(img->red_mask), take(img->green_mask), take(img->blue_mask)};
}

// An RGB picture of a screen area, 0xRRGGBB per pixel.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
};

// Lays a window's image over the picture; 32-bit windows carry premultiplied alpha.
void lay_over(Picture& pic, XImage* img, int depth, int dx, int dy) {
  const bool alpha = depth == 32;
  for (int y = 0; y < img->height; ++y) {
    for (int x = 0; x < img->width; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      const Channels c = channels(img, p);
      // There is no bounds check here: the caller must have clipped the image so that, moved by dx
      // and dy, it lies inside the picture.
      uint32_t& out = pic.px[static_cast<size_t>(dy + y) * pic.w + dx + x];
      if (!alpha) {
        out = (c.r << 16) | (c.g << 8) | c.b;
        continue;
      }
      const uint32_t a = static_cast<uint32_t>((p >> 24) & 0xff);
      // The source is already multiplied by its alpha, so only the destination is scaled. With a =
      // 128, src = 64 and dst = 200 this gives 64 + 99 = 163. The cap keeps a colour brighter than
      // its alpha allows from spilling into the neighbouring channel.
      auto over = [a](uint32_t src, uint32_t dst) { return std::min<uint32_t>(255, src + dst * (255 - a) / 255); };
      out = (over(c.r, (out >> 16) & 0xff) << 16) | (over(c.g, (out >> 8) & 0xff) << 8) | over(c.b, out & 0xff);
    }
  }
}

// A separable box blur, a few passes: close enough to a Gaussian.
void blur(Picture& pic) {
  std::vector<uint32_t> line;
  auto run = [&](int count, int length, auto at) {
    for (int i = 0; i < count; ++i) {
      line.resize(static_cast<size_t>(length));
      // The results are written back in place, so the sliding sum has to read from this copy;
      // otherwise it would take in values that are already blurred.
      for (int k = 0; k < length; ++k) line[k] = *at(i, k);
      for (int shift : {16, 8, 0}) {
        int64_t sum = 0;
        // Positions past either end repeat the edge pixel, so the divisor stays 21 everywhere and
        // the borders do not darken.
        auto ch = [&](int k) { return static_cast<int64_t>((line[std::clamp(k, 0, length - 1)] >> shift) & 0xff); };
        for (int k = -kBlurRadius; k <= kBlurRadius; ++k) sum += ch(k);
        for (int k = 0; k < length; ++k) {
          uint32_t& out = *at(i, k);
          const uint32_t v = static_cast<uint32_t>(sum / (2 * kBlurRadius + 1));
          out = (out & ~(0xffu << shift)) | (v << shift);
          // Moves the window one step without adding it up again: after k = 0, which covers
          // -10..10, sample 11 enters and sample -10 leaves. The cost per pixel thus does not
          // depend on the radius.
          sum += ch(k + kBlurRadius + 1) - ch(k - kBlurRadius);
        }
      }
    }
  };
  for (int pass = 0; pass < kBlurPasses; ++pass) {
    run(pic.h, pic.w, [&](int row, int k) { return &pic.px[static_cast<size_t>(row) * pic.w + k]; });
    // The same routine runs down the columns, where neighbouring samples lie pic.w entries apart.
    run(pic.w, pic.h, [&](int col, int k) { return &pic.px[static_cast<size_t>(k) * pic.w + col]; });
  }
}

void tint(Picture& pic) {
  for (uint32_t& p : pic.px) {
    // Mixing with black only scales the channel, here by 239/255: 255 becomes 239 and 128 becomes
    // 119.
    auto dim = [](uint32_t c) { return c * (255 - kTintAlpha) / 255; };
    p = (dim((p >> 16) & 0xff) << 16) | (dim((p >> 8) & 0xff) << 8) | dim(p & 0xff);
  }
}

// Climbs from a client window to its ancestor directly under the root, which is the frame when a
// window manager has reparented it. Returns 0 when a query fails, for instance because the window
// has gone. The bound of 64 steps ends the climb even if the tree keeps changing meanwhile.
Window top_level_of(Display* d, Window w) {
  const Window root = DefaultRootWindow(d);
  for (int depth = 0; depth < 64; ++depth) {
    Window r = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &r, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
  return w;
}

bool compositor_running(Display* d) {
  // By convention a compositing manager owns a selection named after its screen, "_NET_WM_CM_S0"
  // for screen 0, so having an owner means that one is running.
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
  return XGetSelectionOwner(d, XInternAtom(d, name.c_str(), False)) != 0;
}

// Construction may stop early and leave win_ at 0; has_window reports that, and the methods that
// change the window then return without doing anything. blurred_ links the calls: set_accent_blur
// sets it, place_below repaints while it holds, and hide clears it.
class X11GlassSurface final : public GlassSurface {
 public:
  X11GlassSurface() {
    d_ = open_display();
    if (!d_) return;
    int event_base = 0, error_base = 0;
    // The window depends on the shape extension for its outline and for letting clicks through, so
    // without it no window is made.
    if (!XShapeQueryExtension(d_, &event_base, &error_base)) return;
    const int screen = DefaultScreen(d_);
    XSetWindowAttributes attrs{};
    // Not managed: no frame, no focus, no taskbar entry; stacked by us alone.
    attrs.override_redirect = True;
    attrs.background_pixel = kBareRootColour;
    // The size is a placeholder and the window stays unmapped until place_below. Depth and visual
    // come from the root, which is why paint can build its pixmap with the screen's defaults.
    win_ = XCreateWindow(d_, RootWindow(d_, screen), 0, 0, 10, 10, 0, CopyFromParent, InputOutput, CopyFromParent,
                         CWOverrideRedirect | CWBackPixel, &attrs);
    if (!win_) return;
    XStoreName(d_, win_, kGlassWindowTitle);
    XChangeProperty(d_, win_, XInternAtom(d_, "_NET_WM_NAME", False), XInternAtom(d_, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(kGlassWindowTitle),
                    static_cast<int>(std::string(kGlassWindowTitle).size()));
    XClassHint cls{const_cast<char*>(kGlassWindowClass), const_cast<char*>(kGlassWindowClass)};
    XSetClassHint(d_, win_, &cls);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = False;
    XSetWMHints(d_, win_, &hints);
    // Clicks fall through to whatever lies below.
    XShapeCombineRectangles(d_, win_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    XSync(d_, False);
  }

  ~X11GlassSurface() override {
    if (d_) {
      if (win_) XDestroyWindow(d_, win_);
      XCloseDisplay(d_);
    }
  }

  bool has_window() const override { return win_ != 0; }

  void dispatch() override {
    if (!d_) return;
    // Events are read only to be dropped; left alone they would pile up in the connection's queue.
    while (XPending(d_)) {
      XEvent ev;
      XNextEvent(d_, &ev);  // the picture is the window's background: nothing to draw
    }
  }

  GlassTargetState target_state(NativeWindow target) override {
    GlassTargetState out;
    if (!d_ || !target) return out;
    XWindowAttributes attrs;
    // A target that has been destroyed fails here, and the caller gets the default state with
    // exists left unset.
    if (!XGetWindowAttributes(d_, target, &attrs)) return out;
    out.exists = true;
    out.visible = attrs.map_state == IsViewable;
    out.minimised = x11::net_wm_state_has(d_, target, "_NET_WM_STATE_HIDDEN");
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a frame, so the target's
    // own origin is translated to root coordinates instead.
    XTranslateCoordinates(d_, target, DefaultRootWindow(d_), 0, 0, &x, &y, &child);
    out.left = x;
    out.top = y;
    return out;
  }

  void hide() override {
    if (!win_) return;
    XUnmapWindow(d_, win_);
    XFlush(d_);
    mapped_ = false;
    // After a hide, place_below maps the window again but does not repaint it until
    // set_accent_blur is called once more.
    blurred_ = false;
  }

  void set_shape(int32_t w, int32_t h, int32_t radius, const std::vector<RoundedRect>& shape) override {
    if (!win_ || w <= 0 || h <= 0) return;
    const Pixmap mask = XCreatePixmap(d_, win_, static_cast<unsigned>(w), static_cast<unsigned>(h), 1);
    if (!mask) return;
    GC gc = XCreateGC(d_, mask, 0, nullptr);
    // A new pixmap has undefined contents, so the whole mask is cleared before the visible parts
    // are set to 1.
    XSetForeground(d_, gc, 0);
    XFillRectangle(d_, mask, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XSetForeground(d_, gc, 1);
    // With no rectangle or just one, the outline is the full w by h area with the given radius,
    // and a single list entry is not looked at. From two on, the outline is the union of the
    // rectangles.
    if (shape.size() < 2) {
      fill_rounded(mask, gc, {0, 0, w, h, radius});
    } else {
      for (const RoundedRect& r : shape) fill_rounded(mask, gc, r);
    }
    XFreeGC(d_, gc);
    // The server turns the mask into a region of its own during this request, so the pixmap can be
    // freed right after it.
    XShapeCombineMask(d_, win_, ShapeBounding, 0, 0, mask, ShapeSet);
    XFreePixmap(d_, mask);
    XFlush(d_);
  }

  void place_below(NativeWindow target, int32_t x, int32_t y, int32_t w, int32_t h) override {
    if (!win_ || w <= 0 || h <= 0) return;
    place_ = {x, y, w, h};
    XWindowChanges ch{};
    ch.x = x;
    ch.y = y;
    ch.width = w;
    ch.height = h;
    ch.stack_mode = Below;
    // The server accepts as sibling only a window with the same parent, hence the target's
    // top-level ancestor and not the target itself.
    ch.sibling = top_level_of(d_, target);
    unsigned mask = CWX | CWY | CWWidth | CWHeight | CWStackMode;
    // Without a sibling, Below means the bottom of the whole stack; that is the fallback when the
    // target's ancestor cannot be found.
    if (ch.sibling && ch.sibling != win_) mask |= CWSibling;
    XConfigureWindow(d_, win_, mask, &ch);
    if (!mapped_) {
      XMapWindow(d_, win_);
      mapped_ = true;
    }
    // As the window is override-redirect, no window manager steps in: after the sync it has its
    // new place in the stack, which sample_behind relies on to know where to stop.
    XSync(d_, False);
    // A repaint that fails leaves the former background and blurred_ as they are, so the next
    // placement tries again.
    if (blurred_) paint();
  }

  bool set_accent_blur() override {
    blurred_ = paint();
    return blurred_;
  }

  BlurCapability probe_blur() override {
    // Without a compositing manager the windows below keep no picture of their own,
    // and the overlay itself is not see-through: nothing to blur, nothing to see.
    if (!d_ || !compositor_running(d_)) return BlurCapability::no;
    // Only whether pixels could be read matters, not how bright they are: a black corner yields 0
    // and still counts as yes.
    return sample_screen_brightness(0, 0) ? BlurCapability::yes : BlurCapability::no;
  }

 private:
  void fill_rounded(Pixmap mask, GC gc, const RoundedRect& r) {
    // The radius is held to half the shorter side, so the corner circles never reach past the
    // rectangle: a 100 by 40 rectangle with radius 30 is drawn with 20.
    const int rad = std::clamp(static_cast<int>(r.r), 0, std::min(r.w, r.h) / 2);
    if (rad == 0) {
      XFillRectangle(d_, mask, gc, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
      return;
    }
    const unsigned dia = static_cast<unsigned>(2 * rad);
    // Two crossing bars cover everything but the corners, and a full circle in each corner rounds
    // it off. The overlaps do no harm, as each shape just sets bits to 1.
    XFillRectangle(d_, mask, gc, r.x + rad, r.y, static_cast<unsigned>(r.w - 2 * rad), static_cast<unsigned>(r.h));
    XFillRectangle(d_, mask, gc, r.x, r.y + rad, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h - 2 * rad));
    // Arc angles are counted in 64ths of a degree, so 360 * 64 is the full circle.
    XFillArc(d_, mask, gc, r.x, r.y, dia, dia, 0, 360 * 64);
    XFillArc(d_, mask, gc, r.x + r.w - 2 * rad, r.y, dia, dia, 0, 360 * 64);
    XFillArc(d_, mask, gc, r.x, r.y + r.h - 2 * rad, dia, dia, 0, 360 * 64);
    XFillArc(d_, mask, gc, r.x + r.w - 2 * rad, r.y + r.h - 2 * rad, dia, dia, 0, 360 * 64);
  }

  // The screen behind the backing, read window by window from the bottom up to it.
  bool sample_behind(Picture& pic) {
    // Reading is limited to the part on the screen, since the server refuses image requests that
    // reach outside it. The picture still has the full size of the placement, and its off-screen
    // part keeps the base grey.
    const Rect area = intersect(place_, screen_rect(d_));
    pic.w = place_.w;
    pic.h = place_.h;
    pic.px.assign(static_cast<size_t>(pic.w) * pic.h, kBareRootColour);
    if (area.w == 0) return false;
    const Window root = DefaultRootWindow(d_);
    lay_root_picture(pic, area);
    Window r = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d_, root, &r, &parent, &children, &n) || !children) return false;
    // Stopping at the backing window keeps out the target and everything else above, and also
    // keeps the earlier blur from feeding into the new one.
    for (unsigned i = 0; i < n && children[i] != win_; ++i) {  // bottom to top
      XWindowAttributes a;
      // Skips windows that have gone since the query, those not on view, and input-only windows,
      // which have no pixels to read.
      if (!XGetWindowAttributes(d_, children[i], &a) || a.map_state != IsViewable || a.c_class != InputOutput) {
        continue;
      }
      // a.x and a.y name the outer corner of the border, while image requests count from the
      // inside of it.
      const Rect content{a.x + a.border_width, a.y + a.border_width, a.width, a.height};
      const Rect part = intersect(content, area);
      if (part.w == 0) continue;
      // Source coordinates are relative to the window: if its content starts at x = -50 and the
      // part at 0, reading begins at column 50.
      XImage* img = XGetImage(d_, children[i], part.x - content.x, part.y - content.y, static_cast<unsigned>(part.w),
                              static_cast<unsigned>(part.h), AllPlanes, ZPixmap);
      if (!img) continue;
      // Destination coordinates are relative to the placement, not to the clipped area: with
      // place_.x = -20 a part starting at screen column 0 lands in picture column 20.
      lay_over(pic, img, a.depth, part.x - place_.x, part.y - place_.y);
      XDestroyImage(img);
    }
    XFree(children);
    return true;
  }

  // The desktop's picture when one is set, as the compositing manager draws it.
  void lay_root_picture(Picture& pic, const Rect& area) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    Pixmap root_pixmap = 0;
    if (XGetWindowProperty(d_, DefaultRootWindow(d_), XInternAtom(d_, "_XROOTPMAP_ID", False), 0, 1, False, XA_PIXMAP,
                           &type, &format, &n, &after, &data) == Success &&
        data) {
      // Xlib hands out format 32 items as longs even where these have 64 bits, which matches the
      // size of a Pixmap id.
      if (type == XA_PIXMAP && format == 32 && n == 1) root_pixmap = *reinterpret_cast<const Pixmap*>(data);
      XFree(data);
    }
    if (!root_pixmap) return;
    Window r = 0;
    int px = 0, py = 0;
    unsigned pw = 0, ph = 0, bw = 0, depth = 0;
    // The property can outlive the pixmap it names; the query then fails and the picture keeps its
    // base colour.
    if (!XGetGeometry(d_, root_pixmap, &r, &px, &py, &pw, &ph, &bw, &depth)) return;
    const Rect part = intersect(area, {0, 0, static_cast<int>(pw), static_cast<int>(ph)});
    if (part.w == 0) return;
    if (XImage* img = XGetImage(d_, root_pixmap, part.x, part.y, static_cast<unsigned>(part.w),
                                static_cast<unsigned>(part.h), AllPlanes, ZPixmap)) {
      lay_over(pic, img, 24, part.x - place_.x, part.y - place_.y);
      XDestroyImage(img);
    }
  }

  bool paint() {
    Picture pic;
    if (!sample_behind(pic)) return false;
    blur(pic);
    tint(pic);
    const int screen = DefaultScreen(d_);
    Visual* visual = DefaultVisual(d_, screen);
    const int depth = DefaultDepth(d_, screen);
    // Allocated with malloc because XDestroyImage releases the pixel data with free.
    char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(pic.w) * pic.h * 4));
    if (!buffer) return false;
    XImage* img = XCreateImage(d_, visual, static_cast<unsigned>(depth), ZPixmap, 0, buffer,
                               static_cast<unsigned>(pic.w), static_cast<unsigned>(pic.h), 32, 0);
    if (!img) {
      std::free(buffer);
      return false;
    }
    auto scale = [](uint32_t v, unsigned long mask) -> unsigned long {
      if (!mask) return 0;
      int shift = 0;
      while (!((mask >> shift) & 1)) ++shift;
      // The reverse of the stretching in channels: for mask 0xF800 a value of 200 becomes 200 * 31
      // / 255 = 24, shifted to 0xC000.
      return ((v * (mask >> shift)) / 255) << shift;
    };
    for (int y = 0; y < pic.h; ++y) {
      for (int x = 0; x < pic.w; ++x) {
        const uint32_t p = pic.px[static_cast<size_t>(y) * pic.w + x];
        XPutPixel(img, x, y,
                  scale((p >> 16) & 0xff, visual->red_mask) | scale((p >> 8) & 0xff, visual->green_mask) |
                      scale(p & 0xff, visual->blue_mask));
      }
    }
    // A background pixmap must have the depth of its window; both have the depth of the root here.
    const Pixmap pm = XCreatePixmap(d_, win_, static_cast<unsigned>(pic.w), static_cast<unsigned>(pic.h),
                                    static_cast<unsigned>(depth));
    GC gc = XCreateGC(d_, pm, 0, nullptr);
    XPutImage(d_, pm, gc, img, 0, 0, 0, 0, static_cast<unsigned>(pic.w), static_cast<unsigned>(pic.h));
    XFreeGC(d_, gc);
    XDestroyImage(img);  // frees the buffer too
    // As the window's background the server redraws it on every exposure by itself.
    XSetWindowBackgroundPixmap(d_, win_, pm);
    // The server holds on to the pixmap while it serves as background, so only our name for it is
    // given up.
    XFreePixmap(d_, pm);
    // Setting a background does not change what is already on the screen; clearing the window
    // makes the new one show.
    XClearWindow(d_, win_);
    XFlush(d_);
    return true;
  }

  Display* d_ = nullptr;
  Window win_ = 0;
  bool mapped_ = false;
  bool blurred_ = false;
  // The last requested rectangle in root coordinates, kept so that paint knows which part of the
  // screen to sample and how large the picture is.
  Rect place_;
};

}  // namespace

// The result is never null, even when no display could be opened; callers learn from has_window
// whether it is usable.
std::unique_ptr<GlassSurface> create_glass_backing_window() { return std::make_unique<X11GlassSurface>(); }

std::optional<int> sample_screen_brightness(int32_t x, int32_t y) {
  Display* d = open_display();
  if (!d) return std::nullopt;
  std::optional<int> out;
  // Near the right or bottom edge the block shrinks, for instance to 3 columns at x = width - 3,
  // and for a point off the screen nothing may be left, which gives no value.
  const Rect block = intersect({x, y, 8, 8}, screen_rect(d));
  if (block.w > 0) {
    if (XImage* img = XGetImage(d, DefaultRootWindow(d), block.x, block.y, static_cast<unsigned>(block.w),
                                static_cast<unsigned>(block.h), AllPlanes, ZPixmap)) {
      uint64_t sum = 0, count = 0;
      for (int j = 0; j < img->height; ++j) {
        for (int i = 0; i < img->width; ++i) {
          const Channels c = channels(img, XGetPixel(img, i, j));
          // Brightness is the strongest channel, so a pixel of (200, 40, 10) counts as 200; the
          // result is the mean of these, rounded down.
          sum += std::max({c.r, c.g, c.b});
          ++count;
        }
      }
      XDestroyImage(img);
      if (count) out = static_cast<int>(sum / count);
    }
  }
  XCloseDisplay(d);
  return out;
}

}  // namespace platform
