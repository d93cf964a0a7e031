#pragma once
// The glass backing's window: a borderless window that never takes input or focus,
// kept just below an overlay window and cut to the shape of its panels, showing a
// blurred picture of what lies behind them. One per overlay process, owned by the
// glass thread: every call is made from that one thread.
//
// On Linux no window manager blurs for us. The window's picture is made here: the
// windows below it are read back (a compositing manager keeps each window's picture,
// so this works whatever covers them) and blurred. Without a compositing manager the
// overlay windows are not see-through and nothing behind them can be read, so glass
// cannot show there.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/geom.h"
#include "platform/window.h"

namespace platform {

inline constexpr const char* kGlassWindowClass = "OmbrikGlassBacking";
inline constexpr const char* kGlassWindowTitle = "Ombrik glass";

struct GlassTargetState {
  bool exists = false;
  bool visible = false;
  bool minimised = false;
  int32_t left = 0;  // the window's top-left on the screen, device pixels
  int32_t top = 0;
};

enum class BlurCapability : uint8_t { not_measured = 0, yes = 1, no = 2 };

class GlassSurface {
 public:
  virtual ~GlassSurface() = default;
  // False when the backing window could not be made; then it is never shown.
  virtual bool has_window() const = 0;
  // Handles whatever the window system sent the thread's windows.
  virtual void dispatch() = 0;
  virtual GlassTargetState target_state(NativeWindow target) = 0;
  virtual void hide() = 0;
  // One rounded rectangle of the whole size when `shape` has fewer than two entries,
  // else the union of the rounded panels (relative to the backing's top-left, device pixels).
  virtual void set_shape(int32_t w, int32_t h, int32_t radius, const std::vector<RoundedRect>& shape) = 0;
  // Moves and sizes the backing, stacks it directly below the target and shows it
  // without activating it. A backing already blurred is blurred again at its new place.
  virtual void place_below(NativeWindow target, int32_t x, int32_t y, int32_t w, int32_t h) = 0;
  // `set_accent_blur`: gives the backing its blurred picture; false when the screen
  // behind cannot be read.
  virtual bool set_accent_blur() = 0;
  // Whether glass can be shown on this desktop at all; measured once.
  virtual BlurCapability probe_blur() = 0;
};

// The X11 backing on a display connection of its own (`create_glass_backing_window`).
// Never null; `has_window` tells whether the window exists.
std::unique_ptr<GlassSurface> create_glass_backing_window();

// The average of the largest colour channel over the 8 × 8 screen block at (x, y), as
// shown; none when the screen cannot be read there.
std::optional<int> sample_screen_brightness(int32_t x, int32_t y);

}  // namespace platform
