// The Heart Rate end to end: its overlay window with the stand-in core (a dim "--"
// without a token, the simulated pulse once one is stored), and under the shell its
// settings page scanning through the shell, the core's tool and the reader role (no
// Bluetooth adapter here: the Bluetooth-off text), and a sign-in approved on the core's
// page that a stand-in browser was asked to open.
#include <gtest/gtest.h>

#include "core_run.h"
#include "overlay_fixture.h"
#include "stand_in_browser.h"
#include "shell_run.h"
#include "test_util.h"

using nlohmann::json;

namespace {

constexpr const char* kTitle = "Ombrik Heart Rate";

// The face's status class and number, as drawn; empty while hidden.
constexpr const char* kFace = R"JS((function () {
  var wrap = document.getElementById('wrap');
  var host = document.getElementById('panel');
  var bpm = host && host.querySelector('.hr-bpm');
  if (!bpm || wrap.style.display === 'none') return '';
  var st = (host.className.match(/hr-st-[a-z]+/) || [''])[0];
  return st + ' ' + (/^[0-9]+$/.test(bpm.textContent) ? 'number' : bpm.textContent);
})())JS";

void store_token(const std::filesystem::path& app) {
  testutil::write_file(app / "heartrate/pulsoid.json", R"({"token":"test-0000-0000-stand-in-token"})");
}

class HeartRateE2E : public e2e::OverlayWindowTest {};

TEST_F(HeartRateE2E, ADimPlaceholderWithoutATokenAndTheLivePulseWithOne) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
  e2e::CoreRun core(dir_.path());
  ASSERT_TRUE(core.wait_listening());
  uint64_t win = 0;
  auto run = start_overlay("heartrate", {}, kTitle, &win);
  ASSERT_NE(win, 0u);
  auto page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/heartrate.html");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->wait_eval(kFace, "hr-st-disconnected --")) << page->eval(kFace).value_or(json()).dump();
  EXPECT_EQ(page->eval("document.getElementById('panel').classList.contains('hr-dim')"), true);
  store_token(dir_.path());
  EXPECT_TRUE(page->wait_eval(kFace, "hr-st-live number")) << page->eval(kFace).value_or(json()).dump();
  EXPECT_TRUE(run->wait_log("relative_view", {{"notice", "heartrate: live show=true why="}}));
}

class HeartRateShellE2E : public e2e::OverlayWindowTest {
 protected:
  std::filesystem::path app() const { return dir_.path() / "app"; }

  void write_settings(const json& heartrate) {
    settings_with_core({{"shell", others_off()},
                        {"theme", {{"setup_v1_done", true}}},
                        {"heartrate", heartrate}},
                       app());
  }

  // The control window moved to the Heart Rate's settings page.
  std::unique_ptr<e2e::CdpPage> settings_page(const e2e::ShellRun& shell) {
    auto page = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
    if (!page) return page;
    page->call("Page.navigate", {{"url", "ombrik://localhost/heartrate_settings.html"}});
    if (!page->wait_eval("!!(window.HeartRateSettings && HeartRateSettings.api && document.getElementById('hr-status'))",
                         true)) {
      return nullptr;
    }
    return page;
  }
};

TEST_F(HeartRateShellE2E, AScanThroughTheCoreAndTheReaderSaysBluetoothIsOff) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
  write_settings({{"source", "strap"}});
  e2e::ShellRun shell(*x_, app(), {});
  ASSERT_TRUE(shell.started());
  auto page = settings_page(shell);
  ASSERT_TRUE(page);
  // The core runs the reader for no device yet: the status line asks for one.
  EXPECT_TRUE(page->wait_eval("document.getElementById('hr-status').textContent",
                              "Not connected: scan and pick your device."));
  ASSERT_TRUE(page->eval("document.getElementById('hr-scan').click(), true"));
  EXPECT_TRUE(page->wait_eval("(document.getElementById('hr-scan-text') || {}).textContent",
                              "Bluetooth is off on this PC. Turn it on in your system settings."));
  std::optional<json> logged;
  e2e::wait_for([&] {
    for (const json& l : shell.events("heartrate_call")) {
      if (l.value("op", "") == "ble-scan") logged = l;
    }
    return logged.has_value();
  });
  ASSERT_TRUE(logged);
  EXPECT_EQ((*logged)["ok"], false);
  EXPECT_EQ((*logged)["error"], "bt_off");
  EXPECT_EQ((*logged)["devices"], 0);
}

TEST_F(HeartRateShellE2E, ASignInApprovedOnTheCoresPageEndsConnected) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true}));
  write_settings({{"source", "pulsoid"}});
  const e2e::StandInBrowser browser(dir_.path());
  const auto& opened = browser.opened();

  e2e::ShellRun shell(*x_, app(), {});
  ASSERT_TRUE(shell.started());
  auto page = settings_page(shell);
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->wait_eval("!!document.getElementById('hr-connect')", true));
  ASSERT_TRUE(page->eval("document.getElementById('hr-connect').click(), true"));
  ASSERT_TRUE(e2e::wait_for([&] { return std::filesystem::exists(opened); }));
  const std::string url = testutil::read_file(opened);
  ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
  EXPECT_TRUE(page->wait_eval("/^Code [A-Z]{4}-[A-Z]{4}: approve it in your browser$/.test("
                              "(document.getElementById('hr-message') || {}).textContent)",
                              true));
  // The user approves it in the browser: a page opened from the address bar, which sends
  // no Origin (a page of another site may not approve it).
  const size_t path_at = url.find('/', std::string("http://127.0.0.1:").size());
  ASSERT_NE(path_at, std::string::npos) << url;
  const auto port = static_cast<uint16_t>(std::stoi(url.substr(17, path_at - 17)));
  EXPECT_EQ(e2e::core_get(port, url.substr(path_at), "Sec-Fetch-Site: none\r\n"), 200);
  EXPECT_TRUE(page->wait_eval("(document.getElementById('hr-message') || {}).textContent", "Connected"));
  EXPECT_TRUE(std::filesystem::exists(app() / "heartrate/pulsoid.json"));
  EXPECT_EQ(testutil::read_file(app() / "settings/settings.json").find("token"), std::string::npos);
}

}  // namespace
