// Reference laps end to end: an overlay page stores one through its process and reads
// it back from the stand-in core across origins, as the Telemetry overlay does.
#include <gtest/gtest.h>

#include "core_run.h"
#include "overlay_fixture.h"
#include "page_test.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

class TelemetryRefE2E : public e2e::OverlayWindowTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_display({})); }
};

TEST_F(TelemetryRefE2E, AnOverlayPageSavesALapAndReadsItBackFromTheCore) {
  e2e::CoreRun core(dir_.path());
  ASSERT_TRUE(core.wait_listening());
  std::string error;
  auto s = e2e::PageSession::open(*x_, dir_.path(), error);
  ASSERT_TRUE(s) << error;
  const auto failed = s->load({"runtime/theme.js", "runtime/registry_shared.js", "telemetry/telemetry_ref.js"});
  ASSERT_TRUE(failed.empty()) << failed.front().first << ": " << failed.front().second;
  ASSERT_EQ(s->define(e2e::source_dir() / "tests/e2e/scenarios/telemetry_ref_store.js",
                      {{"port", core.port()}}),
            "");
  e2e::expect_cases(s->run());
  const fs::path refs = dir_.path() / "settings" / "telemetry-refs";
  EXPECT_TRUE(fs::exists(refs / "ombrik-best-id-93-mx5cup.json"));
  EXPECT_FALSE(fs::exists(refs / "ombrik-best-id-93-mx5cup.json.tmp"));
  EXPECT_TRUE(s->overlay().wait_log("telemetry_ref_save_failed"));
}

}  // namespace
