/*
 * Keeps the figures of one drag and works out where a resized window goes. Samples go one by one
 * into a DragStats the caller owns, whose gaps are what frame_figures sums up; one_decimal and
 * monitor_text turn values into text. No state is kept here between calls.
 */
#include "overlay/drag_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

bool drag_sampler_step(DragStats& stats, double t, int32_t x, int32_t y) {
  // The first sample has no predecessor and gives no gap; a time that repeats or runs back is left
  // out too.
  if (stats.last_time && t > *stats.last_time) stats.gaps.push_back(t - *stats.last_time);
  stats.last_time = t;
  stats.end_time = t;
  if (x == stats.last_x && y == stats.last_y) return false;
  const int64_t step = std::max(std::llabs(int64_t{x} - stats.last_x), std::llabs(int64_t{y} - stats.last_y));
  stats.largest_step = std::max(stats.largest_step, step);
  stats.last_x = x;
  stats.last_y = y;
  ++stats.moves;
  return true;
}

FrameFigures frame_figures(std::vector<double> gaps) {
  if (gaps.empty()) return {};
  std::sort(gaps.begin(), gaps.end());
  const double last = static_cast<double>(gaps.size() - 1);
  // With four gaps last is 3, so p50 takes index round(1.5) = 2 and p95 takes round(2.85) = 3.
  const auto at = [&](double q) { return gaps[static_cast<size_t>(std::round(q * last))]; };
  return {at(0.5), at(0.95), gaps.back()};
}

std::string one_decimal(double v) {
  if (!std::isfinite(v)) return "0.0";
  // Rounding first sends 0.25 to 0.3, where %.1f alone could print 0.2.
  const double tenths = std::round(v * 10.0);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", tenths / 10.0);
  return buf;
}

std::string monitor_text(const std::optional<MonitorRect>& m) {
  if (!m) return "none";
  return std::to_string(m->left) + "," + std::to_string(m->top) + " " + std::to_string(m->width()) + "x" +
         std::to_string(m->height());
}

std::optional<ResizePlace> resize_place_target(int64_t x, int64_t y, double dx, double dy, double scale) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return std::nullopt;
  if (!std::isfinite(scale) || scale <= 0) scale = 1.0;
  const auto one = [&](int64_t base, double d) {
    const double off = std::round(std::clamp(d, -double{kPlaceLimit}, double{kPlaceLimit}) * scale);
    // Wide arithmetic: the page's base may be any 32-bit value.
    const double sum = static_cast<double>(base) + off;
    return static_cast<int32_t>(std::clamp(sum, -double{kPlaceLimit}, double{kPlaceLimit}));
  };
  return ResizePlace{one(x, dx), one(y, dy)};
}
