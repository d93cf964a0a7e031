// The ABS and Track Rejoin end to end: both overlays started by a shell whose stand-in
// core plays a scripted race (the ABS silent for a car without an ABS level, then lit
// once it works; Track Rejoin's Yield while the driver is off with a car arriving), the
// ABS switched to not Visible as a waiting row on the overlay panel, and the ABS page
// steady in the engine we ship when reduced motion is asked.
#include <gtest/gtest.h>

#include "desktop_test.h"
#include "page_test.h"
#include "shell_run.h"

using nlohmann::json;

namespace {

std::filesystem::path scenario(const std::string& name) { return e2e::source_dir() / "tests/e2e/scenarios" / name; }

class AbsRejoinE2E : public e2e::DesktopTest {};

TEST_F(AbsRejoinE2E, AbsLightsForItsWorkingSystemAndRejoinSaysYieldForTheDriverOffWithACarArriving) {
  write_settings({{"abs_enabled", true},
                  {"rejoin_enabled", true},
                  {"core_args", {"--live", "--script=" + scenario("abs_rejoin_race.jsonl").string()}}});
  e2e::ShellRun shell(*x_, app(), {});
  ASSERT_TRUE(shell.started());
  // A car that reports no ABS level says nothing until its ABS is seen working.
  EXPECT_TRUE(e2e::wait_overlay_line(app(), "abs", "relative_view", {{"notice", "abs_no_abs_control"}}));
  EXPECT_TRUE(e2e::wait_overlay_line(app(), "abs", "relative_view", {{"notice", "abs_active"}}));
  // Then shown for the rest of the session in that car, also while idle.
  EXPECT_TRUE(e2e::wait_overlay_line(app(), "abs", "relative_view", {{"notice", "abs_idle"}}));
  // The stalled car ahead once the green flag is 10 s old; then onto the grass with a car
  // 3.9 s behind, then 4.1 s: Yield held, then Rejoin.
  EXPECT_TRUE(e2e::wait_for([&] {
    for (const json& l : e2e::overlay_log(app(), "rejoin")) {
      if (l.value("ev", "") == "relative_view" && l.value("notice", "").rfind("rejoin_hazard Stopped ", 0) == 0) return true;
    }
    return false;
  }));
  EXPECT_TRUE(e2e::wait_overlay_line(app(), "rejoin", "relative_view", {{"notice", "rejoin_yield Yield in 3.9 s |lit=5"}}));
  EXPECT_TRUE(e2e::wait_overlay_line(app(), "rejoin", "relative_view", {{"notice", "rejoin_rejoin Rejoin next 4.1 s |lit=5"}}));
  bool noted = false;
  for (const json& l : e2e::overlay_log(app(), "rejoin")) {
    const std::string note = l.value("note", "");
    if (l.value("ev", "") == "note" && note.rfind("rejoin_me surface=0 off=true ", 0) == 0 &&
        note.find(" on=true cause=full_off mode=yield") != std::string::npos) noted = true;
  }
  EXPECT_TRUE(noted) << "no rejoin_me note of the Yield";
}

TEST_F(AbsRejoinE2E, AbsWithVisibleOffIsAWaitingRowOnThePanel) {
  write_settings({{"abs_enabled", true}, {"panel_at_start", true}});
  json doc = json::parse(testutil::read_file(app() / "settings/settings.json"));
  doc["abs"] = {{"features", {{"visible", false}}}};
  testutil::write_file(app() / "settings/settings.json", doc.dump());
  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  ASSERT_TRUE(shell.started());
  ASSERT_TRUE(window("Ombrik Overlay Panel", true));
  auto page = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/panel.html");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->wait_eval("(function(){var e=document.querySelector('.row[data-name=\"abs\"] .sub');"
                              "return e?e.textContent:null;})()",
                              "On, waiting \u00b7 Hidden: Visible is off"));
  EXPECT_TRUE(e2e::wait_overlay_line(app(), "abs", "relative_view", {{"notice", "hidden: the Visible switch is off"}}));
}

TEST(AbsPage, SteadyWhenReducedMotionIsAsked) {
  std::string error;
  auto x = e2e::XSession::start({}, error);
  ASSERT_TRUE(x) << error;
  testutil::TempDir dir;
  auto session = e2e::PageSession::open(*x, dir.path(), error);
  ASSERT_TRUE(session) << error;
  const json reduce = {{"name", "prefers-reduced-motion"}, {"value", "reduce"}};
  const auto emulated = session->page().call("Emulation.setEmulatedMedia", {{"features", json::array({reduce})}});
  ASSERT_TRUE(emulated && emulated->contains("result")) << (emulated ? emulated->dump() : "no answer");
  const auto script = e2e::source_dir() / "tests/e2e/pages/abs/abs_view.js";
  for (const auto& [module, err] : session->load(e2e::script_modules(script))) ADD_FAILURE() << module << ": " << err;
  ASSERT_EQ(session->define(script, {{"reduced", true}}), "");
  e2e::expect_cases(session->run({"the lit mark flickers, or stays steady when reduced motion is asked"}));
}

}  // namespace
