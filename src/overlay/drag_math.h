#pragma once
// The bookkeeping of one drag: which samples moved the window, the gaps between
// frames and the figures logged at its end. No I/O, no clock.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/geom.h"

struct DragStats {
  std::optional<double> last_time;  // ms since the loop started
  std::vector<double> gaps;
  int32_t last_x = 0, last_y = 0;
  double end_time = 0;
  uint32_t moves = 0;
  int64_t largest_step = 0;
};

// One sample at time t (ms) and place (x, y); true when it moves the window.
bool drag_sampler_step(DragStats& stats, double t, int32_t x, int32_t y);

struct FrameFigures {
  double p50 = 0, p95 = 0, max = 0;
};
// Sorts the gaps; p50 at index round(0.5 (n-1)), p95 at round(0.95 (n-1)), the last one.
FrameFigures frame_figures(std::vector<double> gaps);

// "12.3": one decimal, halves away from zero.
std::string one_decimal(double v);

// "0,0 1920x1080", or "none".
std::string monitor_text(const std::optional<MonitorRect>& m);

// The place for `overlay_resize_place`: x + round(dx × s), y likewise, offsets and
// results limited to -20000..20000. None unless dx and dy are finite.
struct ResizePlace {
  int32_t x = 0, y = 0;
};
std::optional<ResizePlace> resize_place_target(int64_t x, int64_t y, double dx, double dy, double scale);

inline constexpr int32_t kPlaceLimit = 20000;
