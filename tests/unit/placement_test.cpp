/*
 * Checks the geometry that decides where an overlay window may stand: which monitor a rectangle or
 * point belongs to, how a window is pulled back onto it, how dragging snaps to edges, and how the
 * content inside a window's margins is measured. Most tests are tables of independent rows, where
 * an expected monitor is given as an index into the row's own list. The snap test differs: its
 * steps share one state and must run in order. The final position joins the parts, first limiting
 * the coordinates, then clamping the content rather than the window. Inset files are read from a
 * temporary folder.
 */
#include "overlay/placement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/monitors.h"
#include "test_util.h"

// Readable failures; internal so other tests may print these their own way.
static void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace {

// Takes edges, not a size. The right and bottom edges lie outside: a monitor from 0 to 1920 has
// its last column at 1919.
MonitorRect mon(int32_t l, int32_t t, int32_t r, int32_t b, bool primary = false) {
  return MonitorRect{l, t, r, b, primary};
}

// The layouts the tables below run on.
const MonitorList kOne = {mon(0, 0, 1920, 1080, true)};
// Three in a row with the primary in the middle.
const MonitorList kRow = {mon(-1920, 0, 0, 1080), mon(0, 0, 1920, 1080, true), mon(1920, 0, 3840, 1080)};
// A monitor above and to the left of the primary: negative coordinates.
const MonitorList kNegative = {mon(-2560, -1440, 0, 0), mon(0, 0, 1920, 1080, true)};
// A 4K screen at 200 % beside a 1080p screen at 100 %, in device pixels.
const MonitorList kMixed = {mon(0, 0, 3840, 2160, true), mon(3840, 0, 5760, 1080)};
// Two monitors with an odd gap between them, so a point can lie equally far from both.
const MonitorList kGap = {mon(0, 0, 1000, 1000), mon(1101, 0, 2101, 1000, true)};

TEST(Placement, MonitorForRect) {
  struct Case {
    const char* what;
    MonitorList monitors;
    int32_t x, y, w, h;
    std::optional<size_t> expected;  // index into monitors
  };
  // The largest shared area wins, and without any overlap the distance from the window's centre
  // decides. Ties go opposite ways. At x 1820 a 200 px window has 100 px on either side of the
  // seam and goes to the later monitor. In kGap the centre x 1050 is 51 px from column 999 and 51
  // px from column 1101, and the earlier monitor wins. Below the 1080p screen the centre (4150,
  // 1600) is 311 px right of the 4K screen but 521 px under the small one.
  const std::vector<Case> cases = {
      {"inside the one monitor", kOne, 100, 100, 300, 200, 0},
      {"off-screen with one monitor", kOne, 9000, -9000, 300, 200, 0},
      {"equal overlap goes to the later monitor", kRow, 1820, 100, 200, 200, 2},
      {"larger overlap wins", kRow, -50, 100, 300, 200, 1},
      {"far right goes to the nearest", kRow, 6000, 100, 300, 200, 2},
      {"far left goes to the nearest", kRow, -9000, 100, 300, 200, 0},
      {"negative coordinates", kNegative, -400, -300, 200, 200, 0},
      {"straddling into negative space", kNegative, -100, -100, 300, 200, 1},
      {"mixed scale: mostly on the 4K screen", kMixed, 3500, 500, 400, 300, 0},
      {"mixed scale: mostly on the 1080p screen", kMixed, 3700, 500, 400, 300, 1},
      {"mixed scale: below the 1080p screen goes by centre", kMixed, 4000, 1500, 300, 200, 0},
      {"equal distances go to the earlier monitor", kGap, 1000, 2000, 100, 100, 0},
      {"no monitors", {}, 0, 0, 10, 10, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<MonitorRect> m = monitor_for_rect(c.x, c.y, c.w, c.h, c.monitors);
    ASSERT_EQ(m.has_value(), c.expected.has_value());
    // Comparing whole rectangles identifies the index, as no list here holds the same monitor
    // twice.
    if (m) EXPECT_EQ(*m, c.monitors[*c.expected]);
  }
}

TEST(Placement, MonitorAtPointAndDistance) {
  struct Case {
    const char* what;
    MonitorList monitors;
    int32_t px, py;
    std::optional<size_t> expected;
  };
  // x -1 is the last column of the left monitor, while x 1920 already belongs to the right one.
  const std::vector<Case> cases = {
      {"inside", kRow, -1, 0, 0},
      {"right edge belongs to the next", kRow, 1920, 500, 2},
      {"below the row: nearest", kRow, 2000, 5000, 2},
      {"single monitor always", kOne, -5000, -5000, 0},
      {"equal distance: earlier", kGap, 1050, 500, 0},
      {"empty", {}, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<MonitorRect> m = monitor_at_point(c.px, c.py, c.monitors);
    ASSERT_EQ(m.has_value(), c.expected.has_value());
    if (m) EXPECT_EQ(*m, c.monitors[*c.expected]);
  }
  // A point on the right or bottom edge line is one pixel away.
  EXPECT_EQ(distance_to_rect(1920, 1080, kOne[0]), 2u);
  // Distances are squared: 3 px to the left gives 9, and row 1079 is still inside, so it adds
  // nothing.
  EXPECT_EQ(distance_to_rect(-3, 1079, kOne[0]), 9u);
  // Far-away points saturate instead of wrapping around.
  EXPECT_EQ(distance_to_rect(INT64_MAX / 2, INT64_MAX / 2, kOne[0]), UINT64_MAX);
}

TEST(Placement, ClampIntoMonitor) {
  struct Case {
    const char* what;
    MonitorList monitors;
    int32_t x, y, w, h;
    Point expected;
  };
  // The monitor is chosen first, then x is kept between its left edge and its right edge minus the
  // width: 1920 - 300 = 1620. A window as wide as the monitor or wider has no such range and goes
  // to the left edge. At the seam, 1800 to 2100 has 120 px on the middle monitor and 180 px on the
  // right one, so it moves right to 1920 instead of back.
  const std::vector<Case> cases = {
      {"fits already", kOne, 100, 100, 300, 200, {100, 100}},
      {"as wide as the monitor goes to its left edge", kOne, 500, 10, 1920, 200, {0, 10}},
      {"wider than the monitor", kOne, -300, 10, 2500, 1500, {0, 0}},
      {"one pixel narrower keeps a one-pixel range", kOne, 500, 10, 1919, 200, {1, 10}},
      {"off-screen bottom right", kOne, 5000, 5000, 300, 200, {1620, 880}},
      {"off-screen left of a row", kRow, -3000, 100, 300, 200, {-1920, 100}},
      {"across a seam into the better monitor", kRow, 1800, 900, 300, 200, {1920, 880}},
      {"negative coordinates", kNegative, -2700, -1500, 300, 200, {-2560, -1440}},
      {"straddling the negative monitor's corner", kNegative, -100, -100, 300, 200, {0, 0}},
      {"mixed scale", kMixed, 3700, 2000, 400, 300, {3440, 1860}},
      {"mixed scale: small screen", kMixed, 5700, 1000, 300, 200, {5460, 880}},
      {"no monitors leaves it", {}, 25000, -25000, 10, 10, {25000, -25000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(clamp_into_monitor(c.x, c.y, c.w, c.h, c.monitors), c.expected);
  }
}

TEST(Placement, MainMonitorOfARow) {
  struct Case {
    const char* what;
    MonitorList monitors;
    std::optional<size_t> expected;
  };
  // The row holds the monitors that share enough height with the primary, and the answer is the
  // one under the centre of the row's whole width. Three screens from 0 to 5760 have their centre
  // at 2880, on the second, whichever is primary. A centre on a seam belongs to the primary: 0 to
  // 7680 gives 3840. In the overlap row the shared height is 480 px, below half of 1080, which is
  // 540.
  const std::vector<Case> cases = {
      {"one", kOne, 0},
      {"middle of three with the primary in the middle", kRow, 1},
      {"middle of three with the primary on the left",
       {mon(0, 0, 1920, 1080, true), mon(1920, 0, 3840, 1080), mon(3840, 0, 5760, 1080)},
       1},
      {"middle primary listed first",
       {mon(1920, 0, 3840, 1080, true), mon(0, 0, 1920, 1080), mon(3840, 0, 5760, 1080)},
       0},
      {"two side by side: the primary", {mon(0, 0, 1920, 1080), mon(1920, 0, 3840, 1080, true)}, 1},
      {"a monitor far above is not in the row",
       {mon(0, 0, 1920, 1080, true), mon(-1920, -2000, 0, -920), mon(1920, 0, 3840, 1080)},
       0},
      {"overlap below half the smaller height is not in the row",
       {mon(-1920, 600, 0, 1680), mon(0, 0, 1920, 1080, true), mon(1920, 0, 3840, 1080)},
       1},
      {"mixed scale: a 4K primary between two 1080p screens",
       {mon(-1920, 0, 0, 1080), mon(0, 0, 3840, 2160, true), mon(3840, 0, 5760, 1080)},
       1},
      {"centre on a seam: the primary",
       {mon(0, 0, 3840, 2160, true), mon(3840, 0, 5760, 1080), mon(5760, 0, 7680, 1080)},
       0},
      {"a monitor without height is not in the row",
       {mon(0, 0, 1920, 1080, true), mon(1920, 0, 3840, 1080), mon(3840, 500, 5760, 500)},
       0},
      {"a primary without height has no row", {mon(0, 0, 1920, 0, true), mon(1920, 0, 3840, 1080)}, std::nullopt},
      {"no primary flagged: the first stands for it", {mon(0, 0, 1920, 1080), mon(1920, 0, 3840, 1080)}, 0},
      {"empty", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<MonitorRect> m = main_monitor(c.monitors);
    ASSERT_EQ(m.has_value(), c.expected.has_value());
    if (m) EXPECT_EQ(*m, c.monitors[*c.expected]);
  }
}

TEST(Placement, ContentRectKeepsAtLeastOnePixel) {
  struct Case {
    const char* what;
    int32_t x, y, w, h;
    ContentInsets in;
    ContentRect expected;
  };
  // The last four numbers are the insets really used. Left and top are served first, each up to
  // the size minus 1; right and bottom get what is left. With left 10 and a width of 100, a right
  // inset of 500 becomes 89 and one pixel remains.
  const std::vector<Case> cases = {
      {"no insets", 5, 6, 400, 300, {}, {5, 6, 400, 300, 0, 0, 0, 0}},
      {"ordinary insets", 100, 100, 400, 300, {10, 20, 30, 40}, {110, 120, 360, 240, 10, 20, 30, 40}},
      {"insets larger than the window", 0, 0, 100, 50, {500, 500, 500, 500}, {99, 49, 1, 1, 99, 49, 0, 0}},
      {"right inset eats the rest", 0, 0, 100, 50, {10, 0, 500, 0}, {10, 0, 1, 50, 10, 0, 89, 0}},
      {"negative insets count as 0", 0, 0, 100, 50, {-5, -5, -5, -5}, {0, 0, 100, 50, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(content_rect(c.x, c.y, c.w, c.h, c.in), c.expected);
  }
}

TEST(Placement, SnapEngagesAt12AndLetsGoBeyond18) {
  // Window 300 x 200 with a 10 px left margin: the content is 290 wide at window x + 10.
  const ContentInsets in{10, 0, 0, 0};
  struct Step {
    int32_t content_x;  // where the pointer takes the content
    int32_t expected;   // the content's left edge after snapping
  };
  // Whether a place snaps depends on the step before: 18 stays at 0 only because 12 locked it, and
  // after 19 has let go, 13 is too far to lock again. On the right the content rests at 1920 - 290
  // = 1630, so 1618 locks, 1612 is 18 away and holds, and 1611 lets go.
  const std::vector<Step> steps = {
      {200, 200}, {12, 0},     {18, 0},     {-18, 0},     {19, 19},     {13, 13},
      {1617, 1617}, {1618, 1630}, {1612, 1630}, {1611, 1611}, {1642, 1630}, {1650, 1650},
  };
  SnapState state;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.content_x);
    // The function takes the window's x, so the left margin comes off here and goes back on for
    // the comparison. y 400 is far from both edges and must pass through unchanged.
    const Point p = snap_while_dragging(s.content_x - in.l, 400, 300, 200, in, kOne, state);
    EXPECT_EQ(p.x + in.l, s.expected);
    EXPECT_EQ(p.y, 400);
  }
  // Vertically the same rule.
  SnapState fresh;
  EXPECT_EQ(snap_while_dragging(0, -11, 300, 200, {}, kOne, fresh), (Point{0, 0}));
  EXPECT_EQ(fresh.y_lock, 0);
  SnapState none;
  // Without monitors there is no edge to snap to, so the place comes back as asked and no lock is
  // set.
  EXPECT_EQ(snap_while_dragging(7, 9, 30, 30, {}, {}, none), (Point{7, 9}));
  EXPECT_FALSE(none.x_lock.has_value());
}

TEST(Placement, FinalOverlayPosition) {
  // Reaches past the limit of 20000, so a window can be limited and still touch a monitor.
  const MonitorList far_right = {mon(18000, 0, 20100, 1080, true)};
  struct Case {
    const char* what;
    MonitorList monitors;
    bool locked;
    ContentInsets in;
    int64_t x, y;
    Point expected;
  };
  // Windows are 300 x 200. At the limit of 20000 a locked one sticks out over the edge at 20100
  // and may stay, as touching is enough; unlocked, 19900 goes back to 20100 - 300 = 19800. With
  // margins the content is 220 x 140, so its furthest x is 1700 and the window's is 1700 - 40 =
  // 1660.
  const std::vector<Case> cases = {
      {"inside stays", kOne, false, {}, 100, 100, {100, 100}},
      {"off-screen is clamped", kOne, false, {}, 25000, 900, {1620, 880}},
      {"a locked window that touches a monitor stays, after the limit", far_right, true, {}, 25000, 10, {20000, 10}},
      {"a locked window is never pushed", far_right, true, {}, 19900, 10, {19900, 10}},
      {"the same unlocked is clamped", far_right, false, {}, 19900, 10, {19800, 10}},
      {"a locked window touching nothing is clamped", kOne, true, {}, 5000, 100, {1620, 100}},
      {"margins may hang over the edge", kOne, false, {40, 30, 40, 30}, -30, -20, {-30, -20}},
      {"the content never does", kOne, false, {40, 30, 40, 30}, -100, -100, {-40, -30}},
      {"content clamped at the far edge", kOne, false, {40, 30, 40, 30}, 1700, 1000, {1660, 910}},
      {"negative layout", kNegative, false, {}, -2600, -1500, {-2560, -1440}},
      {"no monitors: only the limit", {}, false, {}, -30000, 30000, {-20000, 20000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(final_overlay_position_on(c.monitors, c.locked, c.in, c.x, c.y, 300, 200), c.expected);
  }
}

TEST(Placement, InsetFiles) {
  testutil::TempDir app;
  struct Case {
    const char* what;
    std::optional<std::string> bytes;  // none: no file
    ContentInsets expected;
  };
  // Each key is judged by itself, so a bad one costs only its own side. 12.0 and 1e1 count as 0
  // although their values are whole: the way a number is written decides. 2^63 does not fit 64
  // signed bits and gives 0, not the upper limit.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, {}},
      {"all four", R"({"l": 1, "t": 2, "r": 3, "b": 4})", {1, 2, 3, 4}},
      {"byte-order mark", "\xEF\xBB\xBF{\"l\": 7}", {7, 0, 0, 0}},
      {"fraction and exponent count as 0", R"({"l": 12.5, "t": 12.0, "r": 1e1, "b": 5})", {0, 0, 0, 5}},
      {"limited to 0..2000", R"({"l": 5000, "t": -3, "r": 9223372036854775808, "b": 2000})", {2000, 0, 0, 2000}},
      {"text and missing keys", R"({"l": "4"})", {}},
      {"not an object", "[1, 2, 3, 4]", {}},
      {"not JSON", "{l: 1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path file = app / "run/inset-relative.json";
    // A file left by the previous row would otherwise answer for the row that has none.
    std::filesystem::remove(file);
    if (c.bytes) testutil::write_file(file, *c.bytes);
    EXPECT_EQ(read_content_insets(app.path(), "relative"), c.expected);
  }
  // A name that would leave the folder is refused before any path is built.
  testutil::write_file(app / "inset-x.json", R"({"l": 9})");
  EXPECT_FALSE(inset_file_path(app.path(), "../x").ok());
  // The reader passes no error on: a refused name gives zero insets, just like a missing file.
  EXPECT_EQ(read_content_insets(app.path(), "../x"), ContentInsets{});
}

TEST(Placement, DeviceRectsFromScaledScreens) {
  struct Case {
    const char* what;
    int64_t x, y, w, h, ox, oy;
    double scale;
    MonitorRect expected;
  };
  // Only the offset from the screen's corner and the size are scaled; the corner itself is already
  // in device pixels. At 200 % a y of 20 becomes 40, and at 125 % the right edge is -1536 + 1920 =
  // 384.
  const std::vector<Case> cases = {
      {"unscaled", 0, 0, 1920, 1080, 0, 0, 1.0, mon(0, 0, 1920, 1080)},
      {"200 % keeps the screen's own corner", 3840, 0, 960, 540, 3840, 0, 2.0, mon(3840, 0, 5760, 1080)},
      {"a work area scales from the screen's corner", 3840, 20, 960, 520, 3840, 0, 2.0, mon(3840, 40, 5760, 1080)},
      {"125 %", -1536, 0, 1536, 864, -1536, 0, 1.25, mon(-1536, 0, 384, 1080)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::device_rect_from_logical(c.x, c.y, c.w, c.h, c.ox, c.oy, c.scale), c.expected);
  }
}

}  // namespace
