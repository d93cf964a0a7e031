// Glass: page rectangles to device pixels, the backing's box and shape, the glass
// thread's decisions and the command's answers and log lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "overlay/glass.h"
#include "test_util.h"

using nlohmann::json;
using platform::BlurCapability;

// Follows glass from the page's rectangles to the command's answer, with a fake surface and a
// clock moved by hand in place of a desktop. Rectangles are scaled and bounded, then joined into
// one backing box. GlassPasses reads the target from the shared GlassState, drives the surface and
// writes back the status that overlay_glass answers from. Each new target raises a generation
// number, which tells the thread that there is work and the command that its ask was handled. Most
// tests run passes on their own thread; the wait test uses short-lived ones.
TEST(Glass, PageRectanglesBecomeDevicePixels) {
  struct Case {
    const char* what;
    json rects;
    double scale;
    std::vector<RoundedRect> want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  json seventy = json::array();
  // Six more than the limit, each at its own x, so the result shows that the first 64 are kept and
  // the rest dropped.
  for (int i = 0; i < 70; ++i) seventy.push_back({i, 0, 1, 1, 0});
  std::vector<RoundedRect> first64;
  for (int i = 0; i < 64; ++i) first64.push_back({i, 0, 1, 1, 0});
  // Positions and sizes round after scaling, and a positive size never rounds away: a width of 0.2
  // becomes 1, while a width of exactly 0 skips the panel. Radii stay within 0..64. A skipped
  // panel does not affect the ones after it.
  const std::vector<Case> cases = {
      {"scaled", {{10, 10, 300, 100, 12}}, 1.5, {{15, 15, 450, 150, 18}}},
      {"radius cut", {{0, 0, 10, 10, 100}}, 1.0, {{0, 0, 10, 10, 64}}},
      {"halves away from zero, extra elements ignored", {{-0.5, 0.5, 0.2, 2.5, -3, 99}}, 1.0, {{-1, 1, 1, 3, 0}}},
      {"clamped", {{-30000, 30000, 50000, 1, 1}}, 1.0, {{-20000, 20000, 20000, 1, 1}}},
      {"skipped: w 0, four numbers, not finite", {{1, 1, 0, 5, 1}, {1, 1, 5, 5}, {1, 1, 5, 5, nan}, {2, 2, 3, 3, 1}}, 1.0,
       {{2, 2, 3, 3, 1}}},
      {"at most 64", seventy, 1.0, first64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = glass_rects_from_page(c.rects, c.scale);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, c.want);
  }
  // An entry of the wrong type fails the whole call, unlike a short or non-finite one, which is
  // only skipped. A number sent as a string counts as the wrong type.
  for (const json& bad : {json::array({"x"}), json::array({json::array({1, 2, 3, 4, "5"})}), json::array({nullptr})}) {
    EXPECT_FALSE(glass_rects_from_page(bad, 1.0)) << bad.dump();
  }
}

TEST(Glass, ManyPanelsShareTheirBoundingBox) {
  EXPECT_FALSE(glass_box({}).valid);
  // A single panel needs no shape list: the box itself, with the panel's radius, describes it.
  const GlassBox one = glass_box({{15, 15, 450, 150, 18}});
  EXPECT_TRUE(one.valid);
  EXPECT_EQ(std::vector<int>({one.x, one.y, one.w, one.h, one.radius}), std::vector<int>({15, 15, 450, 150, 18}));
  EXPECT_TRUE(one.shape.empty());

  // The box spans the extremes of all panels: x from 10 to 150 + 30 = 180, y from 30 to 50 + 200 =
  // 250, so 170 by 220. Its radius is the first panel's 6.
  const GlassBox three = glass_box({{20, 30, 100, 40, 6}, {10, 100, 50, 50, 8}, {150, 50, 30, 200, 2}});
  EXPECT_EQ(std::vector<int>({three.x, three.y, three.w, three.h, three.radius}),
            std::vector<int>({10, 30, 170, 220, 6}));
  // Shape rectangles are relative to the box's corner, not the window's: the third panel at 150,50
  // becomes 140,20 once 10,30 is taken off.
  EXPECT_EQ(three.shape, (std::vector<RoundedRect>{{10, 0, 100, 40, 6}, {0, 70, 50, 50, 8}, {140, 20, 30, 200, 2}}));
}

namespace {

// Stands in for the desktop and counts the calls, so a test can tell a mere move from a new shape
// or a new blur. The public fields are what a test changes between passes to play the window or
// the desktop.
struct FakeSurface : platform::GlassSurface {
  bool window = true;
  BlurCapability capability = BlurCapability::yes;
  // The window starts unminimised with its corner at 100,200; a placed backing is offset by that
  // much.
  platform::GlassTargetState target{true, true, false, 100, 200};
  int probes = 0, shapes = 0, places = 0, accents = 0, hides = 0;
  std::vector<int> last_place;

  bool has_window() const override { return window; }
  void dispatch() override {}
  platform::GlassTargetState target_state(platform::NativeWindow) override { return target; }
  void hide() override { ++hides; }
  void set_shape(int32_t, int32_t, int32_t, const std::vector<RoundedRect>&) override { ++shapes; }
  void place_below(platform::NativeWindow, int32_t x, int32_t y, int32_t w, int32_t h) override {
    ++places;
    last_place = {x, y, w, h};
  }
  bool set_accent_blur() override { return ++accents, true; }
  BlurCapability probe_blur() override { return ++probes, capability; }
};

// One set of state, surface and clock for a test. passes is declared last because members are
// built in order and it is given the ones above. Its lambdas capture this, so a Rig must stay
// where it was made.
struct Rig {
  GlassState state;
  FakeSurface surface;
  bool sim = false;
  // Counts how often the simulator was looked for, to show that the look is not made on each pass.
  int sim_checks = 0;
  std::chrono::steady_clock::time_point clock{};
  GlassPasses passes{state, surface, [this] { return ++sim_checks, sim; }, [this] { return clock; }};

  // Does what a new ask does: under the mutex it replaces the target and raises the generation,
  // without which the change would not count as new.
  void target(bool on, int32_t x, int32_t y, int32_t w, int32_t h) {
    std::lock_guard lock(state.target_mutex);
    state.target = {7, state.target.generation + 1, on, x, y, w, h, 4};
  }
  // Time moves before the pass, by 16 ms unless told otherwise, so a test decides exactly which
  // intervals have run out.
  void pass(std::chrono::milliseconds later = std::chrono::milliseconds(16)) {
    clock += later;
    passes.pass();
  }
  bool shown() { return state.read_status().shown; }
};

std::vector<json> log_lines(const std::filesystem::path& file) {
  std::vector<json> out;
  std::istringstream in(testutil::read_file(file));
  for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
  return out;
}

}  // namespace

TEST(Glass, BackingIsPlacedBelowTheWindowAndReplacedOnlyWhenNeeded) {
  Rig rig;
  rig.target(true, 15, 15, 450, 150);
  rig.pass();
  EXPECT_TRUE(rig.shown());
  // Screen place is the window's corner plus the panel's: 100 + 15 = 115 and 200 + 15 = 215.
  EXPECT_EQ(rig.surface.last_place, std::vector<int>({115, 215, 450, 150}));
  EXPECT_EQ(rig.surface.probes, 1);
  EXPECT_EQ(std::vector<int>({rig.surface.shapes, rig.surface.places, rig.surface.accents}), std::vector<int>({1, 1, 1}));

  rig.pass();  // nothing changed, placed a moment ago
  EXPECT_EQ(rig.surface.places, 1);
  rig.pass(std::chrono::milliseconds(1100));  // placed again each second, shape and blur kept
  EXPECT_EQ(std::vector<int>({rig.surface.shapes, rig.surface.places, rig.surface.accents}), std::vector<int>({1, 2, 1}));
  rig.surface.target.left = 300;  // the window moved: only a move
  rig.pass();
  EXPECT_EQ(rig.surface.last_place, std::vector<int>({315, 215, 450, 150}));
  EXPECT_EQ(rig.surface.shapes, 1);
  // Only the shape is made again; the blur count does not rise until the backing returns from
  // being hidden, where it reaches 2.
  rig.target(true, 15, 15, 200, 150);  // a new size: a new shape
  rig.pass();
  EXPECT_EQ(rig.surface.shapes, 2);

  rig.surface.target.minimised = true;  // hidden within one pass
  rig.pass();
  EXPECT_FALSE(rig.shown());
  EXPECT_EQ(rig.surface.hides, 1);
  rig.surface.target.minimised = false;  // back: shape, place and blur again
  // Hiding drops what was set up, so showing again repeats all of it even though the target never
  // changed.
  rig.pass();
  EXPECT_TRUE(rig.shown());
  EXPECT_EQ(std::vector<int>({rig.surface.shapes, rig.surface.accents}), std::vector<int>({3, 2}));

  // The simulator starts: seen at the next check, at most 3 s later.
  rig.sim = true;
  // This pass is at 2196 ms on the rig's clock, less than 3 s after the first one at 16 ms, so the
  // simulator goes unseen. The next, at 4296 ms, is past the limit and hides the backing.
  rig.pass(std::chrono::milliseconds(1000));
  EXPECT_TRUE(rig.shown());
  rig.pass(std::chrono::milliseconds(2100));
  EXPECT_FALSE(rig.shown());
  rig.sim = false;
  rig.pass(std::chrono::milliseconds(3100));
  EXPECT_TRUE(rig.shown());

  rig.target(false, 15, 15, 200, 150);
  const int checks = rig.sim_checks;
  rig.pass(std::chrono::seconds(10));
  EXPECT_FALSE(rig.shown());
  EXPECT_EQ(rig.sim_checks, checks);  // not looked for while glass is off
  // A target that turns glass off is marked as applied too, so whoever asked can tell that it was
  // dealt with.
  EXPECT_EQ(rig.state.read_status().applied, rig.state.read_target().generation);
  EXPECT_EQ(rig.surface.probes, 1);  // measured once
}

// An idle pass is one that only the page's next ask can change: the thread then waits
// for it instead of passing 60 times a second. A window that is minimised, or a running
// simulator, comes and goes by itself and keeps the passes going.
TEST(Glass, APassIsIdleOnlyWhileNothingButANewAskCanShowTheBacking) {
  struct Case {
    const char* what;
    bool on;
    int32_t w;
    BlurCapability capability;
    bool minimised;
    bool sim;
    bool idle;
  };
  // Each row but the first changes one thing from the shown state. Not showing is not enough for
  // idle: the last two rows hide the backing and must still keep passing.
  for (const Case& c : {Case{"shown", true, 450, BlurCapability::yes, false, false, false},
                        Case{"glass off", false, 450, BlurCapability::yes, false, false, true},
                        Case{"no size", true, 0, BlurCapability::yes, false, false, true},
                        Case{"a desktop that cannot blur", true, 450, BlurCapability::no, false, false, true},
                        Case{"window minimised", true, 450, BlurCapability::yes, true, false, false},
                        Case{"simulator running", true, 450, BlurCapability::yes, false, true, false}}) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.surface.capability = c.capability;
    rig.surface.target.minimised = c.minimised;
    rig.sim = c.sim;
    rig.target(c.on, 15, 15, c.w, 150);
    rig.pass();
    EXPECT_EQ(rig.passes.idle(), c.idle);
    // The pass reports the generation it worked from. Waiting on that number means a target set
    // after the pass ends the wait at once instead of being missed.
    EXPECT_EQ(rig.passes.generation(), rig.state.read_target().generation);
  }
}

TEST(Glass, TheThreadsWaitEndsWithANewTargetOrAWake) {
  GlassState state;
  const uint64_t seen = state.read_target().generation;
  // Nothing has changed, so the wait runs out its limit and says false.
  EXPECT_FALSE(state.wait_change(seen, std::chrono::milliseconds(10)));
  // From another thread, as the command and the control line do.
  std::thread([&] { state.wake(); }).join();
  // The waking thread has already ended, so this holds only if the wake is remembered and not just
  // signalled. The 30 s is a ceiling that is reached only on failure.
  EXPECT_TRUE(state.wait_change(seen, std::chrono::seconds(30)));
  EXPECT_FALSE(state.wait_change(seen, std::chrono::milliseconds(10)));  // a wake is taken once
  std::thread([&] {
    {
      std::lock_guard lock(state.target_mutex);
      ++state.target.generation;
    }
    state.target_changed.notify_all();
  }).join();
  // seen is still the old number, so the wait finds the difference even though the notification
  // came before it began.
  EXPECT_TRUE(state.wait_change(seen, std::chrono::seconds(30)));
}

TEST(Glass, CommandAnswersAndLogsOnlyChanges) {
  struct Case {
    const char* what;
    BlurCapability capability;
    bool window;
  };
  for (const Case& c : {Case{"can blur", BlurCapability::yes, true}, Case{"cannot blur", BlurCapability::no, true},
                        Case{"no backing window", BlurCapability::yes, false}}) {
    SCOPED_TRACE(c.what);
    testutil::TempDir dir;
    const applog::Log log(dir.path() / "overlay-test.log", 1 << 20, 1);
    Rig rig;
    rig.surface.capability = c.capability;
    rig.surface.window = c.window;
    int resets = 0, starts = 0;
    GlassHost host;
    host.has_window = [] { return true; };
    host.scale = [] { return 1.5; };
    host.handle = [] { return platform::NativeWindow{7}; };
    host.reset_window = [&](platform::NativeWindow) { ++resets; };
    host.start_thread = [&] { return ++starts, true; };
    // The command's sleep runs one pass, so the state it waits for changes within its own wait and
    // no real thread or timing is involved.
    host.sleep = [&](std::chrono::milliseconds ms) { rig.pass(ms); };  // the glass thread, in step

    const json panel = json::array({json::array({10, 10, 300, 100, 12})});
    // Glass shows only with both a desktop that blurs and a backing window; each of the last two
    // rows takes one away.
    const bool can = c.capability == BlurCapability::yes && c.window;
    auto ask = [&](bool on, const json& rects) { return overlay_glass(rig.state, host, on, rects, log).value(); };
    EXPECT_EQ(ask(true, panel), can);
    EXPECT_EQ(ask(true, panel), can);
    EXPECT_EQ(ask(false, panel), false);
    // A panel of zero width is skipped, which leaves nothing to show. Glass is off already, so
    // this adds no log line.
    EXPECT_EQ(ask(true, json::array({json::array({1, 1, 0, 1, 1})})), false);
    // Four asks, yet the window is reset and the thread started once, also where glass can never
    // show.
    EXPECT_EQ(std::vector<int>({resets, starts}), std::vector<int>({1, 1}));
    // The scale of 1.5 turns 10 into 15 and 300 into 450 before the window's corner is added.
    if (can) EXPECT_EQ(rig.surface.last_place, std::vector<int>({115, 215, 450, 150}));

    std::vector<json> want;
    // The probe does not need the backing window.
    const char* measured = c.capability == BlurCapability::yes ? "yes" : "no";
    if (can) want.push_back({{"ev", "glass_on"}, {"asked", true}, {"windows_can_blur", "yes"}});
    // Where glass can show, the off line comes from the third ask, so asked is false. Elsewhere
    // the first ask fails and logs off with asked true, and the later asks change nothing.
    want.push_back({{"ev", "glass_off"}, {"asked", can ? false : true}, {"windows_can_blur", measured}});
    std::vector<json> got;
    for (const json& line : log_lines(dir.path() / "overlay-test.log")) {
      EXPECT_EQ(line["window"], "OmbrikGlassBacking");
      // Only the fields that tell the cases apart are kept, so other fields in a line do not
      // affect the comparison.
      got.push_back({{"ev", line["ev"]}, {"asked", line["asked"]}, {"windows_can_blur", line["windows_can_blur"]}});
    }
    EXPECT_EQ(got, want);
  }
}

// The command waits for the glass thread only while a pass could still show the glass:
// once the desktop is known not to blur, the answer comes without a wait.
TEST(Glass, ADesktopThatCannotBlurAnswersWithoutWaiting) {
  struct Case {
    const char* what;
    BlurCapability known;  // before the call
    BlurCapability desktop;
    bool answer;
    int sleeps;
  };
  // sleeps counts the command's waits. A known no must need none, and an unmeasured desktop just
  // the one in which the pass measures it; waiting on after that could not change the answer.
  for (const Case& c : {Case{"measured before: cannot", BlurCapability::no, BlurCapability::no, false, 0},
                        Case{"measured by the thread's pass: cannot", BlurCapability::not_measured,
                             BlurCapability::no, false, 1},
                        Case{"can blur", BlurCapability::yes, BlurCapability::yes, true, 1}}) {
    SCOPED_TRACE(c.what);
    testutil::TempDir dir;
    const applog::Log log(dir.path() / "overlay-test.log", 1 << 20, 1);
    Rig rig;
    // Puts the earlier measurement in the shared state. In the first row no pass ever runs, so the
    // command's answer has to come from this value.
    rig.state.blur.store(static_cast<uint8_t>(c.known));
    rig.surface.capability = c.desktop;
    int sleeps = 0;
    GlassHost host;
    host.has_window = [] { return true; };
    host.scale = [] { return 1.0; };
    host.handle = [] { return platform::NativeWindow{7}; };
    host.reset_window = [](platform::NativeWindow) {};
    host.start_thread = [] { return true; };
    host.sleep = [&](std::chrono::milliseconds ms) {
      ++sleeps;
      rig.pass(ms);  // the glass thread, one pass per step
    };
    const json panel = json::array({json::array({10, 10, 300, 100, 12})});
    EXPECT_EQ(overlay_glass(rig.state, host, true, panel, log).value(), c.answer);
    EXPECT_EQ(sleeps, c.sleeps);
  }
}
