// The live-feed client in a real overlay window, reading the stand-in core: frames
// arrive, the core stopped and started again on the same port is found again, the
// window that was moved off its place meanwhile is put back, and the settings stamp
// the pages poll moves when the core rewrites its port file.
#include <gtest/gtest.h>

#include <cstdio>

#include "core_run.h"
#include "overlay_fixture.h"
#include "page_test.h"
#include "test_util.h"
#include "x_session.h"

using nlohmann::json;

namespace {

constexpr const char* kTitle = "Ombrik test overlay";

class FeedE2E : public e2e::OverlayWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start_display({}));
    testutil::write_file(dir_ / "settings/settings.json", R"({"shell":{"test_overlay_x":40,"test_overlay_y":40}})");
  }

  bool window_at(int x, int y) {
    return e2e::wait_for([&] {
      const auto w = probe_->find_window(kTitle);
      const auto r = w ? probe_->rect(*w) : std::nullopt;
      return r && r->x == x && r->y == y;
    });
  }

  // One named case of the scenario; its failure message names it.
  void run_case(e2e::PageSession& s, const std::string& name) { e2e::expect_cases(s.run({name})); }
};

TEST_F(FeedE2E, FramesArriveAndAfterTheCoreRestartsTheClientReconnectsAndTheWindowIsPutBack) {
  e2e::CoreRun core(dir_.path());
  ASSERT_TRUE(core.wait_listening());
  std::string error;
  auto s = e2e::PageSession::open(*x_, dir_.path(), error);
  ASSERT_TRUE(s) << error;
  ASSERT_TRUE(window_at(40, 40));
  ASSERT_TRUE(s->load({"runtime/feed_shared.js"}).empty());
  ASSERT_EQ(s->define(e2e::source_dir() / "tests/e2e/scenarios/feed_core.js", {{"port", core.port()}}), "");
  run_case(*s, "frames arrive from the port of the core section");

  core.stop();
  run_case(*s, "with the core gone the frame goes stale");
  // Moved off its place while the feed is down.
  ASSERT_TRUE(s->overlay().send("move 300 200"));
  ASSERT_TRUE(window_at(300, 200));

  const auto stamp_before = s->page().eval("OmbrikBridge.invoke('settings_stamp')");
  ASSERT_TRUE(stamp_before && stamp_before->is_number());
  ASSERT_TRUE(core.start());
  ASSERT_TRUE(core.wait_listening());
  // The restarted core wrote its port file again: the pages' stamp moves.
  const auto stamp_after = s->page().eval("OmbrikBridge.invoke('settings_stamp')");
  ASSERT_TRUE(stamp_after && stamp_after->is_number());
  EXPECT_NE(*stamp_after, *stamp_before);
  const auto since = s->page().eval("pageTest.params.since = Date.now()");
  ASSERT_TRUE(since && since->is_number());
  run_case(*s, "frames arrive again from the restarted core");
  // The client tries again each second, so the first frame follows within about 1.5 s.
  const auto delay = s->page().eval("feedRun.times.filter(function (at) { return at >= pageTest.params.since; })[0]"
                                    " - pageTest.params.since");
  if (delay) std::printf("[ feed ] first frame %s ms after the core listened again\n", delay->dump().c_str());

  EXPECT_TRUE(s->overlay().wait_log("position_drift", {{"source", "reconnect"}, {"x", 300}, {"y", 200}}));
  EXPECT_TRUE(s->overlay().wait_log("position_restore", {{"source", "reconnect"}, {"x", 40}, {"y", 40}, {"moved", true}}));
  EXPECT_TRUE(window_at(40, 40));
}

}  // namespace
