// The Pit Limiter end to end: its overlay window under the test overlay (openbox
// stacking them) through a scripted pit visit lifts itself above it when the panel comes
// up, and logs what covered it before and after; the pit entry it learned on the visit
// is still known after the overlay is started again.
#include <gtest/gtest.h>

#include <algorithm>

#include "core_run.h"
#include "overlay_fixture.h"
#include "page_test.h"
#include "test_util.h"

using nlohmann::json;

namespace {

constexpr const char* kTitle = "Ombrik Pit Limiter";
const std::vector<std::string> kPlace = {"--x", "100", "--y", "120"};

std::filesystem::path scenario(const std::string& name) { return e2e::source_dir() / "tests/e2e/scenarios" / name; }

// Whether a decision note of the log, from line `from` on, holds `part`.
bool has_decision(const std::vector<json>& log, const std::string& part, size_t from = 0) {
  for (size_t i = from; i < log.size(); ++i) {
    const json& l = log[i];
    const std::string note = l.value("note", "");
    if (l.value("ev", "") == "note" && note.rfind("pitlimiter_decision", 0) == 0 && note.find(part) != std::string::npos) {
      return true;
    }
  }
  return false;
}

class PitLimiterE2E : public e2e::OverlayWindowTest {};

TEST_F(PitLimiterE2E, RisesAboveTheTestOverlayAndKeepsTheLearnedEntryOverARestart) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true, .window_manager = true}));
  // Both windows saved where they start: a reconnect puts an overlay back at its saved
  // place, which would otherwise be the Pit Limiter's default, clear of the test overlay.
  const uint16_t port = settings_with_core(
      {{"shell", {{"overlay_places", {{"pitlimiter", {100, 120}}}}, {"test_overlay_x", 100}, {"test_overlay_y", 120}}}});

  // The Pit Limiter first, the test overlay over it; the feed starts once both are up.
  uint64_t pit_win = 0, test_win = 0;
  auto pit = start_overlay("pitlimiter", kPlace, kTitle, &pit_win);
  ASSERT_NE(pit_win, 0u);
  auto cover = start_overlay("test", kPlace, "Ombrik test overlay", &test_win);
  ASSERT_NE(test_win, 0u);
  // The window manager stacks the newcomer on top in its own time: the visit starts once
  // the test overlay is over the Pit Limiter.
  ASSERT_TRUE(e2e::wait_for([&] {
    const auto order = probe_->stacking();
    const auto pit_at = std::find(order.begin(), order.end(), pit_win);
    return pit_at != order.end() && std::find(pit_at, order.end(), test_win) != order.end();
  }));
  {
    e2e::CoreRun core(dir_.path(), port, scenario("pitlimiter_visit.jsonl"));
    ASSERT_TRUE(core.wait_listening());
    const auto shown = pit->wait_log("pitlimiter_onscreen", {{"raise", true}});
    ASSERT_TRUE(shown);
    EXPECT_EQ((*shown)["above_before"], "test") << shown->dump();
    EXPECT_EQ((*shown)["raised"], true) << shown->dump();
    EXPECT_EQ((*shown)["above_after"], "none") << shown->dump();
    EXPECT_EQ((*shown)["visible"], true) << shown->dump();
    // Through the stall and out past the exit line.
    EXPECT_TRUE(e2e::wait_for([&] { return has_decision(pit->log(), "state=done"); }));
    EXPECT_TRUE(e2e::wait_for([&] { return has_decision(pit->log(), "state=go"); }));
  }
  // Both runs write the same log file: the second one's lines come after these.
  const size_t first_run = pit->log().size();
  pit.reset();

  // Started again, before the pit entry: the approach already knows where it is.
  uint64_t again_win = 0;
  auto again = start_overlay("pitlimiter", kPlace, kTitle, &again_win);
  ASSERT_NE(again_win, 0u);
  e2e::CoreRun core(dir_.path(), port, scenario("pitlimiter_approach.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  EXPECT_TRUE(e2e::wait_for([&] { return has_decision(again->log(), "state=approach_on", first_run); }));
  EXPECT_TRUE(has_decision(again->log(), "entry_pct=0.50", first_run)) << "the learned entry is gone after the restart";
  EXPECT_FALSE(has_decision(again->log(), "entry_pct=none", first_run));
}

}  // namespace
