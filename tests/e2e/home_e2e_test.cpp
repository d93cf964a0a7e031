// Home in the real shell: the first start with its setup and language question, Show and
// Hide with the status row following, saves landing in settings.json, and the core notice
// when the core's port is taken.
#include <gtest/gtest.h>

#include <QTcpServer>

#include "overlay_run.h"
#include "shell_run.h"
#include "test_util.h"
#include "x_session.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class HomeE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    x_ = e2e::XSession::start({}, error);
    ASSERT_TRUE(x_) << error;
  }

  fs::path app() const { return dir_.path() / "app"; }
  fs::path settings_file() const { return app() / "settings/settings.json"; }

  json settings() const { return json::parse(testutil::read_file(settings_file()), nullptr, false); }

  // The settings file once `cond` holds for it.
  std::optional<json> wait_settings(const std::function<bool(const json&)>& cond) const {
    json doc;
    const bool ok = e2e::wait_for(
        [&] {
          doc = settings();
          return doc.is_object() && cond(doc);
        });
    return ok ? std::optional(doc) : std::nullopt;
  }

  // Nothing but the test overlay's neighbours off, the setup done, the core on `port`.
  void write_settings(uint16_t core_port, bool relative_on) {
    json doc = {{"shell",
                 {{"relative_enabled", relative_on},
                  {"standings_enabled", false},
                  {"fuel_enabled", false},
                  {"flag_enabled", false},
                  {"trackmap_enabled", false}}},
                {"theme", {{"setup_v1_done", true}}},
                {"core", {{"port", core_port}}}};
    testutil::write_file(settings_file(), doc.dump());
  }

  std::unique_ptr<e2e::CdpPage> home(const e2e::ShellRun& shell) {
    auto page = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
    if (page) EXPECT_TRUE(page->wait_eval("!!document.getElementById('quit-all')", true));
    return page;
  }

  static std::string click(const std::string& id) {
    return "(document.getElementById('" + id + "').click(), true)";
  }

  testutil::TempDir dir_;
  std::unique_ptr<e2e::XSession> x_;
};

}  // namespace

TEST_F(HomeE2E, FirstStartShowsTheSetupThenTheLanguageQuestion) {
  // No settings file: the core's port would come from it, so no core either.
  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  ASSERT_TRUE(shell.started());
  auto page = home(shell);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->wait_eval("!!document.getElementById('setup-wizard')", true));
  EXPECT_EQ(page->eval("!!document.getElementById('lang-question')"), false);
  // The launch's own writes (the fresh-install stamp) are done before the setup closes.
  const auto before = wait_settings([](const json& d) {
    return d.contains("relative") && d.contains("standings");
  });
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->contains("theme")) << before->dump();

  ASSERT_EQ(page->eval(click("setup-close")), true);
  const auto after = wait_settings([](const json& d) { return d.contains("theme"); });
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)["theme"],
            json({{"setup_controls", {"keys"}}, {"setup_completed", true}, {"setup_v1_done", true}}));
  // The overlays that a fresh install switches on start with it, and the shell stores their
  // windows' places and sizes whenever they come in; that may fall between the two reads.
  // Everything else must be as it was.
  const auto without_geometry = [](json doc) {
    doc.erase("theme");
    if (!doc.contains("shell")) return doc;
    json& shell_section = doc["shell"];
    for (auto it = shell_section.begin(); it != shell_section.end();) {
      const std::string& key = it.key();
      const bool geometry = key.ends_with("_x") || key.ends_with("_y") || key.ends_with("_w") ||
                            key.ends_with("_h") || key.ends_with("_placed");
      it = geometry ? shell_section.erase(it) : std::next(it);
    }
    return doc;
  };
  json rest = without_geometry(*after);
  json was = without_geometry(*before);
  if (!was.contains("shell")) rest.erase("shell");
  EXPECT_EQ(rest, was) << "closing the setup writes only its completion mark";

  EXPECT_TRUE(page->wait_eval("!!document.getElementById('lang-question')", true));
  EXPECT_EQ(page->eval("!!document.getElementById('setup-wizard')"), false);
  ASSERT_EQ(page->eval(click("lang-es")), true);
  EXPECT_TRUE(wait_settings([](const json& d) { return d.contains("theme") && d.at("theme").value("language", "") == "es"; }));
  EXPECT_TRUE(page->wait_eval("document.documentElement.lang", "es"));
}

TEST_F(HomeE2E, ShowHideFollowsTheRowAndSavesLandInTheSettingsFile) {
  write_settings(e2e::free_tcp_port(), true);
  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  ASSERT_TRUE(shell.started());
  auto page = home(shell);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->eval("!!document.getElementById('setup-wizard')"), false);
  ASSERT_TRUE(page->wait_eval("document.getElementById('state-relative').textContent", "running"));
  EXPECT_TRUE(page->wait_eval("document.getElementById('show-relative').textContent", "Hide Relative"));

  ASSERT_EQ(page->eval(click("show-relative")), true);
  EXPECT_TRUE(page->wait_eval("document.getElementById('state-relative').textContent", "stopped"));
  EXPECT_TRUE(page->wait_eval("document.getElementById('show-relative').textContent", "Show Relative"));
  ASSERT_EQ(page->eval(click("show-relative")), true);
  EXPECT_TRUE(page->wait_eval("document.getElementById('state-relative').textContent", "running"));
  EXPECT_TRUE(page->wait_eval("document.getElementById('show-relative').textContent", "Hide Relative"));
  // Show / Hide switches the process only; the start switch stays as saved.
  EXPECT_EQ(settings()["shell"]["relative_enabled"], true);

  ASSERT_EQ(page->eval("document.getElementById('start-relative').checked"), true);
  ASSERT_EQ(page->eval(click("start-relative")), true);
  ASSERT_EQ(page->eval("(() => { const f = document.getElementById('max-restarts'); f.value = '25';"
                       " f.dispatchEvent(new Event('change')); return true; })()"),
            true);
  ASSERT_EQ(page->eval("(() => { const f = document.getElementById('restart-window'); f.value = '4000';"
                       " f.dispatchEvent(new Event('change')); return true; })()"),
            true);
  const auto saved = wait_settings([](const json& d) {
    const json s = d.value("shell", json::object());
    return s.value("relative_enabled", true) == false && s.value("max_restarts", 0) == 20 &&
           s.value("restart_window_secs", 0) == 3600;
  });
  EXPECT_TRUE(saved) << settings().dump();
  EXPECT_EQ(page->eval("document.getElementById('max-restarts').value"), "20");
  EXPECT_TRUE(page->wait_eval("document.getElementById('message').textContent", "Saved."));
}

// This build ships no Stream Deck pack: the real shell says so, and the card below the
// overlay panel's button keeps its button off.
TEST_F(HomeE2E, TheStreamDeckCardSaysThePackIsNotInThisBuild) {
  write_settings(e2e::free_tcp_port(), true);
  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  ASSERT_TRUE(shell.started());
  auto page = home(shell);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->wait_eval("document.getElementById('sd-download').textContent", "Not in this build"));
  EXPECT_EQ(page->eval("document.getElementById('sd-download').disabled"), true);
  EXPECT_EQ(page->eval("document.getElementById('panel-open').parentNode.nextElementSibling.id"), "streamdeck-home");
  EXPECT_EQ(page->eval("window.OmbrikBridge.invoke('save_streamdeck_pack', {})"),
            R"({"error":"not in this build","ok":false})");
}

TEST_F(HomeE2E, TheCoreNoticeNamesThePortInUse) {
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
  const uint16_t wanted = holder.serverPort();
  write_settings(wanted, false);
  e2e::ShellRun shell(*x_, app(), {});
  ASSERT_TRUE(shell.started());
  auto page = home(shell);
  ASSERT_TRUE(page);
  const std::string prefix = "Port " + std::to_string(wanted) + " was in use";
  ASSERT_TRUE(page->wait_eval("document.getElementById('core-note').textContent.startsWith('" + prefix + "')", true));
  const auto note = page->eval("document.getElementById('core-note').textContent");
  ASSERT_TRUE(note && note->is_string());
  const std::string text = note->get<std::string>();
  const std::string marker = "Ombrik is using ";
  const size_t at = text.find(marker);
  ASSERT_NE(at, std::string::npos) << text;
  const std::string port = text.substr(at + marker.size(), text.find('.', at) - at - marker.size());
  EXPECT_NE(port, std::to_string(wanted));
  EXPECT_TRUE(text.ends_with(". Update your OBS browser sources to the URLs below.")) << text;
  EXPECT_TRUE(page->wait_eval("document.getElementById('obs-tiktok').value", "http://127.0.0.1:" + port + "/tiktok.html"));
  EXPECT_EQ(page->eval("document.getElementById('core-note').hidden"), false);
}
