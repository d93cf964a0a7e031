// The Fuel Calculator end to end: its overlay window drawing the stand-in core's scripted
// sessions (a race with a refuel, a timed race whose extra-lap call flips, practice with
// no limit, a first lap) with the refill notes of its log, a setting saved through the
// shell reaching the page, and the same page as an OBS browser source in headless
// Chromium.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

#include "chromium_run.h"
#include "core_run.h"
#include "overlay_fixture.h"
#include "page_test.h"
#include "shell_run.h"
#include "test_util.h"

using nlohmann::json;

namespace {

constexpr const char* kTitle = "Ombrik Fuel Calculator";

std::filesystem::path scenario(const std::string& name) { return e2e::source_dir() / "tests/e2e/scenarios" / name; }

// The line's kind, its call or title and detail, and the Refill cell, as drawn; empty
// while hidden.
constexpr const char* kDrawn = R"JS((function () {
  var wrap = document.getElementById('wrap');
  var line = document.querySelector('#panel .fu-line');
  if (!line || wrap.style.display === 'none') return '';
  var head = Array.prototype.filter.call(line.querySelectorAll('.fu-call, .fu-title, .fu-detail'), function (n) {
    return !n.closest('.fu-hide');
  }).map(function (n) { return n.textContent; });
  var refill = document.querySelector('#panel [data-cell="refill"] .fu-num');
  return line.className.replace('fu-line k-', '') + ' | ' + head.join(' / ') + ' | refill ' + (refill ? refill.textContent : '');
})())JS";

// The reasons of the overlay log's refill notes, in order.
std::vector<std::string> refill_reasons(const std::vector<json>& log) {
  std::vector<std::string> out;
  for (const json& l : log) {
    const std::string note = l.value("note", "");
    if (l.value("ev", "") != "note" || note.rfind("fuel_refill ", 0) != 0) continue;
    out.push_back(note.substr(note.find("reason=") + 7));
  }
  return out;
}

struct Case {
  const char* script;
  const char* drawn;
  std::vector<std::string> reasons;
  const char* notice;
};

const Case kCases[] = {
    {"fuel_refuel.jsonl", "extra | EXTRA LAP POSSIBLE / Save 0.01 L/lap = +1 lap | refill 12.0", {"first", "line", "stop"},
     "banner: wait"},
    {"fuel_timed.jsonl", "extra | EXTRA LAP POSSIBLE / Save 0.02 L/lap = +1 lap | refill 24.0", {"first"}, "banner: wait"},
    {"fuel_practice.jsonl",
     "info | Practice \u2013 15.1 laps on this tank / No time or lap limit \u00b7 the tank lasts 25:10 | refill No limit", {},
     "banner: info"},
    {"fuel_first_lap.jsonl", "nodata | No data yet / Complete 1 lap \u00b7 first estimate 3.00 L a lap | refill 51.0", {"first"},
     "banner: nodata"},
};

// gtest names a case by its script.
void PrintTo(const Case& c, std::ostream* os) { *os << c.script; }

class FuelE2E : public e2e::OverlayWindowTest, public ::testing::WithParamInterface<Case> {};

TEST_P(FuelE2E, DrawsTheScriptedSessionAndNotesEachNewRefill) {
  const Case& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
  e2e::CoreRun core(dir_.path(), 0, scenario(c.script));
  ASSERT_TRUE(core.wait_listening());
  uint64_t win = 0;
  auto run = start_overlay("fuel", {}, kTitle, &win);
  ASSERT_NE(win, 0u);
  auto page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/fuel.html");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->wait_eval(kDrawn, std::string(c.drawn))) << page->eval(kDrawn).value_or(json()).dump();
  EXPECT_TRUE(run->wait_log("relative_view", {{"notice", c.notice}}));
  EXPECT_EQ(refill_reasons(run->log()), c.reasons);
}

INSTANTIATE_TEST_SUITE_P(scripts, FuelE2E, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name = info.param.script;
  name = name.substr(5, name.size() - 5 - 6);
  std::erase(name, '_');
  return name;
});

class FuelShellE2E : public e2e::OverlayWindowTest {};

// The saved setting reaches the page through the settings stamp, which a save moves
// (overlay_router_test.cpp) and the page reads every 500 ms (registry_shared.test.js, on
// a clock of the test's own): within a second. Here, on the wall clock of a machine that
// may be loaded, the time it took is only reported.
TEST_F(FuelShellE2E, TheShellsCoreFeedsItAndTheAppliedRefillReachesThePage) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
  const auto app = dir_.path() / "app";
  settings_with_core({{"shell",
                       {{"relative_enabled", false},
                        {"standings_enabled", false},
                        {"fuel_enabled", true},
                        {"flag_enabled", false},
                        {"trackmap_enabled", false},
                        {"test_overlay_enabled", false},
                        {"core_args", {"--live", "--script=" + scenario("fuel_refuel.jsonl").string()}}}}},
                     app);
  const auto overlay_lines = [&] { return e2e::overlay_log(app, "fuel"); };
  const auto overlay_line = [&](const std::string& ev, const json& fields) {
    return e2e::wait_overlay_line(app, "fuel", ev, fields);
  };

  e2e::ShellRun shell(*x_, app, {});
  ASSERT_TRUE(shell.started());
  // The script runs through the refuel in about 15 s and then holds.
  ASSERT_TRUE(overlay_line("relative_view", {{"notice", "banner: wait"}}));
  e2e::wait_for([&] { return refill_reasons(overlay_lines()).size() >= 3; });
  EXPECT_EQ(refill_reasons(overlay_lines()), (std::vector<std::string>{"first", "line", "stop"}));
  const auto before = overlay_lines().size();

  auto control = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
  ASSERT_TRUE(control);
  const auto saved_at = control->eval("Date.now()");
  ASSERT_TRUE(saved_at);
  ASSERT_TRUE(control->eval("window.OmbrikBridge.invoke('save_section', {name: 'fuel', json: "
                            "JSON.stringify({applied_refill: 'plus1'})})"));
  std::optional<json> applied;
  e2e::wait_for(
      [&] {
        const auto lines = overlay_lines();
        for (size_t i = before; i < lines.size(); ++i) {
          if (lines[i].value("ev", "") == "settings_applied" && lines[i].value("source", "") == "overlay") applied = lines[i];
        }
        return applied.has_value();
      });
  ASSERT_TRUE(applied);
  const int64_t took = (*applied)["t_ms"].get<int64_t>() - static_cast<int64_t>(saved_at->get<double>());
  std::printf("[ fuel ] the page applied the saved setting %lld ms after the save\n", static_cast<long long>(took));
}

TEST(FuelBrowserSource, DrawsTheScriptedRaceWithoutABridge) {
  // No window: a plain browser loads the page from the core's port, as OBS does.
  testutil::TempDir dir;
  e2e::CoreRun core(dir.path(), 0, scenario("fuel_practice.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  const std::string url = "http://127.0.0.1:" + std::to_string(core.port()) + "/fuel.html";
  e2e::ChromiumRun browser(dir.path() / "chromium", url);
  ASSERT_TRUE(browser.started());
  auto page = e2e::CdpPage::connect(browser.devtools_port(), url);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->wait_eval(kDrawn, std::string(kCases[2].drawn))) << page->eval(kDrawn).value_or(json()).dump();
  EXPECT_EQ(page->eval("document.documentElement.classList.contains('ombrik-obs')"), true);
}

}  // namespace
