// The Blind Spot window's commands: the walls' geometry saved from move mode (what is
// kept, what is refused with the file untouched), and the hit region in device pixels
// over a faked window (scale, clamping, skipped entries, the log only on a change, and
// no effect in another overlay's process).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "applog.h"
#include "overlay/blindspot_commands.h"
#include "settings/section_store.h"
#include "test_util.h"

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Gives the named events in the order they were written. A line that is not JSON throws here and
// fails the test, so a damaged log does not pass as one with fewer events.
std::vector<ordered_json> events(const applog::Log& log, const std::string& name) {
  std::vector<ordered_json> out;
  std::istringstream in(testutil::read_file(log.path()));
  for (std::string line; std::getline(in, line);) {
    const ordered_json j = ordered_json::parse(line);
    if (j.value("ev", "") == name) out.push_back(j);
  }
  return out;
}

class BlindspotSave : public ::testing::Test {
 protected:
  void SetUp() override {
    // "sound" is there as a witness: no test saves it, so it shows whether a save merges into the
    // section or replaces it.
    ASSERT_TRUE(save_settings_section(settings_dir_of(dir_.path()), "blindspot", json{{"bar_gap_px", 480}, {"sound", true}}));
  }
  // The raw bytes, so even a rewrite with equal values but another layout would show as a change.
  std::string file_bytes() { return testutil::read_file(settings_file_of(settings_dir_of(dir_.path()))); }
  json section() { return read_settings_section(settings_dir_of(dir_.path()), "blindspot"); }

  // Must stay above log_: members are built in the order they are declared, and the log is opened
  // inside this directory. They are destroyed in reverse, so the log goes first.
  testutil::TempDir dir_;
  applog::Log log_ = applog::open_overlay_log(dir_.path(), "blindspot");
};

class HitRegion : public ::testing::Test {
 protected:
  // Scale and size are captured by value because the window outlives this call. The region goes to
  // the fixture through `this`, so a window must not outlive its test.
  HitRegionWindow window(std::string overlay, double scale, std::optional<Size> inner) {
    HitRegionWindow w;
    w.overlay = std::move(overlay);
    w.scale = [scale] { return scale; };
    w.inner_size = [inner] { return inner; };
    w.set_region = [this](const std::vector<EdgeRect>& rects) {
      // Recorded before the answer, so applied_ counts attempts, including those the window turns
      // down.
      applied_.push_back(rects);
      return takes_;
    };
    return w;
  }
  bool takes_ = true;  // whether the window takes a region

  testutil::TempDir dir_;
  applog::Log log_ = applog::open_overlay_log(dir_.path(), "blindspot");
  // Carries the last outcome from one call to the next within a test. Each test has a new fixture
  // and so starts with nothing remembered.
  HitRegionMemory memory_;
  std::vector<std::vector<EdgeRect>> applied_;
};

}  // namespace

TEST_F(BlindspotSave, KeepsRoundedClampedGeometryMergedIntoTheSection) {
  struct Case {
    std::string text;
    json want;  // the section's geometry after the save
  };
  // 1390.6 becomes 1391 and 40.5 becomes 41, while 2000 is held to 1400, 10 raised to 14 and 501.4
  // held to 500. The rows save into the same file one after the other, and each checks just the
  // keys it sent.
  const Case cases[] = {
      {R"({"bar_gap_px":1390.6})", {{"bar_gap_px", 1391}}},
      {R"({"bar_gap_px":2000,"bar_w":10,"right_h":501.4,"left_dy":-150.5})",
       {{"bar_gap_px", 1400}, {"bar_w", 14}, {"right_h", 500}, {"left_dy", -150}}},
      {R"({"right_w":40.5,"right_dy":3})", {{"right_w", 41}, {"right_dy", 3}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_blindspot_save(log_, "blindspot", dir_.path(), c.text), json({{"ok", true}})) << c.text;
    const json s = section();
    for (const auto& [k, v] : c.want.items()) EXPECT_EQ(s.at(k), v) << c.text << " " << k;
    EXPECT_EQ(s.at("sound"), true) << "the rest of the section is kept";
  }
  EXPECT_EQ(events(log_, "blindspot_saved").size(), 3u);
}

TEST_F(BlindspotSave, RefusesTheWholeRequestAndLeavesTheFileAsItWas) {
  struct Case {
    std::string overlay;
    std::string text;
    std::string error;
  };
  // The text before the spaces has 11 characters and the brace is one more, hence the 12. Padded
  // this way it is still valid JSON with an allowed key, so only its length can be the reason for
  // the refusal.
  const std::string big = R"({"bar_w":40)" + std::string(4001 - 12, ' ') + "}";
  ASSERT_EQ(big.size(), 4001u);
  // The first two rows put a good bar_gap_px before the bad entry. If keys were saved as they were
  // read, 600 would reach the file before the error was found.
  const Case cases[] = {
      {"blindspot", R"({"bar_gap_px":600,"bar_w":"40"})", "bar_w must be a number"},
      {"blindspot", R"({"bar_gap_px":600,"colour":1})", "colour cannot be saved here"},
      {"blindspot", R"({"bar_h":null})", "bar_h must be a number"},
      {"blindspot", big, "too large"},
      {"blindspot", R"([{"bar_w":40}])", "must be a JSON object"},
      {"blindspot", R"({"bar_w":40)", "not valid JSON"},
      {"relative", R"({"bar_w":40})", "only the Blind Spot overlay saves here"},
  };
  // Read once, before all the rows, so a change made by one of them cannot become the new measure
  // for the next.
  const std::string before = file_bytes();
  for (const Case& c : cases) {
    EXPECT_EQ(run_blindspot_save(log_, c.overlay, dir_.path(), c.text), json({{"ok", false}, {"error", c.error}}))
        << c.text.substr(0, 60);
    EXPECT_EQ(file_bytes(), before) << c.text.substr(0, 60);
  }
  const auto failed = events(log_, "blindspot_save_failed");
  // Each refusal leaves one line, the one from another overlay included, and in row order, so
  // failed[0] belongs to the first row.
  ASSERT_EQ(failed.size(), std::size(cases));
  EXPECT_EQ(failed[0]["err"], "bar_w must be a number");
  EXPECT_EQ(failed[0]["level"], "warn");
}

TEST_F(HitRegion, TurnsCssRectanglesIntoDevicePixels) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double scale;
    std::optional<Size> inner;
    json rects;
    std::vector<EdgeRect> want;
  };
  // The input is x, y, width, height and the result left, top, right, bottom. At 1.5, left is 10.2
  // x 1.5 = 15.3, down to 15, and right is 56.2 x 1.5 = 84.3, up to 85. Rounding outwards keeps a
  // wall's edge pixels inside the region. When clamped, 1500 + 60 = 1560 is cut to the width of
  // 1520.
  const Case cases[] = {
      {"scale 1.5: floor and ceil", 1.5, Size{2280, 1260}, json::parse("[[10.2, 20.5, 46, 300]]"), {{15, 30, 85, 481}}},
      {"scale 0 counts as 1", 0, Size{1520, 840}, json::parse("[[10, 20, 46, 300]]"), {{10, 20, 56, 320}}},
      {"scale NaN counts as 1", nan, Size{1520, 840}, json::parse("[[10, 20, 46, 300]]"), {{10, 20, 56, 320}}},
      {"clamped to the window", 1, Size{1520, 840}, json::parse("[[-20, -5, 60, 900], [1500, 800, 60, 60]]"),
       {{0, 0, 40, 840}, {1500, 800, 1520, 840}}},
      {"short, null, flat and outside entries skipped", 1, Size{1520, 840},
       json::parse(R"([[1, 2, 3], [1, null, 3, 4], [1, 2, 0, 4], [1, 2, 3, -1], "x", [1600, 10, 20, 20], [5, 6, 7, 8]])"),
       {{5, 6, 12, 14}}},
      {"no window size: nothing", 1, std::nullopt, json::parse("[[10, 20, 46, 300]]"), {}},
      {"the empty list", 1, Size{1520, 840}, json::array(), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blindspot_device_rects(c.rects, c.scale, c.inner), c.want) << c.name;
  }
  // The bounds are the one rectangle around all of them, not a list.
  EXPECT_EQ(region_bounds_text({{0, 0, 40, 840}, {1500, 800, 1520, 840}}), "0,0,1520,840");
  EXPECT_EQ(region_bounds_text({}), "empty");
}

TEST_F(HitRegion, AppliesEveryCallButLogsOnlyAChange) {
  const HitRegionWindow w = window("blindspot", 1, Size{1520, 840});
  const json walls = json::parse("[[500, 270, 46, 300], [974, 270, 46, 300]]");
  EXPECT_TRUE(run_blindspot_hit_region(log_, memory_, w, walls));
  EXPECT_TRUE(run_blindspot_hit_region(log_, memory_, w, walls));
  EXPECT_TRUE(run_blindspot_hit_region(log_, memory_, w, json::array()));
  ASSERT_EQ(applied_.size(), 3u);
  EXPECT_TRUE(applied_[2].empty()) << "an empty list leaves no input area";
  const auto logged = events(log_, "blindspot_hit_region");
  // Three calls but two lines: the second call repeats the first, and the empty list is a change.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0]["rects"], 2);
  // From the left of the first wall to the right of the second, 974 + 46 = 1020, and down to 270 +
  // 300 = 570.
  EXPECT_EQ(logged[0]["bounds"], "500,270,1020,570");
  EXPECT_EQ(logged[0]["ok"], true);
  EXPECT_EQ(logged[1]["bounds"], "empty");
}

// A window not ready for its region at the first call (a busy start) takes the same list
// at a later one: the log then says so, instead of keeping the first failure as the last word.
TEST_F(HitRegion, ASameListTakenAfterAFailureIsLoggedAgain) {
  const HitRegionWindow w = window("blindspot", 1, Size{1520, 840});
  const json walls = json::parse("[[500, 270, 46, 300], [974, 270, 46, 300]]");
  takes_ = false;
  EXPECT_FALSE(run_blindspot_hit_region(log_, memory_, w, walls));
  EXPECT_FALSE(run_blindspot_hit_region(log_, memory_, w, walls));
  takes_ = true;
  EXPECT_TRUE(run_blindspot_hit_region(log_, memory_, w, walls));
  EXPECT_TRUE(run_blindspot_hit_region(log_, memory_, w, walls));
  const auto logged = events(log_, "blindspot_hit_region");
  // The list is the same in all four calls, so the memory has to compare the outcome too: the
  // first failure and the first success are logged, and the repeat of each is not.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0]["ok"], false);
  EXPECT_EQ(logged[1]["ok"], true);
  EXPECT_EQ(logged[1]["rects"], 2);
}

TEST_F(HitRegion, AnotherOverlaysProcessChangesNothing) {
  // The size, scale and list would all do for the Blind Spot window, so the overlay's name alone
  // decides. The refusal comes before the region is set and leaves no line.
  EXPECT_FALSE(run_blindspot_hit_region(log_, memory_, window("relative", 1, Size{1520, 840}),
                                        json::parse("[[500, 270, 46, 300]]")));
  EXPECT_TRUE(applied_.empty());
  EXPECT_TRUE(events(log_, "blindspot_hit_region").empty());
}
