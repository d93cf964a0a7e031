/*
 * Checks where an overlay window opens and how a dragged position is stored. The rect comes from
 * the shell settings when they hold a place, and otherwise from a default worked out on the
 * monitor's work area. Monitors and block names reach the code through two callbacks in
 * PlacementSources, which lets the tests fake them and count the calls. The last test goes the
 * other way: it writes a position into the settings, then reads it back through JSON or through
 * the rect.
 */
#include "overlay/overlay_rects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

MonitorRect area(int32_t l, int32_t t, int32_t r, int32_t b, bool primary = false) {
  return MonitorRect{l, t, r, b, primary};
}

// Builds the two callbacks. The block names live in one static vector that the second callback
// reads when it is called, so a later call of this helper also changes what earlier sources
// return: use one set of sources at a time.
PlacementSources sources(MonitorList work, std::vector<std::string> blocks = {}, int* work_calls = nullptr) {
  static std::vector<std::string> held;  // keeps the views of the block names alive
  held = std::move(blocks);
  return PlacementSources{
      [work, work_calls] {
        // The counter is optional; only the test that expects no call passes one.
        if (work_calls) ++*work_calls;
        return work;
      },
      [] {
        std::vector<DatablockName> out;
        for (const std::string& n : held) out.push_back(DatablockName{n, true});
        return out;
      }};
}

TEST(OverlayRects, DefaultPlacesOnThePrimaryWorkArea) {
  // L 100, T 50, W 1920, H 1080, after a non-primary monitor listed first.
  const MonitorList work = {area(-1920, 0, 0, 1040), area(100, 50, 2020, 1130, true)};
  const ShellSettings s = settings_default();
  struct Case {
    const char* name;
    WindowRect on_area;
    WindowRect without_monitors;
  };
  // Two worked defaults: flag is centred, 100 + (1920 - 300) / 2 = 910, and sits 48 below the top,
  // 50 + 48 = 98. Wind keeps 40 from the right edge, 100 + 1920 - 380 - 40 = 1600. The last column
  // holds the fixed places used when no monitor is reported.
  const std::vector<Case> cases = {
      {"flag", {910, 98, 300, 260}, {600, 48, 300, 260}},
      {"delta", {740, 696, 640, 110}, {640, 700, 640, 110}},
      {"battle", {900, 190, 320, 90}, {600, 140, 320, 90}},
      {"wind", {1600, 190, 380, 230}, {1400, 140, 380, 230}},
      {"telemetry", {140, 650, 520, 320}, {40, 600, 520, 320}},
      {"incidents", {160, 210, 360, 280}, {60, 600, 360, 280}},
      {"pitlimiter", {160, 710, 440, 200}, {60, 600, 440, 200}},
      {"rejoin", {780, 216, 560, 90}, {680, 166, 560, 90}},
      {"blindspot", {296, 185, 1520, 840}, {196, 135, 1520, 840}},
      {"abs", {160, 526, 140, 144}, {60, 560, 140, 144}},
      {"heartrate", {160, 170, 280, 80}, {60, 120, 280, 80}},
      {"gforce", {520, 610, 480, 280}, {420, 560, 480, 280}},
      {"radio", {160, 610, 360, 260}, {60, 560, 360, 260}},
      {"pitdash", {120, 980, 360, 130}, {20, 930, 360, 130}},
      {"trackstatus", {160, 270, 420, 300}, {60, 220, 420, 300}},
      {"trackmap", {1620, 505, 360, 330}, {1400, 500, 360, 330}},
      {"ask_engineer", {740, 110, 640, 190}, {680, 60, 640, 190}},
      {"alerts", {100, 50, 1, 1}, {0, 0, 1, 1}},
      {"datablocks_zz", {140, 90, 240, 96}, {40, 40, 240, 96}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(overlay_rect_from_settings(s, c.name, sources(work)), c.on_area);
    EXPECT_EQ(overlay_rect_from_settings(s, c.name, sources({})), c.without_monitors);
  }
}

TEST(OverlayRects, WorkedExamples) {
  ShellSettings s = settings_default();
  const MonitorList hd = {area(0, 0, 1920, 1040, true)};
  EXPECT_EQ(overlay_rect_from_settings(s, "flag", sources(hd)), (WindowRect{810, 48, 300, 260}));
  // The bottom edge lies at seven tenths of the height: 1040 * 0.7 = 728, less the height of 110,
  // gives 618.
  EXPECT_EQ(overlay_rect_from_settings(s, "delta", sources(hd)), (WindowRect{640, 618, 640, 110}));
  // The only monitor is not marked primary and is still used: 2560 - 360 - 40 = 2160 across, and
  // (1400 - 330) / 2 + 80 = 615 down.
  EXPECT_EQ(overlay_rect_from_settings(s, "trackmap", sources({area(0, 0, 2560, 1400)})),
            (WindowRect{2160, 615, 360, 330}));

  // Data blocks without a place sit in rows of six by their index in the instance list.
  const std::vector<std::string> blocks = {"datablocks_a", "datablocks_b", "datablocks_c", "datablocks_d",
                                           "datablocks_e", "datablocks_f", "datablocks_g"};
  // Index 3 lies in the first row, with columns 250 apart: 40 + 3 * 250 = 790.
  EXPECT_EQ(overlay_rect_from_settings(s, "datablocks_d", sources(hd, blocks)), (WindowRect{790, 40, 240, 96}));
  // Index 6 starts the second row, 104 further down: 40 + 104 = 144.
  EXPECT_EQ(overlay_rect_from_settings(s, "datablocks_g", sources(hd, blocks)), (WindowRect{40, 144, 240, 96}));
  // A valid block name that is not in the list takes the first slot.
  EXPECT_EQ(overlay_rect_from_settings(s, "datablocks_x", sources(hd, blocks)), (WindowRect{40, 40, 240, 96}));

  // Divisions truncate toward zero, also below zero: (1921 - 3000) / 2 is -539.
  s.flag_w = 3000;
  // The division gives -1079 / 2 = -539, where rounding down would give -540.
  EXPECT_EQ(overlay_rect_from_settings(s, "flag", sources({area(0, 0, 1921, 1080)})).x, -539);
}

TEST(OverlayRects, StoredPlacesWin) {
  ShellSettings s = settings_default();
  // Only x and the width are changed, so the expected rect shows that y and the height still come
  // from the stored defaults, 40 and 420.
  s.relative_x = -300;
  s.relative_w = 999;
  // The flag makes the stored wind position count; without it the default for the work area would
  // be used.
  s.wind_placed = true;
  s.wind_x = 7;
  s.wind_y = 8;
  s.overlay_places["trackmap"] = {11, 12};
  s.overlay_places["datablocks_b1"] = {13, 14};
  // Names that match no overlay, the bare "datablocks" and "datablocks_" among them, fall back to
  // the test overlay's place, so this value shows up in four rows.
  s.test_overlay_x = -5;
  int work_calls = 0;
  const PlacementSources src = sources({area(0, 0, 1920, 1080, true)}, {}, &work_calls);
  struct Case {
    const char* name;
    WindowRect expected;
  };
  const std::vector<Case> cases = {
      {"relative", {-300, 40, 999, 420}},
      {"standings", {1160, 480, 780, 520}},
      {"stream_overlays", {40, 40, 960, 540}},
      {"wind", {7, 8, 380, 230}},
      {"trackmap", {11, 12, 360, 330}},
      {"datablocks_b1", {13, 14, 240, 96}},
      {"test", {-5, 40, 340, 190}},
      {"datablocks", {-5, 40, 340, 190}},
      {"datablocks_", {-5, 40, 340, 190}},
      {"no_such_overlay", {-5, 40, 340, 190}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(overlay_rect_from_settings(s, c.name, src), c.expected);
  }
  // The work areas are asked for only when a default is needed.
  EXPECT_EQ(work_calls, 0);
}

TEST(OverlayRects, StoringAPositionTouchesOnlyThatOverlaysMembers) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*expect)(ShellSettings&);  // what the store should have changed
  };
  // Three groups: overlays kept in the overlay_places map, overlays with members of their own, and
  // names for which nothing may be stored. Fuel and relative have no placed flag to set, unlike
  // wind and flag.
  const std::vector<Case> cases = {
      {"blindspot", [](ShellSettings& s) { s.overlay_places["blindspot"] = {5, -6}; }},
      {"datablocks_b1", [](ShellSettings& s) { s.overlay_places["datablocks_b1"] = {5, -6}; }},
      {"wind",
       [](ShellSettings& s) {
         s.wind_x = 5, s.wind_y = -6;
         s.wind_placed = true;
       }},
      {"flag",
       [](ShellSettings& s) {
         s.flag_x = 5, s.flag_y = -6;
         s.flag_placed = true;
       }},
      {"fuel", [](ShellSettings& s) { s.fuel_x = 5, s.fuel_y = -6; }},
      {"relative", [](ShellSettings& s) { s.relative_x = 5, s.relative_y = -6; }},
      {"alerts", [](ShellSettings&) {}},
      {"test", [](ShellSettings&) {}},
      {"datablocks", [](ShellSettings&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellSettings stored = settings_default();
    // An unrelated entry, there to show that storing one overlay's place leaves the others in the
    // map alone.
    stored.overlay_places["trackmap"] = {1, 2};
    ShellSettings expected = stored;
    c.expect(expected);
    store_position_in_settings(stored, c.name, 5, -6);
    // Comparing the whole record catches a write to any other member as well.
    EXPECT_EQ(stored, expected);
  }
  // A place out of the record's range is limited, so the next read keeps it.
  ShellSettings s = settings_default();
  store_position_in_settings(s, "pitdash", 25000, -25000);
  // The round trip through JSON matters: 25000 is stored as 20000, which the reader accepts as it
  // stands.
  EXPECT_EQ(settings_from_json(settings_to_json(s)).overlay_places.at("pitdash"), (OverlayPlace{20000, -20000}));
  // After a stored drag the flag's own place wins over its default.
  s = settings_default();
  // Storing also marks the flag as placed. Otherwise the centred default, x 810, would come back
  // instead of 33.
  store_position_in_settings(s, "flag", 33, 44);
  EXPECT_EQ(overlay_rect_from_settings(s, "flag", sources({area(0, 0, 1920, 1040, true)})),
            (WindowRect{33, 44, 300, 260}));
}

}  // namespace
