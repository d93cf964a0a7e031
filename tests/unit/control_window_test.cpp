// The control window's placement memory and close rule, without a window.

#include <gtest/gtest.h>

#include "shell/control_window.h"
#include "shell_fixture.h"

using json = nlohmann::json;
using testutil::ShellFixture;

TEST(ControlWindow, RestoreControlRect) {
  // A monitor is given by its edges, left, top, right and bottom, then the primary flag; a window
  // by x, y, width and height. The second monitor is therefore 1280 wide and ends at x 0.
  const MonitorRect primary{0, 0, 1920, 1080, true};
  const MonitorRect left{-1280, 0, 0, 1024, false};
  struct Case {
    const char* name;
    std::optional<WindowRect> saved;
    MonitorList monitors;
    std::optional<WindowRect> want;
  };
  // A saved window's top left corner decides whether its monitor still exists. The default is
  // centred: (1920 - 480) / 2 = 720 and (1080 - 660) / 2 = 210. An overhanging window is pushed
  // back to 1920 - 480 = 1440 and 1080 - 660 = 420. On a 500 x 600 monitor the default shrinks to
  // 452 x 552, which leaves 24 on each side. The smallest size is 320 x 240.
  const std::vector<Case> cases = {
      {"saved and on a monitor stays", WindowRect{100, 50, 600, 700}, {primary}, WindowRect{100, 50, 600, 700}},
      {"on the second monitor", WindowRect{-1000, 10, 500, 600}, {primary, left}, WindowRect{-1000, 10, 500, 600}},
      {"corner point on a monitor that is gone: default centred on the primary", WindowRect{-1000, 10, 500, 600},
       {primary}, WindowRect{720, 210, 480, 660}},
      {"too narrow is widened", WindowRect{100, 100, 250, 200}, {primary}, WindowRect{100, 100, 320, 240}},
      {"wider than the monitor: monitor's width at its left edge", WindowRect{100, 100, 2500, 500}, {primary},
       WindowRect{0, 100, 1920, 500}},
      {"sticking out at the bottom right moves inside", WindowRect{1800, 1000, 480, 660}, {primary},
       WindowRect{1440, 420, 480, 660}},
      {"no saved rectangle: first primary", std::nullopt, {left, primary}, WindowRect{720, 210, 480, 660}},
      {"no primary: the first monitor", std::nullopt, {MonitorRect{-1280, 0, 0, 1024, false}},
       WindowRect{-880, 182, 480, 660}},
      {"small monitor: default held to its size less 48", std::nullopt, {MonitorRect{0, 0, 500, 600, true}},
       WindowRect{24, 24, 452, 552}},
      {"no monitor", WindowRect{0, 0, 480, 660}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(restore_control_rect(c.saved, 480, 660, c.monitors), c.want);
  }
}

// A stored rectangle is offered only with its flag set and a large enough size: a width of 199 is
// refused however tall the window is, while 200 x 200 just passes.
TEST(ControlWindow, SavedRectOfferedOnlyWhenStoredAndLargeEnough) {
  ShellSettings s = settings_default();
  s.control_x = 10;
  s.control_y = 20;
  s.control_w = 199;
  s.control_h = 700;
  s.control_saved = true;
  EXPECT_FALSE(saved_control_rect(s));
  s.control_w = 150;
  EXPECT_FALSE(saved_control_rect(s)) << "150 x 700";
  s.control_w = 200;
  s.control_h = 200;
  EXPECT_EQ(saved_control_rect(s), (WindowRect{10, 20, 200, 200}));
  s.control_saved = false;
  EXPECT_FALSE(saved_control_rect(s));
}

namespace {

// Describes an ordinary visible window. Tests start from this and change the one fact they are
// about.
ControlWindowFacts shown_at(int32_t x, int32_t y, uint32_t w, uint32_t h) {
  ControlWindowFacts f;
  f.minimized = false;
  f.maximized = false;
  f.visible = true;
  f.outer_pos = std::make_pair(x, y);
  f.inner_size = std::make_pair(w, h);
  return f;
}

// Reads the place back from the settings file rather than from memory. Missing keys become 0 or
// false, so a file without a shell section still gives a comparable object.
json stored_place(const ShellFixture& fx) {
  const json shell = fx.settings_doc().value("shell", json::object());
  return json{{"saved", shell.value("control_saved", false)}, {"x", shell.value("control_x", 0)},
              {"y", shell.value("control_y", 0)},           {"w", shell.value("control_w", 0)},
              {"h", shell.value("control_h", 0)},           {"max", shell.value("control_max", false)}};
}

}  // namespace

// Times are passed in as numbers, so the throttle is tested without sleeping.
TEST(ControlWindow, PlacementIsThrottledAndForcedOnClose) {
  ShellFixture fx;
  ControlWindowState control;
  save_control_placement(*fx.sh, shown_at(100, 100, 480, 660), false, control, 10'000);
  // 150 ms later: inside the throttle, not stored.
  save_control_placement(*fx.sh, shown_at(200, 150, 480, 660), false, control, 10'150);
  EXPECT_EQ(stored_place(fx), json({{"saved", true}, {"x", 100}, {"y", 100}, {"w", 480}, {"h", 660}, {"max", false}}));
  EXPECT_EQ(fx.events("control_window_place").size(), 1u);

  // Closing on Home stores the last place regardless, then shuts down.
  int shutdowns = 0;
  // Only 200 ms after the stored placement, so an ordinary save could still be held back. The
  // close must store the place anyway, and it takes the position skipped above.
  const CloseOutcome out = control_close_requested(*fx.sh, shown_at(200, 150, 480, 660), control, 10'200, [] {},
                                                   [&] { ++shutdowns; });
  EXPECT_EQ(out, CloseOutcome::shutdown);
  EXPECT_EQ(shutdowns, 1);
  EXPECT_EQ(stored_place(fx), json({{"saved", true}, {"x", 200}, {"y", 150}, {"w", 480}, {"h", 660}, {"max", false}}));
  // The settings held in memory must agree with the file, or a later save from memory could bring
  // the old place back.
  EXPECT_TRUE(copy_settings(*fx.sh).control_saved);
  EXPECT_EQ(copy_settings(*fx.sh).control_x, 200);
}

// Every save here is forced, so a missing file can't be put down to the throttle.
TEST(ControlWindow, WhatIsNotStored) {
  ShellFixture fx;
  ControlWindowState control;
  save_control_placement(*fx.sh, shown_at(100, 100, 90, 300), true, control, 1'000);
  EXPECT_FALSE(std::filesystem::exists(fx.settings_file())) << "a 90 x 300 window is not stored";

  ControlWindowFacts minimized = shown_at(100, 100, 480, 660);
  minimized.minimized = true;
  save_control_placement(*fx.sh, minimized, true, control, 2'000);
  // A window whose position cannot be read has nothing usable to store, and its size is zero as
  // well.
  ControlWindowFacts unknown = shown_at(0, 0, 0, 0);
  unknown.outer_pos.reset();
  save_control_placement(*fx.sh, unknown, true, control, 3'000);
  EXPECT_FALSE(std::filesystem::exists(fx.settings_file()));

  // Maximising stores only the flag; the normal rectangle stays.
  save_control_placement(*fx.sh, shown_at(30, 40, 500, 600), true, control, 4'000);
  // Carries the full monitor rectangle, which would replace 30, 40, 500, 600 if the save did not
  // leave the position and size alone while maximised.
  ControlWindowFacts max = shown_at(0, 0, 1920, 1080);
  max.maximized = true;
  save_control_placement(*fx.sh, max, true, control, 5'000);
  EXPECT_EQ(stored_place(fx), json({{"saved", true}, {"x", 30}, {"y", 40}, {"w", 500}, {"h", 600}, {"max", true}}));
  ASSERT_EQ(fx.events("control_window_maximized").size(), 1u);
  EXPECT_EQ(fx.events("control_window_maximized")[0]["on"], true);
}

TEST(ControlWindow, CloseOnASettingsPageGoesHome) {
  ShellFixture fx;
  ControlWindowState control;
  // This flag alone turns a close request into a return to Home; the window facts are those of an
  // ordinary window.
  control.settings_page_shown.store(true);
  int home = 0, shutdowns = 0;
  // The two counters show that exactly one of the callbacks runs, so going Home cannot also start
  // a shutdown.
  const CloseOutcome out = control_close_requested(*fx.sh, shown_at(10, 10, 800, 600), control, 1'000,
                                                   [&] { ++home; }, [&] { ++shutdowns; });
  EXPECT_EQ(out, CloseOutcome::back_to_home);
  EXPECT_EQ(home, 1);
  EXPECT_EQ(shutdowns, 0);
  EXPECT_EQ(fx.events("settings_closed_to_home").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(fx.settings_file())) << "the Home rectangle is not written from a settings page";
}
