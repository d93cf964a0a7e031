// The style guard, the Blind Spot's place on top and the glass backing, in real
// windows under a window manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "overlay_fixture.h"
#include "overlay_run.h"
#include "test_util.h"
#include "x_session.h"

using nlohmann::json;

namespace {

using e2e::contains;

uint64_t hex_field(const json& line, const char* key) { return std::stoull(line.at(key).get<std::string>(), nullptr, 16); }

class GuardE2E : public e2e::OverlayWindowTest {
 protected:
  // Index in the root's stacking (bottom first); -1 when absent.
  long stack_index(uint64_t top_level) {
    const auto order = probe_->root_children();
    const auto it = std::find(order.begin(), order.end(), top_level);
    return it == order.end() ? -1 : it - order.begin();
  }
};

}  // namespace

TEST_F(GuardE2E, LostTopmostOrTaskbarFlagIsRepairedAndLogged) {
  ASSERT_NO_FATAL_FAILURE(start_display({.window_manager = true}));
  uint64_t win = 0;
  auto run = start_overlay("test", {"--x", "100", "--y", "120"}, "Ombrik test overlay", &win);
  ASSERT_NE(win, 0u);

  struct Case {
    const char* state;
    uint64_t bit;  // the Windows bit it stands for in the log
  };
  for (const Case& c : {Case{"_NET_WM_STATE_ABOVE", 0x8}, Case{"_NET_WM_STATE_SKIP_TASKBAR", 0x80}}) {
    SCOPED_TRACE(c.state);
    ASSERT_TRUE(e2e::wait_for([&] { return contains(probe_->atoms(win, "_NET_WM_STATE"), c.state); }));
    const size_t before = run->count_log("style_fix");
    probe_->remove_net_wm_state(win, c.state);
    // One guard period is 2 s; the deadline leaves room for a loaded machine.
    ASSERT_TRUE(e2e::wait_for([&] { return run->count_log("style_fix") > before; }));
    json fix;
    for (const json& line : run->log()) {
      if (line.value("ev", "") == "style_fix") fix = line;
    }
    EXPECT_EQ(hex_field(fix, "exstyle") & c.bit, 0u) << fix.dump();
    EXPECT_EQ(hex_field(fix, "exstyle_after") & 0x08000088, 0x08000088u) << fix.dump();
    EXPECT_EQ(fix["visible"], true);
    EXPECT_EQ(fix["visible_after"], true);
    EXPECT_EQ(fix["edit"], false);
    EXPECT_TRUE(e2e::wait_for([&] { return contains(probe_->atoms(win, "_NET_WM_STATE"), c.state); }));
  }
}

TEST_F(GuardE2E, BlindSpotIsRaisedAboveAnotherOverlayAfterAMoveModeSwitch) {
  ASSERT_NO_FATAL_FAILURE(start_display({.window_manager = true}));
  uint64_t spot = 0, relative = 0;
  auto blindspot = start_overlay("blindspot", {"--x", "100", "--y", "100"}, "Ombrik Blind Spot", &spot);
  auto other = start_overlay("relative", {"--x", "200", "--y", "150"}, "Ombrik Relative", &relative);
  ASSERT_TRUE(other->wait_log("z_order", {{"why", "spawn"}}));
  auto spot_on_top = [&] { return stack_index(probe_->top_level(spot)) > stack_index(probe_->top_level(relative)); };

  // The Relative is raised over it, as a window manager may do at any time.
  probe_->raise(relative);
  ASSERT_TRUE(e2e::wait_for([&] { return !spot_on_top(); }));

  blindspot->send("edit on");
  EXPECT_TRUE(blindspot->wait_log("z_order", {{"why", "move_all_on"},
                                              {"order", "Blind Spot > Relative"},
                                              {"blindspot_raised", true},
                                              {"blindspot_top", true}}));
  EXPECT_TRUE(e2e::wait_for(spot_on_top));

  probe_->raise(relative);
  ASSERT_TRUE(e2e::wait_for([&] { return !spot_on_top(); }));
  blindspot->send("edit off");
  EXPECT_TRUE(blindspot->wait_log("z_order", {{"why", "move_all_off"}, {"order", "Blind Spot > Relative"}}));
  EXPECT_TRUE(e2e::wait_for(spot_on_top));
}

TEST_F(GuardE2E, GlassBackingFollowsThePanelsAndNeverTakesAClick) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true, .window_manager = true}));
  const uint64_t below = probe_->make_click_target("click target", {0, 0, 800, 600});
  uint64_t win = 0;
  auto run = start_overlay("test", {"--x", "100", "--y", "120"}, "Ombrik test overlay", &win);
  ASSERT_NE(win, 0u);
  auto page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/");
  ASSERT_TRUE(page);
  auto glass = [&](bool on, const json& rects) {
    return page->eval("OmbrikBridge.invoke('overlay_glass', " + json{{"on", on}, {"rects", rects}}.dump() + ")");
  };
  // The page margin (20 px round the panel) is see-through: there the glass alone shows.
  ASSERT_TRUE(e2e::wait_for([&] { return probe_->pixel(110, 130) == 0xFFFFFFu; }));

  // The first answer may come before the backing is up; the page asks again.
  const json one = json::array({json::array({4, 4, 332, 182, 12})});
  ASSERT_TRUE(e2e::wait_for([&] { return glass(true, one) == json(true); }));
  EXPECT_TRUE(run->wait_log("glass_on", {{"asked", true}, {"window", "OmbrikGlassBacking"}, {"windows_can_blur", "yes"}}));
  const auto backing = probe_->find_window("Ombrik glass");
  ASSERT_TRUE(backing);
  EXPECT_TRUE(probe_->viewable(*backing));
  const auto r = probe_->rect(*backing);
  ASSERT_TRUE(r);
  EXPECT_EQ(std::vector<int>({r->x, r->y, r->w, r->h}), std::vector<int>({104, 124, 332, 182}));
  // Directly below the overlay window.
  EXPECT_EQ(stack_index(*backing) + 1, stack_index(probe_->top_level(win)));
  // Its picture: the white window behind, blurred and faintly darkened.
  EXPECT_TRUE(e2e::wait_for([&] {
    const auto p = probe_->pixel(110, 130);
    return p && *p != 0xFFFFFFu && (*p >> 16) >= 0xE8 && (*p >> 16) <= 0xF2 && (*p & 0xFF) >= 0xE8;
  }));
  // Clicks go through it to the window below.
  EXPECT_EQ(probe_->input_rects(*backing), 0);
  probe_->click(110, 130);
  EXPECT_TRUE(e2e::wait_for([&] { return probe_->clicks_on(below) == 1; }));
  EXPECT_NE(probe_->focus(), *backing);
  const size_t logged = run->count_log("glass_on");
  EXPECT_EQ(glass(true, one), json(true));  // the same request again logs nothing new

  // Two panels: the backing covers their bounding box, cut to the panels.
  const json two = json::array({json::array({4, 4, 100, 50, 8}), json::array({200, 100, 120, 60, 8})});
  EXPECT_EQ(glass(true, two), json(true));
  EXPECT_TRUE(e2e::wait_for([&] {
    const auto now = probe_->rect(*backing);
    return now && now->x == 104 && now->y == 124 && now->w == 316 && now->h == 156;
  }));
  EXPECT_TRUE(e2e::wait_for([&] { return probe_->pixel(250, 130) == 0xFFFFFFu; }));  // between the panels
  EXPECT_NE(probe_->pixel(110, 130), 0xFFFFFFu);                                     // in the first
  EXPECT_EQ(run->count_log("glass_on"), logged);

  EXPECT_EQ(glass(false, two), json(false));
  EXPECT_TRUE(run->wait_log("glass_off", {{"asked", false}, {"windows_can_blur", "yes"}}));
  EXPECT_TRUE(e2e::wait_for([&] { return !probe_->viewable(*backing); }));
  EXPECT_TRUE(e2e::wait_for([&] { return probe_->pixel(110, 130) == 0xFFFFFFu; }));

  // Nothing valid to put glass behind: off.
  EXPECT_EQ(glass(true, json::array({json::array({1, 2, 0, 5, 1}), json::array({1, 2, 3, 4})})), json(false));
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_glass', {on: true, rects: [['a']]}).then(() => 'answered', e => 'rejected')"),
            "rejected");
}

TEST_F(GuardE2E, GlassStaysOffWithoutACompositingManager) {
  ASSERT_NO_FATAL_FAILURE(start_display({.window_manager = true}));
  uint64_t win = 0;
  auto run = start_overlay("test", {}, "Ombrik test overlay", &win);
  auto page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/");
  ASSERT_TRUE(page);
  const std::string ask = "OmbrikBridge.invoke('overlay_glass', {on: true, rects: [[4, 4, 100, 50, 8]]})";
  EXPECT_TRUE(run->wait_log("overlay_ready"));
  ASSERT_TRUE(e2e::wait_for([&] {
    page->eval(ask);
    return run->count_log("glass_off", {{"windows_can_blur", "no"}}) == 1;
  }));
  EXPECT_EQ(page->eval(ask), json(false));
  EXPECT_EQ(run->count_log("glass_off", {{"windows_can_blur", "no"}}), 1u);
  EXPECT_EQ(run->count_log("glass_on"), 0u);
  const auto backing = probe_->find_window("Ombrik glass");
  EXPECT_TRUE(!backing || !probe_->viewable(*backing));
}
