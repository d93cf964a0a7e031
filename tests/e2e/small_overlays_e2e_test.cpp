// The Flag, the Blind Spot and the G-Force end to end, each in its own overlay process
// on a private display: a test flag shows without any session and its motion line names
// the window in front; the Blind Spot window's shape is its walls and a grip drag in
// move mode is saved; the core's shared peak reset reaches a running G-Force.
#include <gtest/gtest.h>

#include <chrono>

#include "core_run.h"
#include "overlay_fixture.h"
#include "page_test.h"
#include "test_util.h"

using nlohmann::json;

namespace {

int64_t unix_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

json settings_file(const testutil::TempDir& dir) {
  return json::parse(testutil::read_file(dir.path() / "settings/settings.json"));
}

class SmallOverlaysE2E : public e2e::OverlayWindowTest {};

TEST_F(SmallOverlaysE2E, TestFlagShowsWithoutASessionAndItsMotionLineNamesTheWindowInFront) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true, .window_manager = true}));
  testutil::write_file(dir_.path() / "settings/settings.json",
                       json{{"flag", {{"test_flag", "blue"}, {"test_until", unix_ms() + 3600000}}}}.dump());
  const uint64_t front = probe_->make_click_target("in front", {600, 300, 320, 200});
  uint64_t win = 0;
  auto flag = start_overlay("flag", {"--x", "40", "--y", "40"}, "Ombrik Flag", &win);
  ASSERT_NE(win, 0u);
  probe_->activate(front);
  ASSERT_TRUE(e2e::wait_for([&] { return probe_->focus() == front; }));

  const auto motion = flag->wait_log("flag_motion", json::object());
  ASSERT_TRUE(motion);
  const std::string note = motion->value("note", "");
  EXPECT_EQ(note.rfind("flag motion: blue led default anim on | ", 0), 0u) << note;
  EXPECT_NE(note.find("clock running"), std::string::npos) << note;
  const std::string window = motion->value("window", "");
  EXPECT_EQ(window.rfind("visible yes minimised no ", 0), 0u) << window;
  EXPECT_NE(window.find(" | in front: ClickTarget 320x200"), std::string::npos) << window;
  // The report says what is shown, with the raw words (none without a session).
  EXPECT_TRUE(flag->wait_log("relative_view", {{"notice", "flag: blue | default digi | bits=-,car=-,state=-,leader_laps=-"}}));
}

TEST_F(SmallOverlaysE2E, BlindSpotShapeIsItsWallsAndAGripDragIsSaved) {
  ASSERT_NO_FATAL_FAILURE(start_display({.window_manager = true}));
  testutil::write_file(dir_.path() / "settings/settings.json", json{{"blindspot", {{"bar_w", 46}}}}.dump());
  uint64_t win = 0;
  auto spot = start_overlay("blindspot", {"--x", "0", "--y", "0"}, "Ombrik Blind Spot", &win);
  ASSERT_NE(win, 0u);
  spot->send("edit on");
  auto page = e2e::CdpPage::connect(spot->devtools_port(), "ombrik://localhost/");
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->wait_eval("!!document.querySelector('.bs-left .bs-grip') && "
                              "getComputedStyle(document.querySelector('.bs-left .bs-grip')).display !== 'none'",
                              true));
  // The walls' boxes as the page has them, and the shape of the window.
  const auto walls = page->eval(
      "Array.from(document.querySelectorAll('.bs-wall')).map(function (w) { var r = w.getBoundingClientRect();"
      " return [r.left, r.top, r.right, r.bottom]; })");
  ASSERT_TRUE(walls && walls->size() == 2) << (walls ? walls->dump() : "no answer");
  ASSERT_TRUE(spot->wait_log("blindspot_hit_region", {{"rects", 2}, {"ok", true}}));
  std::vector<e2e::Rect> shape;
  ASSERT_TRUE(e2e::wait_for([&] {
    shape = probe_->bounding_rects(win);
    return !shape.empty();
  }));
  auto inside = [&](double x, double y) {
    for (const e2e::Rect& r : shape) {
      if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
    }
    return false;
  };
  for (const json& w : *walls) {
    const double l = w[0], t = w[1], r = w[2], b = w[3];
    EXPECT_TRUE(inside(l + 1, t + 1) && inside(r - 1, b - 1) && inside((l + r) / 2, (t + b) / 2)) << w.dump();
    EXPECT_TRUE(inside(l - 5, (t + b) / 2) && !inside(l - 8, (t + b) / 2)) << "6 px around the wall: " << w.dump();
  }
  const double between = ((*walls)[0][2].get<double>() + (*walls)[1][0].get<double>()) / 2;
  EXPECT_FALSE(inside(between, ((*walls)[0][1].get<double>() + (*walls)[0][3].get<double>()) / 2)) << "the gap is not drawn";

  // The left wall's grip dragged 20 px outward: the wall is 20 px wider in settings.json.
  const auto grip = page->eval(
      "(function () { var r = document.querySelector('.bs-left .bs-grip').getBoundingClientRect();"
      " return [r.left + r.width / 2, r.top + r.height / 2]; })()");
  const auto at = probe_->rect(win);
  ASSERT_TRUE(grip && at);
  const int gx = at->x + static_cast<int>((*grip)[0].get<double>());
  const int gy = at->y + static_cast<int>((*grip)[1].get<double>());
  probe_->pointer_to(gx, gy);
  probe_->left_button(true);
  for (int step = 1; step <= 4; ++step) probe_->pointer_to(gx - 5 * step, gy);
  ASSERT_TRUE(page->wait_eval("document.querySelector('.bs-left').getBoundingClientRect().width", 66));
  probe_->left_button(false);
  EXPECT_TRUE(spot->wait_log("blindspot_saved"));
  EXPECT_TRUE(e2e::wait_for([&] { return settings_file(dir_).at("blindspot").value("bar_w", 0) == 66; }));
}

TEST_F(SmallOverlaysE2E, ResetPeaksThroughTheCoreReachesARunningGForce) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  const uint16_t port = settings_with_core();
  e2e::CoreRun core(dir_.path(), port);
  ASSERT_TRUE(core.wait_listening());
  uint64_t win = 0;
  auto gforce = start_overlay("gforce", {"--x", "40", "--y", "40"}, "Ombrik G-Force", &win);
  ASSERT_NE(win, 0u);
  auto page = e2e::CdpPage::connect(gforce->devtools_port(), "ombrik://localhost/");
  ASSERT_TRUE(page);
  const std::string peaks = "(function () { var c = document.querySelectorAll('.gf-chip-value'); return c.length > 1 ? c[1].textContent : ''; })()";
  // The meter runs with peaks of the simulated driver, and has seen the core's count.
  ASSERT_TRUE(page->wait_eval("!!document.querySelector('.gf-pchip-value') && "
                              "Array.from(document.querySelectorAll('.gf-pchip-value')).some(function (n) { return n.textContent !== '\\u2014'; })",
                              true));
  const auto before = page->eval(peaks);
  ASSERT_TRUE(before);
  ASSERT_EQ(before->get<std::string>().find("reset"), std::string::npos) << before->dump();
  // The settings page's button: a GET from one of our pages.
  const auto asked = page->eval("fetch('http://127.0.0.1:" + std::to_string(port) +
                                "/ombrik/overlay/gforce/reset_peaks', {cache: 'no-store'}).then(function (r) { return r.ok; })");
  ASSERT_TRUE(asked && *asked == json(true)) << (asked ? asked->dump() : "no answer");
  // The page asks the core's count once a second (gforce_logic.test.js, on a clock of
  // the test's own); on a loaded machine's wall clock it is waited for as long as it takes.
  EXPECT_TRUE(e2e::wait_for([&] {
    const auto now = page->eval(peaks);
    return now && now->get<std::string>().find(" \u00B7 reset") != std::string::npos;
  }));
}

}  // namespace
