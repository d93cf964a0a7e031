// The Telemetry settings page's reference laps in the engine we ship: CSV files handed
// to its file picker the way a file dialog would, laps stored through the overlay
// process and listed back by the stand-in core, two of them compared
// (tests/e2e/scenarios/telemetry_library.js).
#include <gtest/gtest.h>

#include <sstream>

#include "core_run.h"
#include "overlay_fixture.h"
#include "page_test.h"
#include "test_util.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A lap list, as timing pages export them: no lap distance, no pedals.
constexpr const char* kLapList = "Lap,LapTime,Sector 1,Sector 2,Driver\n1,1:32.100,30.1,62.0,Ana\n2,1:31.800,30.0,61.8,Ana\n";

// One lap at a steady 50 m/s sampled every 5 m: by its speed and clock, 2080 m long.
std::string long_lap() {
  std::ostringstream out;
  out << "LapDistPct,Speed [m/s],Throttle,Brake,SessionTime\n";
  constexpr int kRows = 416;
  for (int i = 0; i <= kRows; ++i) {
    out << static_cast<double>(i) / kRows << ",50,1,0," << 100 + i * 0.1 << "\n";
  }
  return out.str();
}

class TelemetryLibraryE2E : public e2e::OverlayWindowTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_display({})); }

  // Hands `file` to the page's CSV picker.
  void hand_in(e2e::PageSession& s, const fs::path& file) {
    auto& page = s.page();
    const auto doc = page.call("DOM.getDocument", json::object());
    ASSERT_TRUE(doc && (*doc)["result"].contains("root")) << (doc ? doc->dump() : "no document");
    const auto input =
        page.call("DOM.querySelector", {{"nodeId", (*doc)["result"]["root"]["nodeId"]}, {"selector", "#tm-import-file"}});
    ASSERT_TRUE(input && (*input)["result"].value("nodeId", 0) > 0) << (input ? input->dump() : "no answer");
    const auto set =
        page.call("DOM.setFileInputFiles", {{"nodeId", (*input)["result"]["nodeId"]}, {"files", {file.string()}}});
    ASSERT_TRUE(set && set->contains("result")) << (set ? set->dump() : "no answer");
  }
};

TEST_F(TelemetryLibraryE2E, ImportedLapsAreCheckedSavedPinnedComparedAndDeletedOnTheSecondClick) {
  e2e::CoreRun core(dir_.path());
  ASSERT_TRUE(core.wait_listening());
  std::string error;
  auto s = e2e::PageSession::open(*x_, dir_.path(), error);
  ASSERT_TRUE(s) << error;
  const auto script = e2e::source_dir() / "tests/e2e/scenarios/telemetry_library.js";
  for (const auto& [module, err] : s->load(e2e::script_modules(script))) ADD_FAILURE() << module << ": " << err;
  ASSERT_EQ(s->define(script, {{"port", core.port()}}), "");
  e2e::expect_cases(s->run({"two stored laps, and the page with a live session"}));

  const fs::path files = dir_.path() / "csv";
  testutil::write_file(files / "laps.csv", kLapList);
  testutil::write_file(files / "long lap.csv", long_lap());
  ASSERT_NO_FATAL_FAILURE(hand_in(*s, files / "laps.csv"));
  e2e::expect_cases(s->run({"a lap list shows only its message and no \"Use as reference\""}));
  ASSERT_NO_FATAL_FAILURE(hand_in(*s, files / "long lap.csv"));
  e2e::expect_cases(s->run({"a lap 4 % longer than the live track shows the mismatch, saves and is pinned at once"}));
  e2e::expect_cases(s->run({"Compare laps: two stored laps picked, lined up, and swapped"}));
  e2e::expect_cases(s->run({"Delete needs two clicks"}));

  // The two stored laps and the import, each whole.
  int stored = 0;
  for (const auto& e : fs::directory_iterator(dir_.path() / "settings" / "telemetry-refs")) {
    EXPECT_EQ(e.path().extension(), ".json") << e.path();
    ++stored;
  }
  EXPECT_EQ(stored, 3);
}

}  // namespace
