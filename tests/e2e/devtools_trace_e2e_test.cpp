// A DevTools trace of a running overlay, started and ended over its DevTools port with
// the default categories (the ones a plain `Tracing.start` asks for), leaves the overlay
// running and answering, in either engine mode, and gives the recorded events.
#include <gtest/gtest.h>

#include "overlay_run.h"
#include "test_util.h"
#include "x_session.h"

using nlohmann::json;

class DevToolsTraceE2E : public ::testing::TestWithParam<const char*> {};

// The parameter is OMBRIK_SINGLE_PROCESS.
TEST_P(DevToolsTraceE2E, ATraceStartedAndEndedLeavesTheOverlayRunning) {
  std::string error;
  auto x = e2e::XSession::start({.compositor = true}, error);
  ASSERT_TRUE(x) << error;
  testutil::TempDir dir;
  e2e::OverlayRun run(*x, dir.path(), "test", {}, {{"OMBRIK_SINGLE_PROCESS", GetParam()}});
  ASSERT_TRUE(run.started());
  auto page = e2e::CdpPage::connect(run.devtools_port(), "ombrik://localhost/", std::chrono::seconds(60));
  ASSERT_TRUE(page);

  const auto started = page->call("Tracing.start", json::object(), std::chrono::seconds(60));
  ASSERT_TRUE(started);
  ASSERT_TRUE(started->contains("result")) << started->dump();
  // Frames drawn while the trace records: the page's thread waits on its compositor for
  // each, which is where the engine's trace event of that wait used to end the process.
  const auto frames = page->eval(
      "new Promise(function (resolve) {"
      "  var el = document.body.appendChild(document.createElement('div')), n = 0;"
      "  (function step() { el.textContent = String(++n); n >= 60 ? resolve(n) : requestAnimationFrame(step); })();"
      "})",
      std::chrono::seconds(120));
  ASSERT_EQ(frames, json(60)) << "the overlay "
                              << (run.exit_code_within(std::chrono::seconds(5)) ? "ended" : "runs, its page stuck");
  const auto ended = page->call("Tracing.end", json::object(), std::chrono::seconds(60));
  ASSERT_TRUE(ended);
  EXPECT_TRUE(ended->contains("result")) << ended->dump();
  ASSERT_TRUE(page->wait_event("Tracing.tracingComplete", std::chrono::seconds(120)));

  size_t events = 0;
  bool page_thread_seen = false;
  for (const json& chunk : page->take_events("Tracing.dataCollected")) {
    for (const json& e : chunk["params"]["value"]) {
      ++events;
      page_thread_seen = page_thread_seen || e.value("name", "") == "FireAnimationFrame";
    }
  }
  EXPECT_GT(events, 0u);
  EXPECT_TRUE(page_thread_seen) << events << " events, none of the page's animation frames";

  // Still running, and the page still answers.
  EXPECT_FALSE(run.exit_code_within(std::chrono::milliseconds(0)));
  EXPECT_EQ(page->eval("typeof window.OmbrikBridge.invoke"), json("function"));
}

INSTANTIATE_TEST_SUITE_P(EngineModes, DevToolsTraceE2E, ::testing::Values("1", "0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "1" ? "OneProcess" : "SeveralProcesses";
                         });
