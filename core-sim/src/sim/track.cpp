/*
 * Builds a closed circuit from random draws and answers questions about any point of its lap.
 * make_track draws a dense path from build_path, rotates it, resamples it to kGrid points from the
 * start line, then derives heading, curvature, speed, acceleration and time in that order, because
 * each stage reads earlier ones. The lookups turn a lap fraction into a grid cell and interpolate
 * inside it, wrapping past the line. They need the arrays filled, so make_track itself calls
 * throttle_at and xy_at only after their inputs exist.
 */
#include "sim/track.h"

#include <algorithm>
#include <cmath>

#include "sim/rng.h"

namespace core_sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTopSpeed = 88.0;   // m/s of the reference car
constexpr double kLateral = 24.0;    // m/s² it can hold in a bend
constexpr double kBraking = 27.0;    // m/s² it can brake at

struct Pt {
  double x, y;
};

// Adds or removes whole turns until the angle lies within -kPi..kPi, which makes the difference of
// two directions the shorter signed turn: 6.1 becomes about -0.18.
double norm_angle(double a) {
  while (a > kPi) a -= 2 * kPi;
  while (a < -kPi) a += 2 * kPi;
  return a;
}

// A closed racing line from a star-shaped polygon whose corners are rounded with
// arcs: straights between bends, sharper bends with tighter radii.
struct Path {
  std::vector<Pt> pts;  // about one point per metre
  double longest_from = 0, longest_to = 0;  // arc positions of the longest straight
};

// Returns points whose arc positions start at corner 0's entry. The length only approximates
// target_len; make_track scales the result to the exact value.
Path build_path(Rng& rng, double target_len) {
  const int n = rng.range(9, 13);
  const double stretch = rng.uniform(1.0, 1.5);
  std::vector<Pt> poly;
  for (int k = 0; k < n; ++k) {
    // The jitter is at most 0.3 of a slot either way, so neighbouring corners stay at least 0.4 of
    // a slot apart. They keep their angular order and the outline cannot cross itself.
    const double ang = 2 * kPi * (k + rng.uniform(-0.3, 0.3)) / n;
    const double rad = rng.uniform(0.5, 1.0);
    poly.push_back({rad * std::cos(ang) * stretch, rad * std::sin(ang)});
  }
  if (rng.chance(0.7)) {
    for (auto& p : poly) p.x = -p.x;  // mirrored: the lap runs clockwise
  }
  double perim = 0;
  for (int k = 0; k < n; ++k) {
    const Pt a = poly[k], b = poly[(k + 1) % n];
    perim += std::hypot(b.x - a.x, b.y - a.y);
  }
  // Rounding the corners shortens the lap, so the polygon starts 4% too long.
  const double scale = target_len * 1.04 / perim;
  for (auto& p : poly) {
    p.x *= scale;
    p.y *= scale;
  }

  // Fillet every vertex: tangent points and arc centre.
  struct Corner {
    Pt in, out, centre;
    double radius, a0, sweep;
  };
  std::vector<Corner> corners(n);
  for (int k = 0; k < n; ++k) {
    const Pt prev = poly[(k + n - 1) % n], cur = poly[k], next = poly[(k + 1) % n];
    const double lin = std::hypot(cur.x - prev.x, cur.y - prev.y);
    const double lout = std::hypot(next.x - cur.x, next.y - cur.y);
    const Pt din{(cur.x - prev.x) / lin, (cur.y - prev.y) / lin};
    const Pt dout{(next.x - cur.x) / lout, (next.y - cur.y) / lout};
    // Positive for a left turn, negative for a right one. The sign later picks the arc's side and
    // its direction of sweep.
    const double turn = norm_angle(std::atan2(dout.y, dout.x) - std::atan2(din.y, din.x));
    const double phi = std::fabs(turn);
    double radius = phi > 1.75 ? rng.uniform(22, 55) : phi > 0.8 ? rng.uniform(45, 130) : rng.uniform(140, 380);
    double t = radius * std::tan(phi / 2);
    // Each corner may use at most 45% of its shorter edge, so two corners sharing an edge leave a
    // tenth of it straight. With a right-angle turn, a radius of 100 and a shorter edge of 200, t
    // is 100 but tmax is 90, so the radius drops to 90.
    const double tmax = 0.45 * std::min(lin, lout);
    if (t > tmax) {
      t = tmax;
      radius = t / std::tan(std::max(phi, 1e-6) / 2);
    }
    Corner c;
    c.in = {cur.x - din.x * t, cur.y - din.y * t};
    c.out = {cur.x + dout.x * t, cur.y + dout.y * t};
    const double side = turn > 0 ? 1.0 : -1.0;  // left turn: centre to the left
    const Pt nrm{-din.y * side, din.x * side};
    c.centre = {c.in.x + nrm.x * radius, c.in.y + nrm.y * radius};
    c.radius = radius;
    // Angle from the centre to the entry point; adding the signed sweep to it ends at the exit
    // point.
    c.a0 = std::atan2(c.in.y - c.centre.y, c.in.x - c.centre.x);
    c.sweep = turn;
    corners[k] = c;
  }

  Path path;
  double s = 0, best = -1;
  for (int k = 0; k < n; ++k) {
    const Corner& c = corners[k];
    // The arc of corner k.
    const double arc_len = std::fabs(c.sweep) * c.radius;
    // The loop stops before the arc's end because the straight begins with that point. The
    // straight likewise leaves out its own end, so no joint appears twice.
    const int steps = std::max(2, static_cast<int>(arc_len));
    for (int i = 0; i < steps; ++i) {
      const double a = c.a0 + c.sweep * i / steps;
      path.pts.push_back({c.centre.x + c.radius * std::cos(a), c.centre.y + c.radius * std::sin(a)});
    }
    s += arc_len;
    // The straight to corner k + 1.
    const Corner& d = corners[(k + 1) % n];
    const double len = std::hypot(d.in.x - c.out.x, d.in.y - c.out.y);
    const int st = std::max(1, static_cast<int>(len));
    for (int i = 0; i < st; ++i) {
      path.pts.push_back({c.out.x + (d.in.x - c.out.x) * i / st, c.out.y + (d.in.y - c.out.y) * i / st});
    }
    if (len > best) {
      best = len;
      path.longest_from = s;
      path.longest_to = s + len;
    }
    s += len;
  }
  return path;
}

}  // namespace

// Maps any finite lap fraction into [0, 1). fmod keeps the sign, so -0.25 needs the added 1.0 to
// become 0.75. A tiny negative value can round to exactly 1.0 in that addition, which the last
// test turns into 0.
double Track::wrap(double pct) {
  double w = std::fmod(pct, 1.0);
  if (w < 0) w += 1.0;
  if (w >= 1.0) w = 0.0;
  return w;
}

// Going from 0.95 to 0.05 gives 0.1, not -0.9; equal positions give 0.
double Track::forward(double a, double b) { return wrap(b - a); }

// Blends the two grid points around pct. The last cell blends with point 0, since the lap is
// closed.
double Track::lerp(const std::vector<double>& v, double pct) const {
  const double x = wrap(pct) * kGrid;
  const int i = static_cast<int>(x) % kGrid;
  const int j = (i + 1) % kGrid;
  const double f = x - std::floor(x);
  return v[i] + (v[j] - v[i]) * f;
}

// Interpolates along the shorter turn, because a plain blend would swing through south when the
// heading crosses north. Halfway from 6.2 to 0.1 the turn is about 0.183, giving 6.292, which
// folds back to about 0.008.
double Track::heading_at(double pct) const {
  const double x = wrap(pct) * kGrid;
  const int i = static_cast<int>(x) % kGrid;
  const int j = (i + 1) % kGrid;
  const double f = x - std::floor(x);
  const double d = norm_angle(heading[j] - heading[i]);
  double h = heading[i] + d * f;
  if (h < 0) h += 2 * kPi;
  if (h >= 2 * kPi) h -= 2 * kPi;
  return h;
}

double Track::time_at(double pct) const {
  const double x = wrap(pct) * kGrid;
  const int i = static_cast<int>(x) % kGrid;
  const double f = x - std::floor(x);
  // i + 1 is not wrapped: the extra last entry holds the full lap time, so the final cell keeps
  // rising instead of falling back to 0.
  return cum_time[i] + (cum_time[i + 1] - cum_time[i]) * f;
}

std::array<double, 2> Track::xy_at(double pct) const {
  const double x = wrap(pct) * kGrid;
  const int i = static_cast<int>(x) % kGrid;
  const int j = (i + 1) % kGrid;
  const double f = x - std::floor(x);
  return {xy[i][0] + (xy[j][0] - xy[i][0]) * f, xy[i][1] + (xy[j][1] - xy[i][1]) * f};
}

double Track::throttle_at(double pct) const {
  const double a = accel_at(pct);
  // At top speed the acceleration fades to nothing although the pedal is still down, so speed is
  // tested as well as acceleration.
  if (speed_at(pct) >= kTopSpeed * 0.995 || a > 0.3) return 1.0;
  if (a >= -1.5) return 0.62;
  return 0.0;
}

double Track::brake_at(double pct) const {
  const double a = accel_at(pct);
  if (a >= -1.5) return 0.0;
  // Starts at about 0.31 just past the -1.5 threshold and reaches the full 1.0 at -20.25 m/s².
  return std::min(1.0, 0.25 + (-a) / kBraking);
}

double Track::advance(double pct, double metres) const { return wrap(pct + metres / length_m); }

bool Track::in_pit_stretch(double pct) const {
  // Comparing forward distances from pit_in keeps the test valid across the line. With pit_in 0.95
  // and pit_out 0.04, 0.99 gives 0.04 <= 0.09 and is inside, while 0.5 gives 0.55 and is not.
  return forward(pit_in, pct) <= forward(pit_in, pit_out);
}

// All draws, including those in build_path, come from the one rng in sequence, so adding or moving
// a draw changes the values drawn after it.
Track make_track(Rng& rng) {
  constexpr int kGrid = Track::kGrid;
  constexpr int kOutline = Track::kOutline;
  static const std::vector<std::string> kPlaces = {"Lakeside", "Redwood", "Harbor Point", "Northfield",
                                                   "Cedar Ridge", "Silver Valley", "Stonebridge", "Highmoor",
                                                   "Eastwater", "Falcon Hill"};
  static const std::vector<std::string> kKinds = {"Raceway", "Circuit", "Motor Park", "International"};
  Track t;
  t.id = rng.range(100, 499);
  t.name = rng.pick(kPlaces) + " " + rng.pick(kKinds);
  t.config = rng.chance(0.5) ? "Grand Prix" : "Full Course";
  const double target = std::round(rng.uniform(3800, 6200));
  t.pit_limit_ms = rng.chance(0.5) ? 80.0 / 3.6 : 60.0 / 3.6;

  Path path = build_path(rng, target);
  // Rotate the layout so that north is not always up on the map.
  const double rot = rng.uniform(0, 2 * kPi);
  for (auto& p : path.pts) {
    const double x = p.x * std::cos(rot) - p.y * std::sin(rot);
    const double y = p.x * std::sin(rot) + p.y * std::cos(rot);
    p = {x, y};
  }
  // Arc length of the dense path.
  const size_t m = path.pts.size();
  // One entry more than there are points: the last segment closes the loop back to point 0, so
  // arc[m] is the whole perimeter.
  std::vector<double> arc(m + 1, 0.0);
  for (size_t i = 0; i < m; ++i) {
    const Pt a = path.pts[i], b = path.pts[(i + 1) % m];
    arc[i + 1] = arc[i] + std::hypot(b.x - a.x, b.y - a.y);
  }
  const double raw_len = arc[m];
  const double fit = target / raw_len;
  t.length_m = target;

  // The line sits just past the middle of the longest straight; the pit lane runs
  // beside that straight.
  const double s_from = path.longest_from, s_to = path.longest_to;
  const double straight = s_to - s_from;
  const double s_line = s_from + 0.55 * straight;
  // Works in unscaled path units, as fit would cancel out of the ratio. For a 500 m straight on a
  // 5000 m path, the pit entry is 245 m before the line, or 0.951, and the exit 195 m after it, or
  // 0.039.
  auto pct_of = [&](double s) { return Track::wrap((s - s_line) / raw_len); };
  t.pit_in = std::round(pct_of(s_from + 0.06 * straight) * 10000) / 10000;
  t.pit_out = std::round(pct_of(s_to - 0.06 * straight) * 10000) / 10000;

  // Resample to the grid by arc length, starting at the line.
  t.xy.resize(kGrid);
  size_t seg = 0;
  for (int i = 0; i < kGrid; ++i) {
    double s = s_line + raw_len * i / kGrid;
    if (s >= raw_len) s -= raw_len;
    // Searches only when s has left the current segment. upper_bound finds the first arc position
    // beyond s, so the entry before it starts the segment; the clamp covers s at the very end.
    if (s < arc[seg] || s >= arc[seg + 1]) {
      seg = static_cast<size_t>(std::upper_bound(arc.begin(), arc.end(), s) - arc.begin()) - 1;
      if (seg >= m) seg = m - 1;
    }
    const double f = (s - arc[seg]) / std::max(1e-9, arc[seg + 1] - arc[seg]);
    const Pt a = path.pts[seg], b = path.pts[(seg + 1) % m];
    t.xy[i] = {(a.x + (b.x - a.x) * f) * fit, (a.y + (b.y - a.y) * f) * fit};
  }

  // Heading (clockwise from north) and curvature (positive to the left).
  const double ds = t.length_m / kGrid;
  t.heading.resize(kGrid);
  std::vector<double> math_dir(kGrid);
  for (int i = 0; i < kGrid; ++i) {
    const auto& a = t.xy[(i + kGrid - 1) % kGrid];
    const auto& b = t.xy[(i + 1) % kGrid];
    math_dir[i] = std::atan2(b[1] - a[1], b[0] - a[0]);
    // Swapping the atan2 arguments measures clockwise from north, so due east gives kPi / 2.
    // math_dir keeps the usual counterclockwise angle, which makes left bends positive.
    double h = std::atan2(b[0] - a[0], b[1] - a[1]);
    if (h < 0) h += 2 * kPi;
    t.heading[i] = h;
  }
  std::vector<double> raw_k(kGrid);
  for (int i = 0; i < kGrid; ++i) {
    // Direction change from two points behind to two ahead, hence the division by 4 * ds. The
    // nine-point mean below then softens the jumps where arcs meet straights.
    const double d = norm_angle(math_dir[(i + 2) % kGrid] - math_dir[(i + kGrid - 2) % kGrid]);
    raw_k[i] = d / (4 * ds);
  }
  t.curvature.resize(kGrid);
  for (int i = 0; i < kGrid; ++i) {
    double sum = 0;
    for (int j = -4; j <= 4; ++j) sum += raw_k[(i + j + kGrid) % kGrid];
    t.curvature[i] = sum / 9;
  }

  // Speed profile: bend limits, then acceleration forwards and braking backwards.
  std::vector<double> v(kGrid);
  for (int i = 0; i < kGrid; ++i) {
    // The floor avoids dividing by zero on straights, where the top speed then applies. A 50 m
    // bend has k = 0.02 and allows about 34.6 m/s.
    const double k = std::max(std::fabs(t.curvature[i]), 1e-6);
    v[i] = std::min(kTopSpeed, std::sqrt(kLateral / k));
  }
  const std::vector<double> limit = v;
  // The lap has no natural starting speed, so a second pass carries what the first pass found at
  // the end of the lap over the line.
  for (int pass = 0; pass < 2; ++pass) {
    for (int n = 0; n < kGrid; ++n) {
      const int i = n, j = (n + 1) % kGrid;
      const double acc = 10.0 * (1.0 - (v[i] / kTopSpeed) * (v[i] / kTopSpeed)) + 0.4;
      v[j] = std::min(limit[j], std::min(v[j], std::sqrt(v[i] * v[i] + 2 * acc * ds)));
    }
  }
  // Runs backwards so that a slow bend lowers the speeds leading up to it. It only ever reduces v,
  // so the bend limits still hold.
  for (int pass = 0; pass < 2; ++pass) {
    for (int n = kGrid - 1; n >= 0; --n) {
      const int i = n, j = (n + 1) % kGrid;
      v[i] = std::min(v[i], std::sqrt(v[j] * v[j] + 2 * kBraking * ds));
    }
  }
  t.speed = v;
  t.accel.resize(kGrid);
  for (int i = 0; i < kGrid; ++i) {
    const int j = (i + 1) % kGrid;
    t.accel[i] = (v[j] * v[j] - v[i] * v[i]) / (2 * ds);
  }
  t.cum_time.assign(kGrid + 1, 0.0);
  double thr = 0;
  for (int i = 0; i < kGrid; ++i) {
    const int j = (i + 1) % kGrid;
    // Distance over the mean of the two speeds, which is exact for the constant acceleration
    // assumed within a cell.
    t.cum_time[i + 1] = t.cum_time[i] + 2 * ds / (v[i] + v[j]);
  }
  t.ref_lap_s = t.cum_time[kGrid];
  for (int i = 0; i < kGrid; ++i) thr += t.throttle_at(static_cast<double>(i) / kGrid);
  t.mean_throttle = thr / kGrid;

  // Sectors near the thirds of the lap.
  t.sectors = {0.0, std::round(rng.uniform(0.3, 0.36) * 1000) / 1000,
               std::round(rng.uniform(0.63, 0.69) * 1000) / 1000};

  // Outline for the map: the grid sampled at kOutline points, fitted into 0..1.
  double xmin = 1e18, xmax = -1e18, ymin = 1e18, ymax = -1e18;
  for (const auto& p : t.xy) {
    xmin = std::min(xmin, p[0]);
    xmax = std::max(xmax, p[0]);
    ymin = std::min(ymin, p[1]);
    ymax = std::max(ymax, p[1]);
  }
  // The larger side scales both axes, which keeps the proportions; the offsets centre the shorter
  // one.
  const double span = std::max(xmax - xmin, ymax - ymin) * 1.04;
  const double ox = (span - (xmax - xmin)) / 2, oy = (span - (ymax - ymin)) / 2;
  t.outline.resize(kOutline);
  for (int i = 0; i < kOutline; ++i) {
    const auto p = t.xy_at(static_cast<double>(i) / kOutline);
    const double x = (p[0] - xmin + ox) / span;
    // Subtracting from ymax turns north-up metres into the outline's downward y.
    const double y = (ymax - p[1] + oy) / span;
    t.outline[i] = {std::round(x * 10000) / 10000, std::round(y * 10000) / 10000};
  }
  t.lat0 = std::round(rng.uniform(36, 54) * 1e4) / 1e4;
  t.lon0 = std::round(rng.uniform(-6, 16) * 1e4) / 1e4;
  return t;
}

}  // namespace core_sim
