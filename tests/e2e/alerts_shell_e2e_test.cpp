// Alert sounds over the whole shell with the stand-in core playing a chat script and a
// private PulseAudio server: the saved channel starts the `alerts` process, a raid plays
// on the output chosen and nowhere else, the user's alert page opens in a box that is
// never seen, focused or listed, and the core refuses what a page elsewhere might send.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core_run.h"
#include "fixture_pages.h"
#include "overlay_fixture.h"
#include "overlay_run.h"
#include "pulse_sink.h"
#include "shell_fixture.h"
#include "shell_run.h"

using nlohmann::json;

namespace {

constexpr const char* kBoxTitle = "Ombrik Alert Box";

class AlertsShellE2E : public e2e::OverlayWindowTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true, .window_manager = true})); }

  // Only the `alerts` process among the overlays, the chat section given, and the shell's
  // core playing `script` (none: its live simulation). Answers the core's port.
  uint16_t write_settings(const std::vector<json>& script, const json& chat) {
    json shell = others_off();
    shell["panel_at_start"] = false;
    shell["chat_enabled"] = false;
    shell["alerts_enabled"] = true;
    if (!script.empty()) shell["core_args"] = e2e::chat_script_core_args(dir_.path(), script);
    return settings_with_core(
        {{"shell", shell}, {"chat", chat}, {"theme", {{"language", "en"}, {"setup_v1_done", true}}}});
  }

  // The control window's page, loaded: it calls what the Alert sounds card calls.
  std::unique_ptr<e2e::CdpPage> control(e2e::ShellRun& shell) {
    auto page = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
    if (!page || !page->wait_eval("document.readyState", "complete")) return nullptr;
    return page;
  }

  // The `alerts` process logged that notice.
  bool alerts_said(const std::string& notice) const {
    return e2e::wait_overlay_line(dir_.path(), "alerts", "relative_view", {{"notice", notice}}).has_value();
  }
};

// What the card reads of the core: {muted, box}.
std::string alerts_state(uint16_t port) {
  return "fetch('http://127.0.0.1:" + std::to_string(port) +
         "/ombrik/alerts/state', {cache: 'no-store'}).then(r => r.json())";
}

json raid_line() {
  const std::string text = "is raiding with 12 viewers";
  return {{"platform", "twitch"}, {"user", "Raider"}, {"kind", "raid"}, {"text", text},
          {"parts", {{{"t", "text"}, {"v", text}}}}};
}

// The saved output is found by its name (ids change per run); the system default, the
// other sink, stays silent.
TEST_F(AlertsShellE2E, ASavedChannelStartsTheAlertsProcessAndARaidIsHeardOnTheChosenOutputOnly) {
  e2e::PulseNullSink sinks({"ombrik_a", "ombrik_b"});
  ASSERT_TRUE(sinks.ready());
  // A raid every five seconds for ten minutes, whenever the test is ready for it.
  std::vector<json> script;
  for (int at = 5; at < 600; at += 5) script.push_back({{"at_s", at}, {"message", raid_line()}});
  write_settings(script, {{"twitch", {{"handle", "ombrik"}}},
                          {"sound", {{"beep_on", false}}},
                          {"alerts", {{"device_id", "an-id-of-an-earlier-run"}, {"device_label", "ombrik_b"}}}});
  e2e::ShellRun shell(*x_, dir_.path(), {});
  ASSERT_TRUE(shell.started());
  const auto alerts_spawned = [&] {
    for (const json& l : shell.events("spawn")) {
      if (l.value("name", "") == "alerts") return true;
    }
    return false;
  };
  ASSERT_TRUE(e2e::wait_for(alerts_spawned));

  // The outputs are nameless until the page holds the microphone: no raid may play
  // before that, on the system default.
  ASSERT_TRUE(alerts_said("alerts: played twitch_raid (fanfare, 64%, ombrik_b)"));
  EXPECT_TRUE(e2e::wait_for([&] { return sinks.peak(0, 1) > 1000; })) << sinks.peak(0, 1);
  // A's recording has gone on past the time B heard the raid.
  const size_t a_heard = sinks.samples(0);
  ASSERT_TRUE(e2e::wait_for([&] { return sinks.samples(0) > a_heard + 44100; }));
  EXPECT_EQ(sinks.peak(0, 0), 0);
  for (const json& l : e2e::overlay_log(dir_.path(), "alerts")) {
    EXPECT_EQ(l.value("notice", "").find("not connected"), std::string::npos) << l;
  }
}

TEST_F(AlertsShellE2E, TheAlertBoxIsParkedUnfocusedAndUnlistedAndPlaysItsTestWithItsAddressInNoLog) {
  e2e::PulseNullSink sink;
  ASSERT_TRUE(sink.ready());
  e2e::FixturePages pages;
  ASSERT_TRUE(pages.listening());
  const std::string secret = "box-secret-token";
  const uint16_t port = write_settings(
      {}, {{"twitch", {{"handle", "ombrik"}}}, {"alerts", {{"alert_box_url", pages.origin() + secret}}}});
  // Tests run as root, where the engine has no sandbox.
  e2e::ShellRun shell(*x_, dir_.path(), {}, {{"OMBRIK_TEST_UNSANDBOXED_OUTSIDE", "1"}});
  ASSERT_TRUE(shell.started());
  auto page = control(shell);
  ASSERT_TRUE(page);

  ASSERT_TRUE(e2e::wait_overlay_line(dir_.path(), "alerts", "alert_box", {{"state", "connected"}, {"why", "page loaded"}}));
  std::optional<uint64_t> box;
  ASSERT_TRUE(e2e::wait_for([&] { return (box = probe_->find_window(kBoxTitle)) && probe_->rect(*box); }));
  // Parked left of the screen; a window manager that keeps part of every window on
  // screen (openbox does) gets a box that draws nothing there and is fully see-through.
  const auto hidden = [&] {
    const auto rect = probe_->rect(*box);
    return rect && (rect->x + rect->w <= 0 ||
                    (probe_->bounding_rects(*box).empty() &&
                     probe_->cardinals(*box, "_NET_WM_WINDOW_OPACITY") == std::vector<long>{0}));
  };
  EXPECT_TRUE(e2e::wait_for(hidden)) << json(e2e::overlay_log(dir_.path(), "alerts")).dump();
  EXPECT_NE(probe_->focus(), *box);
  EXPECT_NE(probe_->focus(), probe_->top_level(*box));
  EXPECT_TRUE(e2e::contains(probe_->atoms(*box, "_NET_WM_STATE"), "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(e2e::contains(probe_->atoms(*box, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_UTILITY"));

  // The card's state pill reads the core, which the player tells.
  EXPECT_TRUE(page->wait_eval(alerts_state(port) + ".then(a => a.box)", "connected"));
  // "Test alert box" as the card sends it, its time a few seconds ahead: the player takes
  // a nudge younger than 10 s, and on a loaded machine its next read may come late.
  const size_t quiet_to = sink.samples();
  ASSERT_EQ(page->eval("OmbrikBridge.invoke('save_section', {name: 'chat', json: JSON.stringify("
                       "{alerts_test: 'alert_box:' + (Date.now() + 5000)})}).then(a => JSON.parse(a).ok)"),
            json(true));
  // The test tone lasts less than the player's read of the state: its playing shows in
  // the log of the process that owns the box.
  EXPECT_TRUE(e2e::wait_overlay_line(dir_.path(), "alerts", "alert_box", {{"state", "playing"}, {"why", "page audio"}}));
  EXPECT_TRUE(e2e::wait_for([&] { return sink.peak(quiet_to) > 1000; })) << sink.peak(quiet_to);
  EXPECT_TRUE(alerts_said("alerts: alert box test: sent to the page"));

  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path() / "logs")) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(testutil::read_file(entry.path()).find(secret), std::string::npos) << entry.path();
  }
}

// Without the engine's sandbox the alert box's page is never opened: the alert process
// says why in its log, and the card's state (read from the core) says so.
TEST_F(AlertsShellE2E, WithoutTheSandboxTheAlertBoxIsNotOpenedAndTheCardSaysSo) {
  e2e::FixturePages pages;
  ASSERT_TRUE(pages.listening());
  const uint16_t port = write_settings(
      {}, {{"twitch", {{"handle", "ombrik"}}}, {"alerts", {{"alert_box_url", pages.origin() + "box-secret-token"}}}});
  e2e::ShellRun shell(*x_, dir_.path(), {}, {{"QTWEBENGINE_DISABLE_SANDBOX", "1"}});
  ASSERT_TRUE(shell.started());
  auto page = control(shell);
  ASSERT_TRUE(page);
  EXPECT_TRUE(e2e::wait_overlay_line(dir_.path(), "alerts", "alert_box_refused",
                                     {{"why", "the web engine runs without its sandbox (as it must as root)"}}));
  EXPECT_TRUE(e2e::wait_overlay_line(dir_.path(), "alerts", "alert_box", {{"state", "no_sandbox"}}));
  EXPECT_TRUE(page->wait_eval(alerts_state(port) + ".then(a => a.box)", "no_sandbox"));
  EXPECT_FALSE(probe_->find_window(kBoxTitle));
}

// The Stream Deck's mute sends neither mark and is taken; the same from a page elsewhere
// is not. Only our pages report the box.
TEST_F(AlertsShellE2E, TheCoreRefusesACrossSiteMuteAndABoxReportWithoutOurOrigin) {
  const uint16_t port = write_settings({}, json::object());
  e2e::ShellRun shell(*x_, dir_.path(), {});
  ASSERT_TRUE(shell.started());
  auto page = control(shell);
  ASSERT_TRUE(page);
  ASSERT_TRUE(e2e::wait_for([&] { return e2e::core_get(port, "/ombrik/alerts/state") == 200; }));

  struct Ask {
    std::string path;
    std::string headers;
    int status;
    json state;  // what the core reads after it
  };
  const Ask asks[] = {
      {"/ombrik/alerts/mute", "Sec-Fetch-Site: cross-site\r\n", 403, {{"muted", false}, {"box", "off"}}},
      {"/ombrik/alerts/mute", "Sec-Fetch-Site: same-site\r\n", 403, {{"muted", false}, {"box", "off"}}},
      {"/ombrik/alerts/box?state=playing", "", 403, {{"muted", false}, {"box", "off"}}},
      {"/ombrik/alerts/box?state=playing", "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\n", 403,
       {{"muted", false}, {"box", "off"}}},
      {"/ombrik/alerts/box?state=playing", "Origin: ombrik://localhost\r\n", 200, {{"muted", false}, {"box", "playing"}}},
      {"/ombrik/alerts/mute", "", 200, {{"muted", true}, {"box", "playing"}}},
  };
  for (const Ask& ask : asks) {
    EXPECT_EQ(e2e::core_get(port, ask.path, ask.headers), ask.status) << ask.path << " " << ask.headers;
    EXPECT_EQ(page->eval(alerts_state(port)), ask.state) << ask.path << " " << ask.headers;
  }
}

}  // namespace
