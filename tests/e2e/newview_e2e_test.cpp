// The New view in the real shell: switched on from Home's card, a classic tab's request
// landing on its page, and an app-rule switch written into the overlays that follow it.
#include <gtest/gtest.h>

#include "overlay_run.h"
#include "shell_run.h"
#include "test_util.h"
#include "x_session.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class NewViewE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    x_ = e2e::XSession::start({}, error);
    ASSERT_TRUE(x_) << error;
  }

  fs::path app() const { return dir_.path() / "app"; }
  fs::path settings_file() const { return app() / "settings/settings.json"; }
  json settings() const { return json::parse(testutil::read_file(settings_file()), nullptr, false); }

  static std::string click(const std::string& id) {
    return "(document.getElementById('" + id + "').click(), true)";
  }

  // The page shown in the New view, once it is drawn ('' elsewhere).
  static std::string shown_page() {
    return "(location.pathname === '/newview.html' && document.getElementById('nv-page')) ? "
           "document.getElementById('nv-page').getAttribute('data-page') : ''";
  }

  testutil::TempDir dir_;
  std::unique_ptr<e2e::XSession> x_;
};

}  // namespace

TEST_F(NewViewE2E, HomeSwitchesItOnATabLandsOnItsPageAndTheRuleReachesTheFollowers) {
  const json doc = {{"shell",
                     {{"relative_enabled", false},
                      {"standings_enabled", false},
                      {"fuel_enabled", false},
                      {"flag_enabled", false},
                      {"trackmap_enabled", false},
                      {"panel_at_start", false}}},
                    {"theme", {{"setup_v1_done", true}, {"language", "en"}}},
                    {"relative", {{"rows_ahead", 4}}}};
  testutil::write_file(settings_file(), doc.dump());
  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  ASSERT_TRUE(shell.started());
  auto page = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
  ASSERT_TRUE(page);

  // Home's card: ticking it saves the switch and opens the New view in this window.
  ASSERT_TRUE(page->wait_eval("!!document.getElementById('newview-try')", true));
  ASSERT_EQ(page->eval(click("newview-try")), json(true));
  ASSERT_TRUE(page->wait_eval(shown_page(), "home"));
  EXPECT_TRUE(page->wait_eval("!!document.getElementById('nv-tile-relative')", true));
  EXPECT_EQ(settings()["newview"], json({{"on", true}}));

  // Back on Home it does not open again by itself; its Relative tab lands on the New view's page.
  ASSERT_EQ(page->eval("window.OmbrikBridge.invoke('open_settings_page', {name: 'home'})"), json(true));
  ASSERT_TRUE(page->wait_eval("!!document.getElementById('ovtab-relative') && !!document.getElementById('newview-try')", true));
  ASSERT_TRUE(page->wait_eval("document.getElementById('newview-try').checked", true));
  EXPECT_EQ(page->eval("location.pathname"), json("/index.html"));
  ASSERT_EQ(page->eval(click("ovtab-relative")), json(true));
  ASSERT_TRUE(page->wait_eval(shown_page(), "ov:relative"));

  // The app rule, with both registries loaded: the two overlays follow it and both change.
  ASSERT_EQ(page->eval(click("nv-nav-when")), json(true));
  ASSERT_TRUE(page->wait_eval("!!document.getElementById('nv-when-standings')", true));
  ASSERT_EQ(page->eval(click("nv-rule-show_spotting")), json(true));
  json after;
  ASSERT_TRUE(e2e::wait_for(
      [&] {
        after = settings();
        return after.is_object() && after.contains("standings");
      }));
  EXPECT_EQ(after["newview"]["when_rule"]["show_spotting"], json(true));
  EXPECT_EQ(after["relative"]["features"]["show_spotting"], json(true));
  EXPECT_EQ(after["relative"]["rows_ahead"], json(4));
  EXPECT_EQ(after["standings"]["features"]["show_spotting"], json(true));
  EXPECT_EQ(after["standings"]["features"]["show_garage"], json(false));
}
