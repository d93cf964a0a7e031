// The Telemetry overlay end to end on the stand-in core's scripted laps: the first clean
// lap is kept as the best lap of the track and car and reported, the next lap is coached
// against it, and with its file deleted while driving the overlay falls back to the
// Inputs view with its note.
#include <gtest/gtest.h>

#include "core_run.h"
#include "overlay_fixture.h"
#include "page_test.h"
#include "test_util.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::filesystem::path scenario(const std::string& name) { return e2e::source_dir() / "tests/e2e/scenarios" / name; }

// Whether a report of the log, from line `from` on, begins with `head` and ends with `tail`.
bool reported(const std::vector<json>& log, const std::string& head, const std::string& tail = "", size_t from = 0) {
  for (size_t i = from; i < log.size(); ++i) {
    if (log[i].value("ev", "") != "telemetry_view") continue;
    const std::string n = log[i].value("notice", "");
    if (n.rfind(head, 0) == 0 && n.size() >= head.size() + tail.size() &&
        n.compare(n.size() - tail.size(), tail.size(), tail) == 0) {
      return true;
    }
  }
  return false;
}

class TelemetryE2E : public e2e::OverlayWindowTest {};

TEST_F(TelemetryE2E, KeepsTheFirstCleanLapCoachesAgainstItAndFallsBackWhenItsFileGoes) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
  const uint16_t port = settings_with_core({{"telemetry", {{"view", "brake"}}}});
  e2e::CoreRun core(dir_.path(), port, scenario("telemetry_laps.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  uint64_t win = 0;
  auto run = start_overlay("telemetry", {}, "Ombrik Telemetry", &win);
  ASSERT_NE(win, 0u);
  const fs::path file = dir_.path() / "settings/telemetry-refs/ombrik-best-id-31-mx5cup.json";

  // Before any lap: the Inputs view stands in, and says why.
  EXPECT_TRUE(e2e::wait_for([&] {
    return reported(run->log(), "telemetry: inputs compact gear ", " (no reference for this track and car) |src=player");
  }));
  EXPECT_TRUE(e2e::wait_for([&] { return reported(run->log(), "telemetry: kept your best lap here as a reference ("); }));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));

  // The next lap against it.
  EXPECT_TRUE(e2e::wait_for([&] { return reported(run->log(), "telemetry: reference My best (lap ", ") (matched)"); }));
  EXPECT_TRUE(e2e::wait_for([&] { return reported(run->log(), "telemetry: brake compact ", " |src=player"); }));

  // The file goes while driving: no reference at the next list read, the Inputs view again.
  const size_t from = run->log().size();
  fs::remove(file);
  EXPECT_TRUE(e2e::wait_for([&] {
    return reported(run->log(), "telemetry: reference none: no reference for this track and car", "", from);
  }));
  EXPECT_TRUE(e2e::wait_for([&] {
    return reported(run->log(), "telemetry: inputs compact gear ", " (no reference for this track and car) |src=player", from);
  }));
}

}  // namespace
