// The Streaming tab in the control window: its OBS addresses on the test core's port, a
// port change followed, the warning while no core answers, "Open in browser" reaching a
// stand-in browser; and the Relative's link to the stream boxes' lists landing on the
// Stream Overlays settings with the right box picked out.
#include <gtest/gtest.h>

#include "overlay_fixture.h"
#include "stand_in_browser.h"
#include "shell_run.h"
#include "test_util.h"

using nlohmann::json;

namespace {

constexpr const char* kTab = "ombrik://localhost/streaming_settings.html";

std::string click(const std::string& id) { return "(document.getElementById('" + id + "').click(), true)"; }
std::string value(const std::string& id) { return "(document.getElementById('" + id + "') || {}).value || ''"; }

// Whether the warning shows, and its text.
constexpr const char* kWarning = R"JS((function () {
  var w = document.getElementById('streaming-core-down');
  return w && !w.hidden ? w.textContent : '';
})())JS";

// Records the control of every row the page marks as the one it was sent to; set before
// the page loads.
constexpr const char* kMarkRecorder = R"JS(window.__marked = [];
new MutationObserver(function (list) {
  list.forEach(function (m) {
    var t = m.target;
    if (!t.classList || !t.classList.contains('rs-stream-focus')) return;
    window.__marked.push(t.id || (t.querySelector('select, input') || {}).id || '');
  });
}).observe(document, { subtree: true, attributes: true, attributeFilter: ['class'] });)JS";

class StreamingE2E : public e2e::OverlayWindowTest {
 protected:
  std::filesystem::path app() const { return dir_.path() / "app"; }

  // The control window moved to the Streaming tab, its rows built.
  std::unique_ptr<e2e::CdpPage> streaming_tab(const e2e::ShellRun& shell) {
    auto page = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
    if (!page) return page;
    page->call("Page.navigate", {{"url", kTab}});
    if (!page->wait_eval("!!(window.OmbrikStreaming && OmbrikStreaming.page && document.getElementById('obs-url-relative'))",
                         true)) {
      return nullptr;
    }
    return page;
  }
};

TEST_F(StreamingE2E, TheTabFollowsTheCorePortAndOpensAnAddressInTheBrowser) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
  const uint16_t port = settings_with_core({{"shell", others_off()}, {"theme", {{"setup_v1_done", true}}}}, app());
  const e2e::StandInBrowser browser(dir_.path());
  const auto& opened = browser.opened();

  e2e::ShellRun shell(*x_, app(), {});
  ASSERT_TRUE(shell.started());
  auto page = streaming_tab(shell);
  ASSERT_TRUE(page);
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
  EXPECT_TRUE(page->wait_eval(value("obs-url-relative"), base + "relative.html"));
  EXPECT_EQ(page->eval(value("obs-url-chat-vertical")), json(base + "chat.html?layout=vertical"));
  EXPECT_EQ(page->eval("document.getElementById('ovtab-streaming').getAttribute('aria-selected')"), json("true"));
  EXPECT_TRUE(page->wait_eval(kWarning, "")) << page->eval(kWarning).value_or(json()).dump();

  ASSERT_EQ(page->eval(click("obs-open-chat-vertical")), json(true));
  ASSERT_TRUE(e2e::wait_for([&] { return std::filesystem::exists(opened); }));
  EXPECT_EQ(testutil::read_file(opened), base + "chat.html?layout=vertical");
  EXPECT_TRUE(shell.wait_event("obs_page_open"));

  // The core now reports another port, where nothing answers: every row follows it and
  // the tab warns.
  const uint16_t moved = e2e::free_tcp_port();
  const std::string moved_base = "http://127.0.0.1:" + std::to_string(moved) + "/";
  testutil::write_file(app() / "run" / "core-port.json", json({{"port", moved}}).dump());
  EXPECT_TRUE(page->wait_eval(value("obs-url-heartrate"), moved_base + "heartrate.html"));
  EXPECT_EQ(page->eval(value("obs-url-relative")), json(moved_base + "relative.html"));
  EXPECT_TRUE(page->wait_eval(kWarning, "The Ombrik core is not answering on port " + std::to_string(moved) +
                                            " right now: the OBS pages load once it runs (it starts with Ombrik)."));
}

TEST_F(StreamingE2E, WithoutACoreTheTabWarnsAndTheRelativeLeadsToItsStreamBox) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
  const uint16_t port = settings_with_core(
      {{"shell", others_off()},
       {"theme", {{"setup_v1_done", true}}},
       {"stream_overlays", {{"boxes", {{{"kind", "session"}}, {{"kind", "relative"}}, {{"kind", "laps"}}}}}}},
      app());
  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  ASSERT_TRUE(shell.started());
  auto page = streaming_tab(shell);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->wait_eval(kWarning, "The Ombrik core is not answering on port " + std::to_string(port) +
                                            " right now: the OBS pages load once it runs (it starts with Ombrik)."));

  page->call("Page.navigate", {{"url", "ombrik://localhost/relative_settings.html"}});
  ASSERT_TRUE(page->wait_eval("!!document.getElementById('rs-tab-content')", true));
  ASSERT_EQ(page->eval(click("rs-tab-content")), json(true));
  ASSERT_TRUE(page->wait_eval("!!document.getElementById('rs-stream-link')", true));
  ASSERT_TRUE(page->call("Page.enable", json::object()));
  ASSERT_TRUE(page->call("Page.addScriptToEvaluateOnNewDocument", {{"source", kMarkRecorder}}));
  ASSERT_EQ(page->eval(click("rs-stream-link")), json(true));
  EXPECT_TRUE(page->wait_eval("location.pathname", "/stream_overlays_settings.html"));
  EXPECT_TRUE(page->wait_eval("(window.__marked || []).indexOf('so-box2-kind') >= 0", true))
      << page->eval("JSON.stringify(window.__marked)").value_or(json()).dump();
  EXPECT_EQ(page->eval("localStorage.getItem('ombrik.stream.focus')"), json(nullptr));
}

}  // namespace
