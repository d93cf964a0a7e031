// The shell tells its pages when a fact they show changes, from the one place that
// writes it: once per real change, and not at all for a write that changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/edit_mode.h"
#include "panel/move_mode.h"
#include "panel/panel_model.h"
#include "panel/panel_state.h"
#include "panel/panel_window.h"
#include "settings/shell_settings_save.h"
#include "supervisor/tick_duties.h"
#include "supervisor_fixture.h"

using nlohmann::json;
using testutil::SupervisorFixture;

namespace {

// Keeps every signal in order of arrival, whatever its topic, so that a signal on a wrong topic is
// noticed as well.
struct Told {
  std::vector<std::pair<std::string, double>> signals;
  size_t of(const std::string& topic) const {
    size_t n = 0;
    for (const auto& s : signals) n += s.first == topic ? 1 : 0;
    return n;
  }
};

// Adds one line to the overlay's log, in the form the shell reads notices from. The old text is
// read and written back in front of the new line, so earlier lines stay.
void notice_line(SupervisorFixture& f, const std::string& name, const std::string& notice) {
  const auto path = f.app() / "logs" / ("overlay-" + name + ".log");
  testutil::write_file(path, testutil::read_file(path) + json{{"ev", name + "_view"}, {"notice", notice}}.dump() + "\n");
}

}  // namespace

TEST(ShellChangeSignal, EachOwnerTellsTheShellTopicOncePerRealChange) {
  SupervisorFixture f;
  Told told;
  f.sh->changes.connect([&](const std::string& topic, double stamp) { told.signals.emplace_back(topic, stamp); });
  f.add_child("relative");
  // The planned exit lies two minutes ahead, so the child keeps running through the table and ends
  // because it is switched off, not by itself.
  f.plan("relative", {{"exit", 0}, {"after_ms", 120000}});
  // The notices are read again once the last read is a second old.
  auto at = std::chrono::steady_clock::now();
  // Moves a made-up clock two seconds on at each call, past the one-second limit, so the test
  // needs no sleep to have the notices read again.
  const auto later = [&at] { return at += std::chrono::seconds(2); };

  struct Case {
    const char* what;
    std::function<void()> act;
    size_t signals;
  };
  // The rows run in order against one shell, and each starts from the state the row before left.
  // Move mode off signals only because it was on. Switching off takes three rows: the request
  // gives the stopping state, a later tick learns the end, and the notice disappears after that.
  // Moving or removing a row changes the counts expected after it.
  const std::vector<Case> cases = {
      {"an overlay switched on", [&] { ASSERT_TRUE(set_overlay_wanted(*f.sh, "relative", true, f.env)); }, 1},
      {"switched on while it runs (shown again, same state)",
       [&] { ASSERT_TRUE(set_overlay_wanted(*f.sh, "relative", true, f.env)); }, 0},
      {"a tick that finds nothing new", [&] { supervise_children(*f.sh, f.ctx); }, 0},
      {"move mode on", [&] { ASSERT_TRUE(set_overlay_edit_mode(*f.sh, "relative", true)); }, 1},
      {"move mode on again", [&] { ASSERT_TRUE(set_overlay_edit_mode(*f.sh, "relative", true)); }, 0},
      {"move mode off", [&] { ASSERT_TRUE(set_overlay_edit_mode(*f.sh, "relative", false)); }, 1},
      {"hide all on", [&] { EXPECT_TRUE(set_hide_all(*f.sh, SwitchMode::on)); }, 1},
      {"hide all on again", [&] { EXPECT_TRUE(set_hide_all(*f.sh, SwitchMode::on)); }, 0},
      {"hide all off", [&] { EXPECT_FALSE(set_hide_all(*f.sh, SwitchMode::off)); }, 1},
      {"a row selected", [&] { set_panel_selected(*f.sh, 3); }, 1},
      {"the same row selected", [&] { set_panel_selected(*f.sh, 3); }, 0},
      {"the panel kept open", [&] { set_panel_stay_open(*f.sh, true); }, 1},
      {"kept open again", [&] { set_panel_stay_open(*f.sh, true); }, 0},
      {"the panel's rows may have changed", [&] { advance_panel_revision(*f.sh); }, 1},
      {"a setting saved", [&] { ASSERT_TRUE(settings_patch_and_save(*f.sh, json{{"panel_at_start", true}})); }, 1},
      {"an overlay's notice, learnt on the tick",
       [&] {
         // The line must be in the log before the notices are read, or this row would see no
         // change.
         notice_line(f, "relative", "hidden: no session");
         publish_overlay_notices(*f.sh, later());
       },
       1},
      {"the same notice on the next tick", [&] { publish_overlay_notices(*f.sh, later()); }, 0},
      {"switched off: stopping", [&] { ASSERT_TRUE(set_overlay_wanted(*f.sh, "relative", false, f.env)); }, 1},
      {"its end, learnt by the ticks",
       [&] { ASSERT_TRUE(f.tick_until_state("relative", ChildState::stopped)); }, 1},
      {"the notice gone with the process", [&] { publish_overlay_notices(*f.sh, later()); }, 1},
  };
  double last_stamp = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Counted as a difference, because the record runs on over all rows.
    const size_t before = told.of(kShellTopic);
    c.act();
    EXPECT_EQ(told.of(kShellTopic) - before, c.signals);
    EXPECT_EQ(told.signals.size(), told.of(kShellTopic)) << "no other topic";
    // Guards back() on an empty list. A row without a signal sees the last stamp again, which is
    // why an equal stamp passes.
    if (!told.signals.empty()) {
      EXPECT_GE(told.signals.back().second, last_stamp) << "the stamp counts up";
      last_stamp = told.signals.back().second;
    }
  }
}
