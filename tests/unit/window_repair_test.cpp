// The overlay window's repair: it puts back the styles the toolkit took away and shows
// the window again, but never shows one the overlay keeps out of sight.
#include <gtest/gtest.h>

#include "applog.h"
#include "overlay/overlay_commands.h"
#include "overlay/overlay_slots.h"
#include "overlay/window_state.h"
#include "test_util.h"
#include "webview/commands.h"

namespace {

using platform::kWsExNoActivate;
using platform::kWsExToolWindow;
using platform::kWsExTopmost;

// A case takes a style away by leaving its bit out of this mask. The table drops no-activate and
// tool-window together, so it does not pin what happens when just one of them is missing.
constexpr uint64_t kAll = kWsExNoActivate | kWsExToolWindow | kWsExTopmost;

// Member order matters, because the table fills this by position: {false, true, true} means leave
// the tool bits, set topmost, show.
struct Steps {
  bool tool_window, topmost, show;
  bool operator==(const Steps&) const = default;
};

Steps steps_of(const RepairSteps& s) { return {s.tool_window, s.topmost, s.show}; }

// A show step needs a hidden window and neither reason for keeping it hidden. Topmost goes with
// any other step, even when its bit is still set: hidden with only kWsExTopmost gives {true, true,
// true}, and {true, true, false} once the page draws nothing. No step hides a window that is
// already visible.
TEST(WindowRepair, ShowsOnlyWhatTheOverlayWantsShown) {
  const KeptHidden shown{};
  const KeptHidden hide_all{.hide_all = true};
  const KeptHidden draws_nothing{.page_draws_nothing = true};  // Visible off, or When to show
  const KeptHidden both{.hide_all = true, .page_draws_nothing = true};
  const struct {
    const char* what;
    bool visible;
    uint64_t exstyle;
    KeptHidden kept;
    Steps steps;
  } cases[] = {
      {"shown with every style: nothing to do", true, kAll, shown, {false, false, false}},
      {"hidden by the toolkit, wanted shown: shown again", false, kAll, shown, {false, true, true}},
      {"hidden, tool bits lost, wanted shown: all put back", false, kWsExTopmost, shown, {true, true, true}},
      {"shown, tool bits lost: put back", true, kWsExTopmost, shown, {true, true, false}},
      {"shown, topmost lost: topmost again", true, kWsExNoActivate | kWsExToolWindow, shown, {false, true, false}},
      {"hidden with hide all on", false, kAll, hide_all, {false, false, false}},
      {"hidden while the page draws nothing", false, kAll, draws_nothing, {false, false, false}},
      {"hidden with hide all on and the page drawing nothing", false, kAll, both, {false, false, false}},
      {"hidden, page draws nothing, tool bits lost: styles only", false, kWsExTopmost, draws_nothing,
       {true, true, false}},
      {"hidden, page draws nothing, topmost lost: topmost only", false, kWsExNoActivate | kWsExToolWindow,
       draws_nothing, {false, true, false}},
      {"hidden by hide all, tool bits lost: styles only", false, 0, hide_all, {true, true, false}},
      {"shown while the page draws nothing: left shown", true, kAll, draws_nothing, {false, false, false}},
  };
  for (const auto& c : cases) {
    const platform::WindowStyle style{.visible = c.visible, .style = 0, .exstyle = c.exstyle};
    EXPECT_EQ(steps_of(plan_window_repair(style, c.kept)), c.steps) << c.what;
  }
}

// The page's report is what tells the process that it draws nothing.
TEST(WindowRepair, ThePagesReportSaysWhetherItDrawsNothing) {
  testutil::TempDir dir;
  const applog::Log log = applog::open_overlay_log(dir.path(), "test");
  const webview::CommandTable table = overlay_invoke_router(log, dir.path());
  // The cases expecting false follow those expecting true, so a handler that could set the flag
  // but not clear it would fail at "relative: 9 rows".
  const struct {
    const char* notice;
    bool draws_nothing;
  } cases[] = {
      {"hidden: the Visible switch is off", true},
      {"hidden: you are in the garage and Show in the garage is off", true},
      {"hidden: no iRacing session yet: nothing is drawn until a session starts", true},
      {"relative: 9 rows", false},
      {"stream_overlays: shown", false},
  };
  for (const auto& c : cases) {
    // Both counts stay at zero, even for "relative: 9 rows", so the notice text alone has to
    // decide the result.
    const nlohmann::json args{{"rows", 0}, {"cars", 0}, {"notice", c.notice}};
    // A failed dispatch ends the test here, since the flag would still hold the previous case's
    // value.
    ASSERT_TRUE(webview::dispatch_command(table, "overlay_report", args.dump())) << c.notice;
    EXPECT_EQ(kept_hidden_now().page_draws_nothing, c.draws_nothing) << c.notice;
  }
  // The flag outlives this test, so it is cleared for later ones in the same process, even if the
  // last expectation failed.
  overlay_flags().page_draws_nothing.store(false);
}

}  // namespace
