/*
 * Works out the size and, for anchored overlays, the place of a window from plain numbers.
 * compute_fit first limits the wanted size to the room at the window's present corner; if the
 * content touches the right or bottom edge, it then works out size and place again so that the
 * edge holds. The only state is the PlaceWatch that the caller passes in.
 */
#include "overlay/fit_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

int32_t wanted_device_size(double css, double scale) {
  if (std::isnan(css)) return 0;
  // Rounded up so that the content is not cut: 100.5 at scale 1.25 is 125.625 and gives 126.
  return saturate_i32(std::ceil(std::clamp(css, kFitCssMin, kFitCssMax) * scale));
}

ContentInsets page_insets(const nlohmann::json& inset, double scale) {
  if (!inset.is_array() || inset.size() < 4) return {};
  double v[4];
  for (size_t i = 0; i < 4; ++i) {
    if (!inset[i].is_number()) return {};
    v[i] = inset[i].get<double>();
    if (!std::isfinite(v[i])) return {};
  }
  // Limited before the arithmetic: a page cannot push the room past the integer range.
  auto one = [&](double x) { return std::clamp(saturate_i32(std::floor(std::max(x, 0.0) * scale)), 0, kInsetLimit); };
  return ContentInsets{one(v[0]), one(v[1]), one(v[2]), one(v[3])};
}

bool is_anchored_overlay(std::string_view name) {
  return name == "relative" || name == "standings" || name == "battle";
}

std::optional<Room> room_at(int32_t x, int32_t y, const ContentInsets& insets, const MonitorList& monitors) {
  // The monitor is looked up 8 pixels inside the content, since the window's own corner may lie
  // past the screen by its insets.
  const auto m =
      monitor_at_point(saturate_i32(static_cast<double>(x) + insets.l + 8), saturate_i32(static_cast<double>(y) + insets.t + 8), monitors);
  if (!m) return std::nullopt;
  // The right inset may hang over the edge: x = 1000, r = 10 and a monitor ending at 1920 leave
  // 930.
  return Room{std::max<int64_t>(kMinRoom, int64_t{m->right} + insets.r - x),
              std::max<int64_t>(kMinRoom, int64_t{m->bottom} + insets.b - y)};
}

FitResult compute_fit(const FitInput& in, const MonitorList& monitors) {
  FitResult out;
  if (in.anchored_kind && !in.locked && !in.placed) {
    out.width = in.w0;
    out.height = in.h0;
    out.wait = true;
    return out;
  }
  out.width = in.want_w;
  out.height = in.want_h;
  if (const auto room = room_at(in.x0, in.y0, in.insets, monitors)) {
    out.room_w = room->w;
    out.room_h = room->h;
    out.width = static_cast<int32_t>(std::min<int64_t>(in.want_w, room->w));
    out.height = static_cast<int32_t>(std::min<int64_t>(in.want_h, room->h));
  }
  if (!in.anchored_kind || in.locked) return out;

  const ContentRect c = content_rect(in.x0, in.y0, in.w0, in.h0, in.prior);
  const auto m = monitor_at_point(saturate_i32(static_cast<double>(c.x) + 8), saturate_i32(static_cast<double>(c.y) + 8), monitors);
  if (!m) return out;
  const int64_t c_right = int64_t{c.x} + c.w, c_bottom = int64_t{c.y} + c.h;
  // Content within 1 pixel of the right edge is anchored there, unless it also starts within 1
  // pixel of the left edge and so fills the width.
  out.right = std::llabs(c_right - m->right) <= 1 && std::llabs(int64_t{c.x} - m->left) >= 2;
  out.bottom = std::llabs(c_bottom - m->bottom) <= 1 && std::llabs(int64_t{c.y} - m->top) >= 2;
  if (!out.right && !out.bottom) return out;

  const ContentInsets& n = in.insets;
  // An anchored window can grow away from its edge, so its room is the whole monitor plus both
  // insets.
  const int64_t room_w =
      std::max<int64_t>(kMinRoom, out.right ? m->width() + n.l + n.r : int64_t{m->right} + n.r - in.x0);
  const int64_t room_h =
      std::max<int64_t>(kMinRoom, out.bottom ? m->height() + n.t + n.b : int64_t{m->bottom} + n.b - in.y0);
  out.width = static_cast<int32_t>(std::min<int64_t>(in.want_w, room_w));
  out.height = static_cast<int32_t>(std::min<int64_t>(in.want_h, room_h));
  // With a right edge of 1920, r = 10 and width 400, x is 1530, and the content ends at 1530 + 400
  // - 10 = 1920.
  out.x = out.right ? saturate_i32(static_cast<double>(int64_t{m->right} + n.r - out.width)) : in.x0;
  out.y = out.bottom ? saturate_i32(static_cast<double>(int64_t{m->bottom} + n.b - out.height)) : in.y0;
  out.room_w = room_w;
  out.room_h = room_h;
  out.anchored = true;
  return out;
}

bool real_place_known(PlaceWatch& watch, Point at, std::optional<Point> asked_elsewhere,
                      std::chrono::steady_clock::time_point now) {
  if (!asked_elsewhere) {
    watch = PlaceWatch{};
    return true;
  }
  // A new place asked for starts the wait afresh; for the same one, a movement since then settles
  // it.
  if (watch.asked != asked_elsewhere) {
    watch = PlaceWatch{asked_elsewhere, at, now, false};
  } else if (watch.held_at != at) {
    watch.known = true;
  }
  if (now - watch.since >= kFitPlaceWait) watch.known = true;
  return watch.known;
}

nlohmann::json json_number(double v) {
  // Below 9.0e15 a double holds whole numbers exactly, so the cast loses nothing.
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15) return static_cast<int64_t>(v);
  return v;
}

nlohmann::json room_answer(int64_t w, int64_t h, double scale) {
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0;
  return nlohmann::json::array(
      {json_number(static_cast<double>(w) / scale), json_number(static_cast<double>(h) / scale)});
}
