// The pure arithmetic of fitting, dragging and resizing overlay windows.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "overlay/drag_math.h"
#include "overlay/fit_math.h"
#include "overlay/size_file.h"

using nlohmann::json;

namespace {

// Checks the arithmetic behind overlay windows with tables of inputs and expected results, with no
// window or display involved. Sizes and insets a page asks for become device pixels, and
// compute_fit cuts them to the room on the monitor and decides whether the window must move to
// keep an edge. real_place_known decides whether a position can be used for that yet, so its
// PlaceWatch must live on from one fit to the next. The remaining tests cover drag figures, resize
// targets and the text of the size file. Tests that need a monitor share this one.
const MonitorList kOneScreen = {{0, 0, 1920, 1080, true}};

// The CSS size is held to 40..20000 before the scale is applied, so the device size may exceed
// 20000: 20000 at 1e9 ends at the int32 maximum instead of overflowing. Rounding comes last and
// goes up, as 401 * 1.5 = 601.5 gives 602. NaN gives 0, not the minimum of 40.
TEST(FitMath, WantedSizeIsLimitedThenScaledAndRoundedUp) {
  struct Case {
    double css, scale;
    int32_t want;
  };
  const Case cases[] = {
      {10, 1.0, 40},
      {30000, 1.0, 20000},
      {401, 1.5, 602},
      {400.2, 1.0, 401},
      {20000, 1e9, std::numeric_limits<int32_t>::max()},
      {std::nan(""), 1.0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(wanted_device_size(c.css, c.scale), c.want) << c.css << " @ " << c.scale;
}

// One bad value among the first four, or fewer than four, drops all the insets to zero instead of
// keeping the good ones. Valid ones are scaled, so 10 at 1.5 gives 15, and end within 0..2000.
TEST(FitMath, PageInsetsCountOnlyAsFourFiniteNumbersAndAreBounded) {
  struct Case {
    json inset;
    double scale;
    ContentInsets want;
  };
  const Case cases[] = {
      {json::array({10, 20, 30, 40}), 1.5, {15, 30, 45, 60}},
      {json::array({1.9, 0.5, -7, 3, "extra"}), 1.0, {1, 0, 0, 3}},  // floor, negatives to 0, fifth ignored
      {json::array({10, 20, 30}), 1.0, {}},
      {json::array({10, 20, 30, std::numeric_limits<double>::infinity()}), 1.0, {}},
      {json::array({10, 20, "x", 40}), 1.0, {}},
      {json(nullptr), 1.0, {}},
      // A page cannot push an inset past the inset range, whatever it sends.
      {json::array({1e300, 5e9, 2001, 0}), 1.0, {2000, 2000, 2000, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(page_insets(c.inset, c.scale), c.want) << c.inset.dump();
}

// Room runs from the window's origin to the monitor's far edge plus the inset on that side,
// because the inset part may hang over the edge: 1920 - 1700 + 10 = 230, which cuts the wanted
// 400. An anchored window may grow back across the monitor, so its room on that axis is the full
// 1920 + 10 = 1930, and its new x is 1920 + 10 - 600 = 1330.
TEST(FitMath, RoomAndAnchoring) {
  struct Case {
    const char* what;
    FitInput in;
    // An empty list stands for no monitor found; both rooms are then nullopt and nothing limits
    // the wanted size.
    MonitorList monitors;
    FitResult want;
  };
  // insets belong to the fit being made and prior to the size the window has now. The anchored
  // cases pass the same value for both, so the edge found and the edge kept agree.
  const auto input = [](int32_t x0, int32_t y0, int32_t w0, int32_t h0, int32_t want_w, int32_t want_h,
                        ContentInsets insets, ContentInsets prior, bool anchored, bool locked) {
    FitInput in;
    in.x0 = x0, in.y0 = y0, in.w0 = w0, in.h0 = h0, in.want_w = want_w, in.want_h = want_h;
    in.insets = insets, in.prior = prior, in.anchored_kind = anchored, in.locked = locked;
    return in;
  };
  const auto result = [](int32_t w, int32_t h, std::optional<int64_t> rw, std::optional<int64_t> rh, bool anchored,
                         bool right, bool bottom, int32_t x, int32_t y) {
    FitResult r;
    r.width = w, r.height = h, r.room_w = rw, r.room_h = rh, r.anchored = anchored, r.right = right, r.bottom = bottom,
    r.x = x, r.y = y;
    return r;
  };
  // Anchoring needs the content to touch one edge of an axis but not both: a window from 0 to 1920
  // has no side to grow away from. The last case ends at 880 + 200 = 1080, so a height of 260 puts
  // y at 1080 - 260 = 820.
  const Case cases[] = {
      {"room to the right edge", input(1700, 100, 200, 100, 400, 100, {0, 0, 10, 0}, {}, false, false), kOneScreen,
       result(230, 100, 230, 980, false, false, false, 0, 0)},
      {"room is at least 60", input(1900, 100, 200, 100, 400, 100, {}, {}, false, false), kOneScreen,
       result(60, 100, 60, 980, false, false, false, 0, 0)},
      {"no monitor: wanted size, no room",
       input(100, 100, 200, 100, 400, 300, {}, {}, false, false),
       {},
       result(400, 300, std::nullopt, std::nullopt, false, false, false, 0, 0)},
      // Content 1510..1920 touches the right edge: it grows leftwards.
      {"right-anchored standings grows left",
       input(1510, 200, 420, 300, 600, 300, {0, 0, 10, 0}, {0, 0, 10, 0}, true, false), kOneScreen,
       result(600, 300, 1930, 880, true, true, false, 1330, 200)},
      {"locked standings is only resized",
       input(1510, 200, 420, 300, 600, 300, {0, 0, 10, 0}, {0, 0, 10, 0}, true, true), kOneScreen,
       result(420, 300, 420, 880, false, false, false, 0, 0)},
      {"content spanning the whole width is not anchored", input(0, 200, 1920, 300, 600, 300, {}, {}, true, false),
       kOneScreen, result(600, 300, 1920, 880, false, false, false, 0, 0)},
      {"bottom-anchored battle grows upwards", input(100, 880, 300, 200, 300, 260, {}, {}, true, false), kOneScreen,
       result(300, 260, 1820, 1080, true, false, true, 100, 820)},
  };
  for (const Case& c : cases) {
    const FitResult got = compute_fit(c.in, c.monitors);
    EXPECT_EQ(got.width, c.want.width) << c.what;
    EXPECT_EQ(got.height, c.want.height) << c.what;
    EXPECT_EQ(got.room_w, c.want.room_w) << c.what;
    EXPECT_EQ(got.room_h, c.want.room_h) << c.what;
    EXPECT_EQ(got.anchored, c.want.anchored) << c.what;
    EXPECT_EQ(got.right, c.want.right) << c.what;
    EXPECT_EQ(got.bottom, c.want.bottom) << c.what;
    // Without anchoring the window stays where it is, so x and y count only in an anchored result;
    // the zeros in the other rows are fillers.
    if (c.want.anchored) {
      EXPECT_EQ(got.x, c.want.x) << c.what;
      EXPECT_EQ(got.y, c.want.y) << c.what;
    }
  }
}

// A window manager that frames windows holds a new one at the screen's corner for a
// while, and carries out each move in its own time. Each step is one fit's look.
TEST(FitMath, ThePlaceIsRealWhereAskedOnceMovedSinceOrAfterTheWait) {
  using namespace std::chrono_literals;
  struct Step {
    const char* what;
    Point at;
    // Empty when the window stands where it was last asked to be; otherwise the place asked for
    // and not reached.
    std::optional<Point> asked_elsewhere;
    std::chrono::milliseconds after;  // since the step before
    bool real;
  };
  const Point corner{0, 0}, asked{1510, 200};
  // The steps share one watch and depend on their order. A new place asked for starts a new wait
  // of 10000 ms, so 9999 ms is still too early. A position that changed after the ask counts at
  // once, even a pixel off: 1629 for 1630. Once a place is taken as real it stays so until another
  // is asked for.
  const Step steps[] = {
      {"where asked", asked, std::nullopt, 0ms, true},
      {"held at the corner", corner, asked, 0ms, false},
      {"still held", corner, asked, 9999ms, false},
      {"placed", asked, std::nullopt, 1ms, true},
      {"a move not carried out yet", asked, Point{1630, 200}, 0ms, false},
      {"put near the place asked", Point{1629, 200}, Point{1630, 200}, 5ms, true},
      {"and kept there", Point{1629, 200}, Point{1630, 200}, 5ms, true},
      {"another move, held", Point{1629, 200}, Point{1700, 200}, 0ms, false},
      {"the wait over", Point{1629, 200}, Point{1700, 200}, 10000ms, true},
      {"taken there from then on", Point{1629, 200}, Point{1700, 200}, 1ms, true},
  };
  PlaceWatch watch;
  // Time is a plain value moved on by each step, so the ten-second wait costs the test nothing.
  auto now = std::chrono::steady_clock::time_point{} + 1h;
  for (const Step& s : steps) {
    now += s.after;
    EXPECT_EQ(real_place_known(watch, s.at, s.asked_elsewhere, now), s.real) << s.what;
  }
}

// A right-anchored Standings whose first fits come while the window manager still holds
// the window at the screen's corner: the fits wait, and the first fit at its real place
// keeps the content's right edge on the monitor's.
TEST(FitMath, AnAnchoredWindowFirstSeenAtTheCornerKeepsItsEdgeOncePlaced) {
  using namespace std::chrono_literals;
  const ContentInsets insets{0, 0, 10, 0};
  const Point stored{1510, 200};  // content 1510..1920 on the right edge
  Rect win{0, 0, 420, 300};       // held at the corner, at the size it was stored with
  Point asked = stored;
  PlaceWatch watch;
  auto now = std::chrono::steady_clock::time_point{} + 1h;
  // One fit of a page that wants 300 x 300: resizes and moves the window as the result says.
  const auto fit = [&] {
    // Plays the caller's part for one fit. The new size takes effect at once, but a move only
    // changes asked; win.x and win.y stay until the test sets them, as with a window manager that
    // moves windows late.
    FitInput in;
    in.x0 = win.x, in.y0 = win.y, in.w0 = win.w, in.h0 = win.h;
    in.want_w = 300, in.want_h = 300, in.insets = insets, in.prior = insets, in.anchored_kind = true;
    const bool away = Point{win.x, win.y} != asked;
    in.placed = real_place_known(watch, Point{win.x, win.y}, away ? std::optional<Point>(asked) : std::nullopt, now);
    const FitResult r = compute_fit(in, kOneScreen);
    // A waiting result must leave both size and place alone. Resizing at the corner would lose the
    // right edge that the stored place and size still describe.
    if (r.wait) return r;
    win.w = r.width, win.h = r.height;
    if (r.anchored) asked = Point{r.x, r.y};
    return r;
  };
  EXPECT_TRUE(fit().wait);
  now += 2s;
  EXPECT_TRUE(fit().wait);
  EXPECT_EQ(win, (Rect{0, 0, 420, 300})) << "left as it stands";

  win.x = stored.x, win.y = stored.y;  // the window manager places it
  now += 1s;
  const FitResult placed = fit();
  EXPECT_TRUE(placed.anchored);
  EXPECT_TRUE(placed.right);
  // The monitor's edge plus the right inset less the new width: 1920 + 10 - 300 = 1630.
  EXPECT_EQ(placed.x, 1630);
  // The window is already 300 wide but still at x 1510, so its content ends at 1800. Judged from
  // there it would no longer touch the edge and would lose its anchoring.
  EXPECT_TRUE(fit().wait) << "the move not carried out yet";
  win.x = asked.x, win.y = asked.y;
  EXPECT_TRUE(fit().anchored);
  EXPECT_EQ(win, (Rect{1630, 200, 300, 300}));
  EXPECT_EQ(win.x + win.w - insets.r, 1920) << "the content's right edge on the monitor's";
}

TEST(FitMath, RoomAnswerIsInCssPixelsWithoutNeedlessFractions) {
  // The text is compared, not the numbers, because whole results must print without a fraction:
  // 812 / 2 is 406, not 406.0, while 921 / 2 keeps its 460.5.
  EXPECT_EQ(room_answer(812, 921, 2.0).dump(), "[406,460.5]");
  EXPECT_EQ(room_answer(1218, 690, 1.5).dump(), "[812,460]");
  EXPECT_EQ(room_answer(100, 100, 3.0).dump(), "[33.333333333333336,33.333333333333336]");
  // The 60 px floor comes before the scale: 40 px from the right edge at 1.5 gives 40.
  const auto near_edge = room_at(1880, 100, {}, kOneScreen);
  ASSERT_TRUE(near_edge);
  EXPECT_EQ(room_answer(near_edge->w, near_edge->h, 1.5).dump(), "[40,653.3333333333334]");
  // Far enough from the edge for the floor not to matter: 1920 - 1620 = 300, and 300 / 1.5 = 200.
  const auto room = room_at(1620, 100, {}, kOneScreen);
  ASSERT_TRUE(room);
  EXPECT_EQ(room_answer(room->w, room->h, 1.5).dump(), "[200,653.3333333333334]");
}

TEST(DragMath, SamplerCountsMovesGapsAndLargestStep) {
  DragStats s;
  s.last_x = 100, s.last_y = 50;
  EXPECT_FALSE(drag_sampler_step(s, 0, 100, 50));  // where it stands: no move
  EXPECT_TRUE(drag_sampler_step(s, 16, 130, 45));
  EXPECT_FALSE(drag_sampler_step(s, 16, 130, 45));  // same time: no gap
  // The step from 45 to -5 is 50 in y, larger than the 30 in x before it. The gap is 40 - 16 = 24,
  // since the repeated sample at 16 added none.
  EXPECT_TRUE(drag_sampler_step(s, 40, 125, -5));
  EXPECT_EQ(s.moves, 2u);
  EXPECT_EQ(s.largest_step, 50);
  EXPECT_EQ(s.gaps, (std::vector<double>{16, 24}));
  EXPECT_EQ(s.end_time, 40);
}

TEST(DragMath, FrameFiguresAndTheirText) {
  struct Case {
    std::vector<double> gaps;
    const char *p50, *p95, *max;
  };
  // The gaps are ranked by size, not by arrival: 16.66, 16.7, 20, 33.36. Index 2 gives the p50 of
  // 20 and index 3 the p95 of 33.36, which prints as 33.4. An empty list must give zeros.
  const Case cases[] = {
      {{}, "0.0", "0.0", "0.0"},
      {{16.7}, "16.7", "16.7", "16.7"},
      {{20, 16.66, 33.36, 16.7}, "20.0", "33.4", "33.4"},  // index round(1.5) = 2, round(2.85) = 3
  };
  for (const Case& c : cases) {
    const FrameFigures f = frame_figures(c.gaps);
    EXPECT_EQ(one_decimal(f.p50), c.p50);
    EXPECT_EQ(one_decimal(f.p95), c.p95);
    EXPECT_EQ(one_decimal(f.max), c.max);
  }
  EXPECT_EQ(monitor_text(MonitorRect{0, 0, 1920, 1080}), "0,0 1920x1080");
  // A monitor is held by its edges but printed as origin and size, so the width is 0 - -1280 =
  // 1280 and the height 1124 - 100 = 1024.
  EXPECT_EQ(monitor_text(MonitorRect{-1280, 100, 0, 1124}), "-1280,100 1280x1024");
  EXPECT_EQ(monitor_text(std::nullopt), "none");
}

TEST(DragMath, ResizePlaceScalesRoundsAndStaysInRange) {
  struct Case {
    int64_t x, y;
    double dx, dy, scale;
    std::optional<std::pair<int32_t, int32_t>> want;
  };
  // The movement is scaled and rounded before it is added: -10.5 becomes -11 and 100 - 11 = 89,
  // where rounding the sum 89.5 would give 90. Each coordinate is then held to -20000..20000, and
  // one movement that is not finite refuses the whole target.
  const Case cases[] = {
      {100, 200, -10.5, 3.3, 1.0, std::pair{89, 203}},  // -10.5 rounds away from zero
      {100, 200, -10, 4, 1.5, std::pair{85, 206}},
      {std::numeric_limits<int32_t>::max(), -5, 1e12, -1e12, 1.0, std::pair{20000, -20000}},
      {0, 0, std::nan(""), 1, 1.0, std::nullopt},
      {0, 0, 1, std::numeric_limits<double>::infinity(), 1.0, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = resize_place_target(c.x, c.y, c.dx, c.dy, c.scale);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.dx;
    if (got) EXPECT_EQ(std::pair(got->x, got->y), *c.want) << c.dx;
  }
}

TEST(SizeFile, PercentAndWidthFollowEachOverlaysRange) {
  struct Case {
    const char* name;
    double pct;
    std::optional<double> width;
    std::optional<std::string> text;
  };
  // The same 212.5 shows the different upper limits: 213 for wind, 200 for fuel, 100 for tiktok. A
  // width is written only for overlays that have one, held to 0..3000. No text at all comes back
  // for blindspot or for a percentage that is NaN.
  const Case cases[] = {
      {"wind", 212.5, std::nullopt, R"({"size_pct":213,"use_general_size":false})"},
      {"fuel", 212.5, 700, R"({"size_pct":200,"use_general_size":false})"},  // no width for fuel
      {"tiktok", 212.5, std::nullopt, R"({"size_pct":100,"use_general_size":false})"},
      {"datablocks_a1", 400, std::nullopt, R"({"size_pct":300,"use_general_size":false})"},
      {"standings", 49.5, 5000, R"({"overlay_width_px":3000,"size_pct":50,"use_general_size":false})"},
      {"relative", 100, -3, R"({"overlay_width_px":0,"size_pct":100,"use_general_size":false})"},
      {"blindspot", 100, std::nullopt, std::nullopt},
      {"wind", std::nan(""), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(size_file_text(c.name, c.pct, c.width), c.text) << c.name;
}

}  // namespace
