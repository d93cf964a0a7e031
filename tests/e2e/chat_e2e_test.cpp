// The Multi Chat in its overlay window and as an OBS browser source (a plain browser
// loading the page from the stand-in core's port with the vertical layout): a made-up
// event asked through the chat section's test nudge comes through the core's chat route
// onto the page; in the window the line stays while the core is away and goes when the
// core starts again.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "chromium_run.h"
#include "core_run.h"
#include "overlay_fixture.h"
#include "overlay_run.h"
#include "test_util.h"

using nlohmann::json;

namespace {

// The layout class, each channel's dot and the lines' texts, as drawn; empty while hidden.
constexpr const char* kDrawn = R"JS((function () {
  var host = document.getElementById('panel');
  if (!host || document.getElementById('wrap').style.display === 'none') return '';
  var chips = Array.prototype.map.call(host.querySelectorAll('.ch-chip'), function (c) {
    return (c.className.match(/ch-chip-[a-z]+/) || [''])[0];
  });
  var lines = Array.prototype.map.call(host.querySelectorAll('.ch-line'), function (l) {
    return l.querySelector('.ch-user').textContent + ': ' + l.querySelector('.ch-text').textContent;
  });
  return [(host.className.match(/ch-(side|vertical)/) || [''])[0]].concat(chips, lines).join(' | ');
})())JS";

// Whether the chat sits on the page's bottom edge, as OBS shows it.
constexpr const char* kOnBottom =
    "Math.abs(document.getElementById('wrap').getBoundingClientRect().bottom - window.innerHeight) < 1";

void set_chat_key(const std::filesystem::path& app, const std::string& key, const json& value) {
  const auto file = app / "settings/settings.json";
  json doc = json::parse(testutil::read_file(file));
  doc["chat"][key] = value;
  testutil::write_file(file, doc.dump());
}

TEST(ChatBrowserSource, DrawsTheVerticalChatFromTheCoresPortAndATestEventThroughIt) {
  testutil::TempDir dir;
  testutil::write_file(dir.path() / "settings/settings.json",
                       json{{"chat", {{"twitch", {{"handle", "ombrik"}}}, {"layout", "side"}}}}.dump());
  e2e::CoreRun core(dir.path());
  ASSERT_TRUE(core.wait_listening());
  const std::string url = "http://127.0.0.1:" + std::to_string(core.port()) + "/chat.html?layout=vertical";
  e2e::ChromiumRun browser(dir.path() / "chromium", url, 1080, 1920);
  ASSERT_TRUE(browser.started());
  auto page = e2e::CdpPage::connect(browser.devtools_port(), url);
  ASSERT_TRUE(page);
  // The address's layout wins over the saved one; the stand-in reaches no chat service,
  // so the channel waits.
  EXPECT_TRUE(page->wait_eval(kDrawn, "ch-vertical | ch-chip-wait")) << page->eval(kDrawn).value_or(json()).dump();
  EXPECT_EQ(page->eval("document.documentElement.classList.contains('ombrik-obs')"), true);

  set_chat_key(dir.path(), "test_event", "msg_twitch:1700000000000");
  EXPECT_TRUE(page->wait_eval(kDrawn, "ch-vertical | ch-chip-wait | Ombrik Test: This is a test message from Ombrik."))
      << page->eval(kDrawn).value_or(json()).dump();
  EXPECT_EQ(page->eval(kOnBottom), true);
}

// The chat window with a channel set, beside the stand-in core, drawn waiting for it.
class ChatE2E : public e2e::OverlayWindowTest {
 protected:
  void open_chat() {
    ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
    testutil::write_file(dir_.path() / "settings/settings.json", json{{"chat", {{"twitch", {{"handle", "ombrik"}}}}}}.dump());
    core_ = std::make_unique<e2e::CoreRun>(dir_.path());
    ASSERT_TRUE(core_->wait_listening());
    uint64_t win = 0;
    run_ = start_overlay("chat", {}, "Ombrik Multi Chat", &win);
    ASSERT_NE(win, 0u);
    page_ = e2e::CdpPage::connect(run_->devtools_port(), "ombrik://localhost/chat.html");
    ASSERT_TRUE(page_);
    EXPECT_TRUE(page_->wait_eval(kDrawn, "ch-side | ch-chip-wait")) << page_->eval(kDrawn).value_or(json()).dump();
  }

  std::unique_ptr<e2e::CoreRun> core_;
  std::unique_ptr<e2e::OverlayRun> run_;
  std::unique_ptr<e2e::CdpPage> page_;
};

// The number of the core's feed clients after its last open or close, from its log.
int feed_clients(const std::filesystem::path& app) {
  int clients = -1;
  std::istringstream lines(testutil::read_file(app / "logs/core.log"));
  for (std::string line; std::getline(lines, line);) {
    const json l = json::parse(line, nullptr, false);
    if (!l.is_object()) continue;
    const std::string ev = l.value("ev", "");
    if (ev == "ws_open" || ev == "ws_closed") clients = l.value("clients", -1);
  }
  return clients;
}

TEST_F(ChatE2E, ATestEventsLineStaysWhileTheCoreIsAwayAndGoesWhenItStartsAgain) {
  ASSERT_NO_FATAL_FAILURE(open_chat());
  auto& core = *core_;
  auto& run = run_;
  auto& page = page_;

  set_chat_key(dir_.path(), "test_event", "msg_twitch:1700000000000");
  const std::string line = "ch-side | ch-chip-wait | Ombrik Test: This is a test message from Ombrik.";
  EXPECT_TRUE(page->wait_eval(kDrawn, line)) << page->eval(kDrawn).value_or(json()).dump();
  EXPECT_TRUE(run->wait_log("relative_view", {{"notice", "chat: side twitch=offline"}}));

  core.stop();
  // Asked three times more while the core is away, the line stays.
  ASSERT_TRUE(page->eval("window.__asked = 0; window.__fetch = window.fetch; window.fetch = function (u, o) {"
                         " if (/\\/ombrik\\/chat\\?/.test(u)) window.__asked += 1; return window.__fetch(u, o); }; true"));
  EXPECT_TRUE(page->wait_eval("window.__asked >= 3", true));
  EXPECT_EQ(page->eval(kDrawn), json(line));

  ASSERT_TRUE(core.start());
  ASSERT_TRUE(core.wait_listening());
  EXPECT_TRUE(page->wait_eval(kDrawn, "ch-side | ch-chip-wait")) << page->eval(kDrawn).value_or(json()).dump();
}

TEST_F(ChatE2E, HiddenByHideAllItsFeedIsClosedAndShownAgainWhatCameMeanwhileIsDrawn) {
  ASSERT_NO_FATAL_FAILURE(open_chat());
  auto& core = *core_;
  auto& run = run_;
  auto& page = page_;
  ASSERT_TRUE(e2e::wait_for([&] { return feed_clients(dir_.path()) == 1; }));

  run->send("hide on");
  ASSERT_TRUE(run->wait_log("overlay_hidden", {{"why", "hide all overlays"}}));
  EXPECT_TRUE(e2e::wait_for([&] { return feed_clients(dir_.path()) == 0; })) << feed_clients(dir_.path());
  set_chat_key(dir_.path(), "test_event", "msg_twitch:1700000000000");
  // The core takes the event on its own settings read; the hidden page asks for nothing.
  ASSERT_TRUE(e2e::wait_for([&] {
    const auto body = e2e::core_get_body(core.port(), "/ombrik/chat?since=0");
    return body && body->find("This is a test message") != std::string::npos;
  }));

  run->send("hide off");
  EXPECT_TRUE(page->wait_eval(kDrawn, "ch-side | ch-chip-wait | Ombrik Test: This is a test message from Ombrik."))
      << page->eval(kDrawn).value_or(json()).dump();
  EXPECT_TRUE(e2e::wait_for([&] { return feed_clients(dir_.path()) == 1; })) << feed_clients(dir_.path());
}

}  // namespace
