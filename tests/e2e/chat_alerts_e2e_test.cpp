// The hidden `alerts` window with the stand-in core and a private PulseAudio null sink:
// its page reads the settings and the core, logs why a test event makes no alert, and a
// Test nudge of the settings page is heard on the system output.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core_run.h"
#include "overlay_fixture.h"
#include "scoped_env.h"
#include "overlay_run.h"
#include "pulse_sink.h"
#include "test_util.h"

using nlohmann::json;

namespace {

void set_chat_key(const std::filesystem::path& app, const std::string& key, const json& value) {
  const auto file = app / "settings/settings.json";
  json doc = json::parse(testutil::read_file(file));
  doc["chat"][key] = value;
  testutil::write_file(file, doc.dump());
}

// A nudge's time a few seconds ahead: the player takes one younger than 10 s, and on a
// loaded machine its next read of the settings may come late.
std::string nudge_ms() {
  using namespace std::chrono;
  return std::to_string(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + 5000);
}

class ChatAlertsE2E : public e2e::OverlayWindowTest {};

TEST_F(ChatAlertsE2E, ATestEventMakesNoAlertAndATestNudgeIsHeard) {
  e2e::PulseNullSink sink;
  ASSERT_TRUE(sink.ready());
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  testutil::write_file(dir_.path() / "settings/settings.json", json{{"chat", {{"twitch", {{"handle", "ombrik"}}}}}}.dump());
  e2e::CoreRun core(dir_.path());
  ASSERT_TRUE(core.wait_listening());
  uint64_t win = 0;
  // The process that may show the alert box's page opens a DevTools port for a test only.
  const e2e::ScopedEnv devtools(e2e::Env{{"OMBRIK_TEST_OUTSIDE_DEVTOOLS", "1"}});
  auto run = start_overlay("alerts", {}, "Ombrik Alert Sounds", &win);
  ASSERT_NE(win, 0u);
  EXPECT_TRUE(run->wait_log("relative_view", {{"notice", "alerts: sounds on, master 80 %, cooldown 2 s, 9 of 9 events on, "
                                                         "output system default, alert box address not set"}}));

  // The core takes a nudge it finds at its first chat request as old: once the page was
  // handed the chat, the process has had the core's answer, so the core read the section.
  auto page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/chat_alerts.html");
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->eval("window.__asked = 0; var b = window.OmbrikBridge, inv = b.invoke; b.invoke = function (n, a) {"
                         " var p = inv.call(b, n, a); if (n === 'chat_news') p.then(function (v) {"
                         " if (v && typeof v === 'object') window.__asked += 1; }, function () {}); return p; }; true"));
  EXPECT_TRUE(page->wait_eval("window.__asked >= 1", true));
  set_chat_key(dir_.path(), "test_event", "sub:" + nudge_ms());
  EXPECT_TRUE(run->wait_log("relative_view", {{"notice", "alerts: no sound for twitch_sub: a demo or test line (no sound)"}}));
  EXPECT_EQ(sink.peak(), 0);

  set_chat_key(dir_.path(), "alerts_test", "twitch_follow:" + nudge_ms());
  EXPECT_TRUE(run->wait_log("relative_view", {{"notice", "alerts: played twitch_follow (soft_chime, 64%, system default)"}}));
  EXPECT_TRUE(testutil::wait_until([&] { return sink.peak() > 1000; }, std::chrono::seconds(60))) << sink.peak();
}

}  // namespace
