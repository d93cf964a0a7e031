#pragma once
// Glass: a blurred backing behind an overlay page's panels. The page asks with
// `overlay_glass`; the `ombrik-glass` thread keeps the backing window below the
// overlay window every 16 ms, hides it while the simulator runs, and never shows it
// on a desktop that cannot blur. While nothing can show it (the glass off, a desktop
// that cannot blur, the window hidden by hide all) the thread waits for the page's
// next ask or the window's return instead.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "applog.h"
#include "common/geom.h"
#include "common/result.h"
#include "platform/glass.h"

inline constexpr size_t kMaxGlassRects = 64;

// Each page rectangle [x, y, w, h, r, ...] in CSS pixels, scaled and rounded. Short,
// non-finite or empty ones are skipped; at most 64 are taken. An element that is not
// a list of numbers is an error in the command's usual words.
Result<std::vector<RoundedRect>> glass_rects_from_page(const nlohmann::json& rects, double scale);

struct GlassBox {
  bool valid = false;
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  int32_t radius = 0;
  std::vector<RoundedRect> shape;  // relative to the box; empty for one panel
};

GlassBox glass_box(const std::vector<RoundedRect>& rects);

// The process-wide glass state; each part has its own lock, held only to copy.
struct GlassTarget {
  platform::NativeWindow handle = 0;
  uint64_t generation = 0;
  bool on = false;
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  int32_t radius = 0;
};

struct GlassStatus {
  uint64_t applied = 0;
  bool shown = false;
};

struct GlassState {
  std::mutex target_mutex;
  GlassTarget target;
  std::condition_variable target_changed;  // a new target, or a wake
  bool woken = false;                       // under target_mutex
  std::mutex shape_mutex;
  std::vector<RoundedRect> shape;
  std::mutex status_mutex;
  GlassStatus status;
  std::mutex log_mutex;
  std::optional<std::pair<bool, platform::BlurCapability>> last_log;

  std::atomic<uint8_t> blur{0};  // BlurCapability; never reset once measured
  std::atomic<bool> sim_running{false};
  std::atomic<bool> thread_started{false};
  std::atomic<bool> first_call_done{false};

  GlassTarget read_target();
  // Wakes the glass thread's wait (a new target is set under the lock, then this).
  void wake();
  // Waits until the target's generation is not `seen` or a wake came, at most `most`;
  // whether one of them came.
  bool wait_change(uint64_t seen, std::chrono::milliseconds most);
  std::vector<RoundedRect> read_shape();
  GlassStatus read_status();
  platform::BlurCapability blur_capability() const;
};

GlassState& glass_state();  // the process's own

using GlassClock = std::function<std::chrono::steady_clock::time_point()>;

// One pass of the glass thread after its messages are handled: the simulator check,
// the one-time blur probe, then the backing hidden or placed and the status published.
class GlassPasses {
 public:
  GlassPasses(GlassState& state, platform::GlassSurface& surface, std::function<bool()> sim_running, GlassClock now);
  void pass();
  bool shown() const { return shown_; }
  // After a pass: the backing is hidden and no pass can show it before the page asks
  // again (the glass off, no window or size, a desktop that cannot blur).
  bool idle() const { return idle_; }
  uint64_t generation() const { return generation_; }

 private:
  GlassState& state_;
  platform::GlassSurface& surface_;
  std::function<bool()> sim_running_;
  GlassClock now_;
  std::optional<std::chrono::steady_clock::time_point> sim_checked_;
  bool shown_ = false;
  bool idle_ = false;
  uint64_t generation_ = 0;
  bool accent_ = false;
  int32_t x_ = 0, y_ = 0, w_ = 0, h_ = 0, radius_ = 0;
  std::vector<RoundedRect> shape_;
  std::chrono::steady_clock::time_point placed_{};
};

// The body of the `ombrik-glass` thread: makes the backing and runs a pass every
// 16 ms until the process ends; while a pass is idle, or the window is hidden by hide
// all, it waits for a change (at most a second) instead.
void glass_backing_loop(GlassState& state);

// What `overlay_glass` needs of the overlay window and the thread; filled by the
// command table, faked in tests.
struct GlassHost {
  std::function<bool()> has_window;                  // an overlay window of this process
  std::function<double()> scale;                     // 1.0 when unreadable
  std::function<platform::NativeWindow()> handle;    // 0 when none
  std::function<void(platform::NativeWindow)> reset_window;  // own region and accent, once
  std::function<bool()> start_thread;                // false when it cannot start
  std::function<void(std::chrono::milliseconds)> sleep;
};

// `overlay_glass`: true when the glass is shown with its blur behind it.
Result<bool> overlay_glass(GlassState& state, const GlassHost& host, bool on, const nlohmann::json& rects,
                           const applog::Log& log);
