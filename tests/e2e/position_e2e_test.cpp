// Overlay places end to end: real overlay windows in a private X display, dragged and
// resized with synthetic pointer input, and the shell's tick taking the results into
// settings.json.
#include <gtest/gtest.h>

#include "overlay_run.h"
#include "panel/position_commands.h"
#include "scoped_env.h"
#include "settings/catalogue.h"
#include "settings/section_store.h"
#include "settings/shell_settings.h"
#include "settings/shell_settings_save.h"
#include "shell/shared.h"
#include "shell/shell_tick.h"
#include "shell_fixture.h"
#include "supervisor/child_table.h"
#include "supervisor/supervisor_tick.h"
#include "test_util.h"
#include "x_session.h"

#include <optional>
#include <stop_token>
#include <string>

// Last: Xlib's macros (Status, None, ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using nlohmann::json;

namespace {

// The test's own pointer: XTest input on a connection of its own.
class Pointer {
 public:
  explicit Pointer(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {}
  ~Pointer() {
    if (!dpy_) return;
    if (down_) up();
    XCloseDisplay(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }
  void move(int x, int y) {
    XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
    XSync(dpy_, False);
  }
  void down() {
    XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
    XSync(dpy_, False);
    down_ = true;
  }
  void up() {
    XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
    XSync(dpy_, False);
    down_ = false;
  }

 private:
  Display* dpy_ = nullptr;
  bool down_ = false;
};

class PositionE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    x_ = e2e::XSession::start({}, error);
    ASSERT_TRUE(x_) << error;
    probe_ = std::make_unique<e2e::XProbe>(x_->display());
    pointer_ = std::make_unique<Pointer>(x_->display());
    ASSERT_TRUE(probe_->ok() && pointer_->ok());
  }

  std::unique_ptr<e2e::OverlayRun> start_overlay(const std::string& name, const std::vector<std::string>& args) {
    auto run = std::make_unique<e2e::OverlayRun>(*x_, dir_.path(), name, args);
    EXPECT_TRUE(run->started());
    EXPECT_TRUE(run->wait_log("overlay_ready", {{"name", name}}));
    const std::string title(catalogue_entry(name).title);
    EXPECT_TRUE(e2e::wait_for([&] {
      window_ = probe_->find_window(title);
      return window_ && probe_->viewable(*window_);
    }));
    return run;
  }

  // The test overlay's page in the overlay's window: it reaches the same process's
  // commands and neither fits nor drags the window itself, so only the test moves it.
  std::unique_ptr<e2e::CdpPage> page_of(const e2e::OverlayRun& run) {
    auto page = e2e::CdpPage::connect(run.devtools_port(), "");
    if (!page) return page;
    page->call("Page.navigate", {{"url", "ombrik://localhost/test_overlay.html"}});
    if (!page->wait_eval("location.pathname + ' ' + typeof window.OmbrikBridge", "/test_overlay.html object")) return nullptr;
    return page;
  }

  std::optional<e2e::Rect> rect() { return window_ ? probe_->rect(*window_) : std::nullopt; }
  bool wait_at(int x, int y) {
    return e2e::wait_for([&] {
      const auto r = rect();
      return r && r->x == x && r->y == y;
    });
  }

  // The shell's state over the same application folder, for its tick.
  std::shared_ptr<Shared> shell(RunOptions options = {}) {
    auto settings = settings_default();
    return std::make_shared<Shared>(std::move(options), std::nullopt, dir_.path(), applog::open_shell_log(dir_.path()),
                                    settings, "Settings loaded");
  }

  json stored_shell() { return json::parse(testutil::read_file(dir_ / "settings/settings.json"))["shell"]; }

  testutil::TempDir dir_;
  std::unique_ptr<e2e::XSession> x_;
  std::unique_ptr<e2e::XProbe> probe_;
  std::unique_ptr<Pointer> pointer_;
  std::optional<uint64_t> window_;
};

}  // namespace

TEST_F(PositionE2E, DragInMoveModeMovesTheWindowAndTheTickStoresTheDrop) {
  auto run = start_overlay("telemetry", {"--x", "100", "--y", "120"});
  ASSERT_TRUE(wait_at(100, 120));
  auto page = page_of(*run);
  ASSERT_TRUE(page);

  // Outside move mode the page cannot start a drag.
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_drag_begin')"), false);
  EXPECT_TRUE(run->wait_log("overlay_drag_refused", {{"why", "not in move mode"}}));

  // A fit at the window's own size before the drag: a fit during the drag repeats its answer,
  // whatever the page loaded first may have asked before.
  const auto start = rect();
  ASSERT_TRUE(start);
  const auto last_fit = page->eval("OmbrikBridge.invoke('overlay_fit', {cssW: " + std::to_string(start->w) +
                                   ", cssH: " + std::to_string(start->h) + ", inset: null})");
  ASSERT_TRUE(last_fit);

  ASSERT_TRUE(run->send("edit on"));
  ASSERT_TRUE(run->wait_log("overlay_edit", {{"on", true}}));
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_edit_state')"), true);
  pointer_->move(130, 140);
  pointer_->down();
  ASSERT_EQ(page->eval("OmbrikBridge.invoke('overlay_drag_begin')"), true);
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_drag_begin')"), false);
  EXPECT_TRUE(run->wait_log("overlay_drag_refused", {{"why", "already dragging"}}));
  EXPECT_TRUE(run->wait_log("drag_start", {{"from_x", 100}, {"from_y", 120}}));
  // A fit during the drag leaves the window alone.
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_fit', {cssW: 900, cssH: 500, inset: null})"), last_fit);

  for (int step = 1; step <= 10; ++step) {
    pointer_->move(130 + 30 * step, 140 + 20 * step);
    ASSERT_TRUE(e2e::wait_for([&] {
      const auto r = rect();
      return r && r->x == 100 + 30 * step;
    })) << step;
    const auto r = rect();
    ASSERT_TRUE(r);
    EXPECT_EQ(std::pair(r->w, r->h), std::pair(start->w, start->h)) << step;
  }
  EXPECT_TRUE(wait_at(400, 320));
  pointer_->up();
  const auto dropped = run->wait_log("overlay_dropped", {{"x", 400}, {"y", 320}, {"from_x", 100}, {"from_y", 120}});
  ASSERT_TRUE(dropped);
  EXPECT_EQ((*dropped)["written"], true);
  const auto stats = run->wait_log("overlay_drag_stats");
  ASSERT_TRUE(stats);
  EXPECT_GE((*stats)["moves"].get<int>(), 1);
  EXPECT_EQ(testutil::read_file(dir_ / "run/pos-telemetry.json"),
            json({{"x", 400}, {"y", 320}, {"w", (*dropped)["w"]}, {"h", (*dropped)["h"]}}).dump());

  auto sh = shell();
  supervisor_tick(*sh);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "run/pos-telemetry.json"));
  const json stored = stored_shell();
  EXPECT_EQ(stored["telemetry_x"], 400);
  EXPECT_EQ(stored["telemetry_y"], 320);
  EXPECT_EQ(stored["telemetry_placed"], true);
  EXPECT_EQ(copy_settings(*sh).telemetry_x, 400);

  // Back to the page: once released, the fit works again.
  EXPECT_TRUE(e2e::wait_for([&] {
    return page->eval("OmbrikBridge.invoke('overlay_fit', {cssW: 300, cssH: 200, inset: [0, 0, 0, 0]})") !=
           std::optional<json>("[]");
  }));
}

TEST_F(PositionE2E, CornerResizeKeepsTheOppositeCornerAndTheTickStoresTheSize) {
  auto run = start_overlay("telemetry", {"--x", "300", "--y", "200"});
  ASSERT_TRUE(wait_at(300, 200));
  auto page = page_of(*run);
  ASSERT_TRUE(page);
  ASSERT_TRUE(run->send("edit on"));
  ASSERT_TRUE(run->wait_log("overlay_edit", {{"on", true}}));

  pointer_->move(305, 205);
  pointer_->down();
  ASSERT_EQ(page->eval("OmbrikBridge.invoke('overlay_resize_begin', {corner: 'tl'})"), json::array({300, 200}));
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_resize_place', {x: 300, y: 200, dx: 'wide', dy: 0})"), false);
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_resize_place', {x: 300, y: 200, dx: -40, dy: -25})"), true);
  EXPECT_TRUE(wait_at(260, 175));
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_size_drop', {sizePct: 262.5, widthPx: null, moved: true})"), true);
  pointer_->up();
  EXPECT_TRUE(run->wait_log("overlay_size_dropped", {{"size_pct", 250}, {"written", true}}));
  EXPECT_EQ(testutil::read_file(dir_ / "run/size-telemetry.json"), R"({"size_pct":250,"use_general_size":false})");
  EXPECT_EQ(testutil::read_file(dir_ / "run/pos-telemetry.json"), R"({"resize":true,"x":260,"y":175})");

  auto sh = shell();
  supervisor_tick(*sh);
  EXPECT_EQ(read_settings_section(settings_dir_of(dir_.path()), "telemetry"),
            (json{{"size_pct", 250}, {"features", {{"use_general_size", false}}}}));
  EXPECT_EQ(stored_shell()["telemetry_x"], 260);
}

TEST_F(PositionE2E, LockedOverlayRefusesToMove) {
  testutil::write_file(dir_ / "run/lock-telemetry.flag", "locked");
  auto run = start_overlay("telemetry", {"--x", "200", "--y", "150"});
  auto page = page_of(*run);
  ASSERT_TRUE(page);
  ASSERT_TRUE(run->send("edit on"));
  ASSERT_TRUE(run->wait_log("overlay_edit", {{"on", true}}));
  pointer_->move(210, 160);
  pointer_->down();

  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_locked')"), true);
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_drag_begin')"), false);
  EXPECT_TRUE(run->wait_log("overlay_drag_refused", {{"why", "position locked"}}));
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_resize_begin', {corner: 'tl'})"), json::array());
  EXPECT_TRUE(run->wait_log("overlay_resize_refused", {{"why", "position locked"}}));
  // The bottom-right grip does not move the window: a locked overlay may still use it.
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_resize_begin', {corner: 'br'})"), json::array({200, 150}));
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_resize_place', {x: 200, y: 150, dx: -40, dy: -25})"), false);
  pointer_->move(400, 300);
  pointer_->up();
  EXPECT_TRUE(wait_at(200, 150));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "run/pos-telemetry.json"));
}

// The shell starts Relative itself; `cmd.txt` (with --test-cmds) switches move mode and
// resets its place, and the reset reaches the window through its control line.
TEST_F(PositionE2E, TestCommandsResetTheWindowToItsDefaultPlace) {
  // The child inherits this process's environment: point it at the private display.
  e2e::Env env = x_->env();
  env.emplace_back("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "");
  const e2e::ScopedEnv child_env_vars(env);

  ShellSettings settings = settings_default();
  settings.relative_x = 500;
  settings.relative_y = 300;
  ASSERT_TRUE(save_shell_settings(settings_dir_of(dir_.path()), settings));
  RunOptions options;
  options.test_cmds = true;
  auto sh = std::make_shared<Shared>(options, std::nullopt, dir_.path(), applog::open_shell_log(dir_.path()), settings,
                                     "Settings loaded");
  ChildEnv child_env = system_child_env();
  child_env.shell_exe = [] { return std::optional<std::filesystem::path>(OMBRIK_EXE); };
  {
    std::lock_guard lock(sh->children_lock);
    sh->children.push_back(new_child_record("relative", false, settings));
  }
  ASSERT_TRUE(set_overlay_wanted(*sh, "relative", true, child_env));
  EXPECT_TRUE(e2e::wait_for([&] {
    window_ = probe_->find_window(std::string(catalogue_entry("relative").title));
    return window_ && probe_->viewable(*window_);
  }));
  ASSERT_TRUE(wait_at(500, 300));

  testutil::write_file(dir_ / "run/cmd.txt", "edit on\nreset\n\nedit off\n");
  TickContext ctx;
  ctx.env = child_env;
  supervisor_tick(*sh, ctx);
  ASSERT_FALSE(std::filesystem::exists(dir_ / "run/cmd.txt"));
  // The tick only queues the file's lines; the shell's own thread for them runs them, as
  // this does.
  const std::optional<std::string> taken = sh->test_commands.next(std::stop_token{});
  ASSERT_TRUE(taken);
  run_test_commands(*sh, *taken, std::stop_token{});
  EXPECT_EQ(testutil::log_events(dir_.path(), "test_cmd").size(), 4u);
  const auto reset = testutil::log_events(dir_.path(), "position_set");
  ASSERT_EQ(reset.size(), 1u);
  EXPECT_EQ(reset[0]["name"], "relative");
  const int x = reset[0]["x"], y = reset[0]["y"];
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 40);
  EXPECT_TRUE(wait_at(x, y));
  EXPECT_EQ(stored_shell()["relative_x"], x);

  set_overlay_wanted(*sh, "relative", false, child_env);
  EXPECT_TRUE(e2e::wait_for([&] {
    supervise_children(*sh, ctx);
    std::lock_guard lock(sh->children_lock);
    return !sh->children[0].process;
  }));
}
