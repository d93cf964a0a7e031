/*
 * Works out where an overlay window may stand. A stored place is first limited to a fixed range,
 * then reduced to the content inside its transparent margins, clamped into the monitor chosen for
 * that content, and turned back into a window corner. Dragging takes the same path with edge
 * snapping in place of the clamp, and keeps its locks in a state the caller holds between frames.
 * Sums are made in 64 bits and narrowed at the end, so extreme coordinates do not wrap.
 */
#include "overlay/placement.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "app_files.h"
#include "common/files.h"
#include "common/json_depth.h"
#include "common/safe_name.h"
#include "common/saturate.h"
#include "common/text.h"
#include "overlay/position_lock.h"
#include "platform/monitors.h"

namespace {

// Each extent stops at 0, since two negative ones would multiply to a positive area for a monitor
// that is apart on both axes. Edges that only touch give 0.
int64_t overlap_area(int64_t x, int64_t y, int64_t right, int64_t bottom, const MonitorRect& m) {
  const int64_t ow = std::max<int64_t>(0, std::min<int64_t>(right, m.right) - std::max<int64_t>(x, m.left));
  const int64_t oh = std::max<int64_t>(0, std::min<int64_t>(bottom, m.bottom) - std::max<int64_t>(y, m.top));
  return ow * oh;
}

// The nearest monitor to a point; the earlier one on equal distances.
std::optional<MonitorRect> nearest_monitor(int64_t px, int64_t py, const MonitorList& monitors) {
  std::optional<MonitorRect> best;
  uint64_t best_d = 0;
  for (const MonitorRect& m : monitors) {
    const uint64_t d = distance_to_rect(px, py, m);
    if (!best || d < best_d) best = m, best_d = d;
  }
  return best;
}

// Limits v to lo..hi when the span fits, else pins it to lo.
int64_t fit_span(int64_t v, int64_t size, int64_t lo, int64_t hi) {
  // The test also keeps the bounds of std::clamp in order. With 0..1920, a size of 400 at 1800
  // moves to 1520, while a size of 2000 goes to 0.
  if (size < hi - lo) return std::clamp(v, lo, hi - size);
  return lo;
}

}  // namespace

std::optional<MonitorRect> monitor_for_rect(int32_t x, int32_t y, int32_t w, int32_t h, const MonitorList& monitors) {
  const int64_t right = sat32(int64_t{x} + w);
  const int64_t bottom = sat32(int64_t{y} + h);
  std::optional<MonitorRect> best;
  int64_t best_area = 0;
  for (const MonitorRect& m : monitors) {
    const int64_t area = overlap_area(x, y, right, bottom, m);
    // Without the first test a monitor with no overlap would pass as 0 >= 0, and the
    // nearest-monitor fallback would not be reached.
    if (area > 0 && area >= best_area) best = m, best_area = area;
  }
  if (best) return best;
  if (monitors.empty()) return std::nullopt;
  if (monitors.size() == 1) return monitors.front();
  return nearest_monitor(int64_t{x} + w / 2, int64_t{y} + h / 2, monitors);
}

uint64_t distance_to_rect(int64_t px, int64_t py, const MonitorRect& m) {
  auto axis = [](int64_t p, int64_t lo, int64_t hi) -> uint64_t {
    if (p < lo) return static_cast<uint64_t>(lo - p);
    // `hi` is exclusive, hence the extra 1: for 0..1920, 1919 is inside, 1920 is 1 away and -3 is
    // 3 away.
    if (p >= hi) return static_cast<uint64_t>(p - hi + 1);
    return 0;
  };
  const uint64_t dx = axis(px, m.left, m.right);
  const uint64_t dy = axis(py, m.top, m.bottom);
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // A distance above 32 bits would overflow when squared, so it counts as the maximum.
  auto square = [&](uint64_t d) { return d > 0xFFFFFFFFull ? kMax : d * d; };
  const uint64_t sx = square(dx);
  const uint64_t sy = square(dy);
  // Compares by subtraction because the sum itself could wrap and make a far monitor look near.
  return sx > kMax - sy ? kMax : sx + sy;
}

bool rect_on_any_monitor(int32_t x, int32_t y, int32_t w, int32_t h, const MonitorList& monitors) {
  // A window of zero size counts as one pixel; otherwise its overlap would be 0 on every monitor.
  const int64_t right = sat32(int64_t{x} + std::max(w, 1));
  const int64_t bottom = sat32(int64_t{y} + std::max(h, 1));
  return std::any_of(monitors.begin(), monitors.end(),
                     [&](const MonitorRect& m) { return overlap_area(x, y, right, bottom, m) > 0; });
}

std::optional<MonitorRect> monitor_at_point(int32_t px, int32_t py, const MonitorList& monitors) {
  for (const MonitorRect& m : monitors) {
    if (m.left <= px && px < m.right && m.top <= py && py < m.bottom) return m;
  }
  // A single monitor is the answer even for a point outside it; an empty list falls through to
  // nullopt.
  if (monitors.size() == 1) return monitors.front();
  return nearest_monitor(px, py, monitors);
}

Point clamp_into_monitor(int32_t x, int32_t y, int32_t w, int32_t h, const MonitorList& monitors) {
  const std::optional<MonitorRect> m = monitor_for_rect(x, y, w, h, monitors);
  if (!m) return {x, y};
  // Each axis is fitted on its own. On a 1920 x 1080 monitor at 0,0, a 2500 x 300 rectangle at
  // 100,1000 goes to 0,780.
  return {sat32(fit_span(x, w, m->left, m->right)), sat32(fit_span(y, h, m->top, m->bottom))};
}

std::optional<MonitorRect> main_monitor(const MonitorList& monitors) {
  if (monitors.empty()) return std::nullopt;
  auto primary_it = std::find_if(monitors.begin(), monitors.end(), [](const MonitorRect& m) { return m.primary; });
  const MonitorRect p = primary_it != monitors.end() ? *primary_it : monitors.front();

  // The row: monitors that share at least half of the smaller height with the primary.
  std::vector<MonitorRect> row;
  for (const MonitorRect& m : monitors) {
    const int64_t overlap = std::max<int64_t>(0, std::min<int64_t>(m.bottom, p.bottom) - std::max<int64_t>(m.top, p.top));
    int64_t smaller = std::min(m.height(), p.height());
    // Keeps the threshold above zero, so a monitor without height cannot join the row on an
    // overlap of 0. For heights 1080 and 1440, an overlap of 540 is just enough.
    if (smaller < 2) smaller = 1;
    if (2 * overlap >= smaller) row.push_back(m);
  }
  // Happens only when the reference monitor itself has no height, as it otherwise overlaps itself
  // fully.
  if (row.empty()) return std::nullopt;

  int64_t min_left = row.front().left;
  int64_t max_right = row.front().right;
  for (const MonitorRect& m : row) {
    min_left = std::min<int64_t>(min_left, m.left);
    max_right = std::max<int64_t>(max_right, m.right);
  }
  // Kept doubled so that an odd sum loses no half pixel; the comparison below doubles the edges to
  // match.
  const int64_t twice_centre = min_left + max_right;

  for (const MonitorRect& m : row) {
    // The centre must lie more than one pixel inside the monitor. Three 1920-wide screens from 0
    // give 5760, and the middle one passes as 3842 < 5760 < 7678. Two such screens give 3840,
    // which lies on their seam, so neither passes and the primary is returned.
    if (!(2 * int64_t{m.left} + 2 < twice_centre && twice_centre < 2 * int64_t{m.right} - 2)) continue;
    const bool left_neighbour =
        std::any_of(row.begin(), row.end(), [&](const MonitorRect& o) { return o.right <= m.left; });
    const bool right_neighbour =
        std::any_of(row.begin(), row.end(), [&](const MonitorRect& o) { return o.left >= m.right; });
    return left_neighbour && right_neighbour ? m : p;
  }
  return p;
}

ContentRect content_rect(int32_t x, int32_t y, int32_t w, int32_t h, const ContentInsets& in) {
  // Left and top are limited first, and right and bottom get what remains. A width of 100 with l
  // 70 and r 50 keeps l 70, cuts r to 29 and leaves 1 pixel. The inner max keeps the upper bound
  // from falling below 0 for an empty window.
  const int64_t l = std::clamp<int64_t>(in.l, 0, std::max<int64_t>(int64_t{w} - 1, 0));
  const int64_t t = std::clamp<int64_t>(in.t, 0, std::max<int64_t>(int64_t{h} - 1, 0));
  const int64_t w1 = int64_t{w} - l;
  const int64_t h1 = int64_t{h} - t;
  const int64_t r = std::clamp<int64_t>(in.r, 0, std::max<int64_t>(w1 - 1, 0));
  const int64_t b = std::clamp<int64_t>(in.b, 0, std::max<int64_t>(h1 - 1, 0));
  ContentRect c;
  c.x = sat32(int64_t{x} + l);
  c.y = sat32(int64_t{y} + t);
  c.w = sat32(std::max<int64_t>(w1 - r, 1));
  c.h = sat32(std::max<int64_t>(h1 - b, 1));
  // Callers must subtract these applied insets, not the requested ones, to get back to the
  // window's corner.
  c.l = sat32(l), c.t = sat32(t), c.r = sat32(r), c.b = sat32(b);
  return c;
}

namespace {

// One axis of the snap: `pos` is the content's unsnapped edge, `size` its extent.
int64_t snap_axis(int64_t pos, int64_t size, int64_t lo, int64_t hi, std::optional<int32_t>& lock) {
  if (lock) {
    const int64_t v = *lock;
    // A held lock reaches further than a new one, which stops flicker at the border: content at 12
    // snaps to 0, stays there at 18 and is let go at 19. The lock also ends when its value is no
    // longer an edge position, as after a change of monitor or size.
    if (std::abs(pos - v) <= kSnapRelease && (v == lo || v == hi - size)) return v;
    lock.reset();
  }
  if (std::abs(pos - lo) <= kSnapDistance) {
    lock = sat32(lo);
    return lo;
  }
  // Tested after the near edge, which wins when both are in reach. With `hi` 1920 and a size of
  // 400, content at 1530 is 10 short of the edge and goes to 1520.
  if (std::abs(pos + size - hi) <= kSnapDistance) {
    lock = sat32(hi - size);
    return hi - size;
  }
  return pos;
}

}  // namespace

Point snap_while_dragging(int32_t x, int32_t y, int32_t w, int32_t h, const ContentInsets& insets,
                              const MonitorList& monitors, SnapState& state) {
  const ContentRect c = content_rect(x, y, w, h, insets);
  const std::optional<MonitorRect> m = monitor_for_rect(c.x, c.y, c.w, c.h, monitors);
  if (!m) return {x, y};
  const int64_t left = snap_axis(c.x, c.w, m->left, m->right, state.x_lock);
  const int64_t top = snap_axis(c.y, c.h, m->top, m->bottom, state.y_lock);
  // Turns the content's place back into the window's: content at 0 with a left inset of 30 puts
  // the window at -30.
  return {sat32(left - c.l), sat32(top - c.t)};
}

Result<std::filesystem::path> inset_file_path(const std::filesystem::path& app_dir, std::string_view name) {
  if (!is_safe_name_part(name)) return make_error("The overlay name cannot be used in a file name.");
  return app_dir / "run" / ("inset-" + std::string(name) + ".json");
}

ContentInsets content_insets_from_bytes(std::string_view bytes) {
  const nlohmann::json doc = parse_json_bounded(strip_utf8_bom(bytes)).value;
  ContentInsets in;
  if (!doc.is_object()) return in;
  auto side = [&](const char* key) -> int32_t {
    auto it = doc.find(key);
    if (it == doc.end()) return 0;
    int64_t v;
    // Tested first because is_number_integer is true for unsigned values too. A value beyond the
    // int64 range would turn negative in the cast, so it yields 0.
    if (it->is_number_unsigned()) {
      const uint64_t u = it->get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return 0;
      v = static_cast<int64_t>(u);
    } else if (it->is_number_integer()) {
      v = it->get<int64_t>();
    } else {
      return 0;  // a fraction or an exponent (even 12.0) counts as nothing
    }
    // Limited before narrowing: 2500 becomes 2000 and -5 becomes 0.
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, kInsetLimit));
  };
  in.l = side("l"), in.t = side("t"), in.r = side("r"), in.b = side("b");
  return in;
}

ContentInsets read_content_insets(const std::filesystem::path& app_dir, std::string_view name) {
  const Result<std::filesystem::path> path = inset_file_path(app_dir, name);
  if (!path) return {};
  const FileRead read = read_app_file(*path, kSmallFileMaxBytes);
  if (!read.ok()) return {};
  return content_insets_from_bytes(read.bytes);
}

Point final_overlay_position_on(const MonitorList& full_rects, bool locked, const ContentInsets& insets,
                                    int64_t x, int64_t y, int32_t w, int32_t h) {
  // Limited while still 64 bits wide, so the cast cannot change the value.
  const int32_t lx = static_cast<int32_t>(std::clamp<int64_t>(x, -20000, 20000));
  const int32_t ly = static_cast<int32_t>(std::clamp<int64_t>(y, -20000, 20000));
  // A locked window is never pushed while it still shows somewhere.
  if (locked && rect_on_any_monitor(lx, ly, w, h, full_rects)) return {lx, ly};
  // For a 400-wide window at 1700 with side insets of 20 on a 0..1920 monitor, the content is 360
  // wide at 1720. It is clamped to 1560, so the window goes to 1540 and its right margin hangs 20
  // pixels over the edge.
  const ContentRect c = content_rect(lx, ly, w, h, insets);
  const Point clamped = clamp_into_monitor(c.x, c.y, c.w, c.h, full_rects);
  return {sat32(int64_t{clamped.x} - c.l), sat32(int64_t{clamped.y} - c.t)};
}

Point final_overlay_position(const std::filesystem::path& app_dir, std::string_view name, int64_t x, int64_t y,
                                 int32_t w, int32_t h) {
  // Monitors, lock and insets are looked up on each call, so a change to them counts from the next
  // call.
  return final_overlay_position_on(platform::enum_monitor_rects(), is_overlay_locked(app_dir, name),
                                   read_content_insets(app_dir, name), x, y, w, h);
}
