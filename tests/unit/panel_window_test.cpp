// The panel window's rules against a fake window, pointer and monitors: where it opens,
// the fit, the drag and its drop, the selection keys and who may hide it.
#include <gtest/gtest.h>

#include <deque>
#include <regex>

#include "app_dir.h"
#include "panel/panel_layout.h"
#include "panel/panel_window.h"
#include "supervisor_fixture.h"

using nlohmann::json;
using testutil::SupervisorFixture;

namespace {

const MonitorRect kMain{0, 0, 1920, 1080, true};
const MonitorRect kRight{1920, 0, 3840, 1080, false};

// A window that records what was asked of it, and a pointer that plays a script.
struct FakePanel {
  struct State {
    std::mutex lock;
    bool exists = false, visible = false, fail_create = false;
    double scale = 1.0;
    Rect rect{0, 0, 260, 420};
    std::filesystem::path storage;
    std::vector<std::string> calls;
    std::deque<platform::PointerState> pointer;  // the last one repeats
    MonitorList monitors{kMain, kRight};
    MonitorList work{kMain, kRight};
  };
  std::shared_ptr<State> st = std::make_shared<State>();

  PanelWindowOps ops() const {
    PanelWindowOps o;
    auto s = st;
    auto note = [s](std::string c) { s->calls.push_back(std::move(c)); };
    o.exists = [s] { std::lock_guard l(s->lock); return s->exists; };
    o.create = [s, note](const std::filesystem::path& storage, int32_t x, int32_t y) -> Status {
      std::lock_guard l(s->lock);
      if (s->fail_create) return Error{"no display"};
      s->exists = true;
      s->storage = storage;
      s->rect.x = x, s->rect.y = y;
      note("create " + std::to_string(x) + "," + std::to_string(y));
      return ok_status();
    };
    o.scale = [s] { std::lock_guard l(s->lock); return s->scale; };
    o.visible = [s] { std::lock_guard l(s->lock); return s->visible; };
    o.show = [s, note] { std::lock_guard l(s->lock); s->visible = true; note("show"); };
    o.hide = [s, note] { std::lock_guard l(s->lock); s->visible = false; note("hide"); };
    o.eval = [s, note](const std::string& js) { std::lock_guard l(s->lock); note("eval " + js); };
    o.rect = [s] { std::lock_guard l(s->lock); return std::optional(s->rect); };
    o.move = [s, note](int32_t x, int32_t y) {
      std::lock_guard l(s->lock);
      s->rect.x = x, s->rect.y = y;
      note("move " + std::to_string(x) + "," + std::to_string(y));
    };
    o.resize = [s, note](int32_t w, int32_t h) {
      std::lock_guard l(s->lock);
      s->rect.w = w, s->rect.h = h;
      note("resize " + std::to_string(w) + "x" + std::to_string(h));
    };
    o.make_tool = [s, note] { std::lock_guard l(s->lock); note("tool"); };
    o.pointer = [s]() -> std::optional<platform::PointerState> {
      std::lock_guard l(s->lock);
      if (s->pointer.empty()) return std::nullopt;
      const platform::PointerState p = s->pointer.front();
      if (s->pointer.size() > 1) s->pointer.pop_front();
      return p;
    };
    o.monitors = [s] { std::lock_guard l(s->lock); return s->monitors; };
    o.work_areas = [s] { std::lock_guard l(s->lock); return s->work; };
    o.sleep = [](std::chrono::milliseconds) {};
    o.now = [] { return std::chrono::steady_clock::now(); };
    return o;
  }

  std::vector<std::string> calls() {
    std::lock_guard l(st->lock);
    return st->calls;
  }
};

}  // namespace

TEST(PanelWindow, OpensOnTheMainMonitorUnlessTheSavedPlaceIsThere) {
  struct Case {
    const char* what;
    json layout;
    double scale;
    MonitorList monitors;
    Point at;
  };
  const std::vector<Case> cases = {
      {"no saved place: centred 40 px below the top", json::object(), 1.0, {kMain, kRight}, {830, 40}},
      {"the default follows the window's scale", json::object(), 1.5, {kMain, kRight}, {765, 40}},
      {"a saved place on the main monitor", {{"x", 100}, {"y", 200}}, 1.0, {kMain}, {100, 200}},
      {"a saved place on a second monitor is ignored", {{"x", 2500}, {"y", 200}}, 1.0, {kMain, kRight}, {830, 40}},
      {"a place whose title bar just touches the main monitor", {{"x", -59}, {"y", -29}}, 1.0, {kMain}, {-59, -29}},
      {"a fraction does not count", {{"x", 100.5}, {"y", 200}}, 1.0, {kMain}, {830, 40}},
      {"beyond 64-bit signed does not count", json::parse(R"({"x":9223372036854775808,"y":1})"), 1.0, {kMain}, {830, 40}},
      {"no monitor at all", json::object(), 1.0, {}, {40, 40}},
  };
  for (const Case& c : cases) {
    SupervisorFixture f;
    FakePanel fake;
    fake.st->scale = c.scale;
    fake.st->monitors = c.monitors;
    ASSERT_TRUE(write_panel_layout(f.app(), c.layout));
    EXPECT_TRUE(show_overlay_panel(*f.sh, "button", fake.ops())) << c.what;
    EXPECT_EQ((Point{fake.st->rect.x, fake.st->rect.y}), c.at) << c.what;
    const json made = testutil::log_fields(f.events("panel").at(0));
    EXPECT_EQ(made, json({{"open", true}, {"why", "button"}, {"x", c.at.x}, {"y", c.at.y}, {"made", true}})) << c.what;
  }
}

TEST(PanelWindow, ShowsAndHidesWithTheStateFile) {
  SupervisorFixture f;
  FakePanel fake;
  const auto file = f.app() / "settings/panel-state.json";
  EXPECT_FALSE(is_panel_visible(fake.ops()));
  hide_overlay_panel(*f.sh, "auto hide", fake.ops());
  EXPECT_TRUE(f.events("panel").empty());  // nothing to hide yet

  EXPECT_TRUE(show_overlay_panel(*f.sh, "start", fake.ops()));
  EXPECT_TRUE(std::regex_match(testutil::read_file(file), std::regex(R"(\{"open":true,"ts":\d{13}\})")));
  EXPECT_EQ(fake.calls(), (std::vector<std::string>{"create 830,40", "move 830,40", "tool", "show"}));
  // One profile with the control window, so both read the values either page stores.
  EXPECT_EQ(fake.st->storage, f.app() / "webview" / "control");
  EXPECT_EQ(fake.st->storage, control_storage_dir(f.app()));

  hide_overlay_panel(*f.sh, "hide_button", fake.ops());
  EXPECT_TRUE(std::regex_match(testutil::read_file(file), std::regex(R"(\{"open":false,"ts":\d{13}\})")));
  toggle_overlay_panel(*f.sh, "stream deck", fake.ops());
  EXPECT_TRUE(is_panel_visible(fake.ops()));
  EXPECT_EQ(fake.calls().back(), "eval window.OmbrikPanel && OmbrikPanel.wake()");
  EXPECT_EQ(testutil::log_fields(f.events("panel").back()), json({{"open", true}, {"why", "stream deck"}}));

  // A failed creation is logged and tried again at the next show.
  FakePanel broken;
  broken.st->fail_create = true;
  SupervisorFixture g;
  EXPECT_FALSE(show_overlay_panel(*g.sh, "button", broken.ops()));
  EXPECT_EQ(testutil::log_fields(g.events("panel_failed").at(0)), json({{"err", "no display"}}));
  broken.st->fail_create = false;
  EXPECT_TRUE(show_overlay_panel(*g.sh, "button", broken.ops()));
}

TEST(PanelWindow, StayOpenRule) {
  struct Step {
    const char* reason;
    bool hide_first;
    bool stay_open;
  };
  // Home and the start keep it; a key opening a hidden panel lets it hide itself, a key
  // pressed while it is open changes nothing.
  const std::vector<Step> steps = {
      {"next", false, false}, {"button", false, true}, {"previous", false, true},
      {"next", true, false},  {"start", false, true},  {"toggle selected", true, false},
  };
  SupervisorFixture f;
  FakePanel fake;
  for (const Step& s : steps) {
    if (s.hide_first) hide_overlay_panel(*f.sh, "auto hide", fake.ops());
    show_overlay_panel(*f.sh, s.reason, fake.ops());
    EXPECT_EQ(f.sh->panel_stay_open.load(), s.stay_open) << s.reason;
  }
}

TEST(PanelWindow, FitBoundsTimesTheScaleRoundedUp) {
  struct Case {
    double w, h, scale;
    int32_t dw, dh;
  };
  const std::vector<Case> cases = {
      {50, 5000, 1.0, 120, 1600}, {50, 5000, 1.25, 150, 2000}, {266.2, 300.1, 1.5, 400, 451},
      {900, 10, 0.0, 800, 30},
  };
  for (const Case& c : cases) {
    const Rect r = panel_fit_size(c.w, c.h, c.scale);
    EXPECT_EQ(r.w, c.dw) << c.w;
    EXPECT_EQ(r.h, c.dh) << c.h;
  }
  FakePanel fake;
  panel_fit(300, 200, fake.ops());
  EXPECT_TRUE(fake.calls().empty());  // no window yet
  fake.st->exists = true;
  panel_fit(260, 420, fake.ops());
  EXPECT_TRUE(fake.calls().empty());  // already that size
  panel_fit(250.5, 100, fake.ops());
  EXPECT_EQ(fake.calls(), (std::vector<std::string>{"resize 251x100"}));
}

// A dock 40 px tall along the main monitor's bottom.
const MonitorRect kMainWork{0, 0, 1920, 1040, true};

TEST(PanelWindow, TheFittedPanelStaysInsideTheWorkArea) {
  struct Case {
    Rect now, size, want;
  };
  const std::vector<Case> cases = {
      {{830, 40, 260, 420}, {0, 0, 266, 600}, {830, 40, 266, 600}},       // room enough: as asked
      {{830, 40, 260, 420}, {0, 0, 271, 1571}, {830, 0, 271, 1040}},      // taller than the area: its height, at its top
      {{40, 440, 260, 420}, {0, 0, 266, 800}, {40, 240, 266, 800}},       // would pass the dock: moved up
      {{1800, 40, 100, 300}, {0, 0, 300, 300}, {1620, 40, 300, 300}},     // would pass the right edge: moved left
      {{1900, 40, 260, 420}, {0, 0, 266, 1200}, {1920, 0, 266, 1080}},    // on the right monitor: its area
      {{-900, -50, 260, 420}, {0, 0, 266, 400}, {0, 0, 266, 400}},        // off every monitor: the nearest
  };
  for (const Case& c : cases) {
    EXPECT_EQ(panel_fit_place(c.now, c.size, {kMainWork, kRight}), c.want) << c.now.x << "," << c.now.y;
  }
  EXPECT_EQ(panel_fit_place({830, 40, 260, 420}, {0, 0, 271, 1571}, {}), (Rect{830, 40, 271, 1571}));

  // The window follows: sized to the area and moved into it.
  FakePanel fake;
  fake.st->exists = true;
  fake.st->work = {kMainWork, kRight};
  fake.st->rect = {830, 40, 260, 420};
  panel_fit(271, 1571, fake.ops());
  EXPECT_EQ(fake.calls(), (std::vector<std::string>{"resize 271x1040", "move 830,0"}));
}

TEST(PanelWindow, DragFollowsThePointerAndKeepsTheDropOnItsMonitor) {
  SupervisorFixture f;
  FakePanel fake;
  ASSERT_TRUE(write_panel_layout(f.app(), {{"collapsed", true}}));
  EXPECT_FALSE(panel_drag_begin(*f.sh, fake.ops()));  // no window yet
  fake.st->exists = true;
  fake.st->rect = {1500, 100, 260, 420};
  // Grabbed 30 px into the title bar, dragged half off the right edge of the right monitor.
  fake.st->pointer = {{1530, 110, true}, {1600, 120, true}, {3750, 140, true}, {3750, 140, false}};

  ASSERT_TRUE(panel_drag_begin(*f.sh, fake.ops()));
  ASSERT_TRUE(testutil::wait_until([&] { return !f.sh->panel_dragging.load(); }));
  EXPECT_EQ(fake.calls(), (std::vector<std::string>{"move 1570,110", "move 3720,130", "move 3580,130"}));
  EXPECT_EQ(read_panel_layout(f.app()), json({{"collapsed", true}, {"x", 3580}, {"y", 130}}));
  EXPECT_EQ(testutil::log_fields(f.events("panel_dropped").at(0)), json({{"x", 3580}, {"y", 130}, {"saved", true}}));

  // Without a pointer no drag starts.
  fake.st->pointer.clear();
  EXPECT_FALSE(panel_drag_begin(*f.sh, fake.ops()));
}

TEST(PanelWindow, DropPositions) {
  struct Case {
    Rect at;
    Point want;
  };
  const std::vector<Case> cases = {
      {{1800, 50, 260, 420}, {1920, 50}},     // the title bar's middle is on the right monitor: onto it
      {{1700, 50, 260, 420}, {1660, 50}},     // ... on the main one: pulled back onto it
      {{-500, -300, 260, 420}, {0, 0}},       // off the top-left: nearest monitor
      {{100, 900, 260, 420}, {100, 660}},     // bottom edge
      {{100, 100, 260, 2000}, {100, 0}},      // taller than the monitor: its top
  };
  for (const Case& c : cases) {
    EXPECT_EQ(panel_drop_position(c.at.x, c.at.y, c.at.w, c.at.h, {kMain, kRight}), c.want) << c.at.x << "," << c.at.y;
  }
}

TEST(PanelWindow, SelectionStepsThroughTheRowsOnThePanel) {
  SupervisorFixture f;
  FakePanel fake;
  // The panel shows, in this order, relative, chat, incidents, trackmap, heartrate; the
  // others are taken off. The Ask the Engineer row is off with its switch.
  json removed = json::array();
  for (const char* n : {"standings", "fuel", "flag", "delta", "battle", "wind", "telemetry", "tiktok", "stream_overlays",
                        "datablocks", "pitlimiter", "rejoin", "blindspot", "abs", "pitdash", "trackstatus", "radio",
                        "gforce"}) {
    removed.push_back(n);
  }
  ASSERT_TRUE(write_panel_layout(f.app(), {{"order", {"heartrate", "relative"}}, {"removed", removed},
                                           {"db_restored_166", true}}));
  std::vector<int> seen;
  // Hidden: the first press only shows the panel.
  panel_select_step(*f.sh, +1, fake.ops());
  seen.push_back(f.sh->panel_selected.load());
  for (int i = 0; i < 5; ++i) {
    panel_select_step(*f.sh, +1, fake.ops());
    seen.push_back(f.sh->panel_selected.load());
  }
  panel_select_step(*f.sh, -1, fake.ops());
  seen.push_back(f.sh->panel_selected.load());
  // heartrate 23, relative 0, chat 4, incidents 13, trackmap 15.
  EXPECT_EQ(seen, (std::vector<int>{0, 4, 13, 15, 23, 0, 23}));
  EXPECT_EQ(f.events("panel").back()["why"], "previous");

  // A selection on a row taken off moves to the first row on the panel.
  f.sh->panel_selected.store(2);
  panel_select_step(*f.sh, +1, fake.ops());
  EXPECT_EQ(f.sh->panel_selected.load(), 23);
}

TEST(PanelWindow, SelectNextTable) {
  struct Case {
    int index, step;
    std::vector<int> rows;
    int want;
  };
  const std::vector<Case> cases = {
      {13, +1, {0, 1, 13, 15}, 15},  // past 13 with row 14 off
      {15, +1, {0, 13, 15}, 0},     // wraps
      {0, -1, {0, 13, 15}, 15},
      {5, -1, {0, 13, 15}, 15},     // not on the panel
      {5, +1, {}, 5},               // no row at all
  };
  for (const Case& c : cases) EXPECT_EQ(panel_select_next(c.index, c.step, c.rows), c.want) << c.index;
}

TEST(PanelWindow, ThePagesReasonToHideIsLoggedCut) {
  SupervisorFixture f;
  FakePanel fake;
  ASSERT_TRUE(show_overlay_panel(*f.sh, "button", fake.ops()));
  hide_overlay_panel(*f.sh, std::string(1 << 20, 'x'), fake.ops());
  EXPECT_EQ(testutil::log_fields(f.events("panel").back()),
            json({{"open", false}, {"why", std::string(applog::kPageTextMaxChars, 'x')}}));
}
