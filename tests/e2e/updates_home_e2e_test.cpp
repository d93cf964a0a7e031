// Home's Updates card in a whole shell beside the stand-in core, whose feed offers the next
// version: it is found and downloaded by itself, installed at close or at the next start,
// and the version after it reports its health; with updates switched off in beta.json
// nothing of the updater runs or shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "overlay_fixture.h"
#include "shell_fixture.h"
#include "overlay_run.h"
#include "shell_run.h"
#include "stub_core.h"
#include "test_util.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr const char* kHomeUrl = "ombrik://localhost/index.html";
constexpr const char* kPanelUrl = "ombrik://localhost/panel.html";
constexpr const char* kStamp = "localStorage.getItem('ombrikUpdaterChecked')";

class UpdatesHomeE2E : public e2e::OverlayWindowTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_display({})); }

  fs::path app() const { return dir_.path() / "app"; }

  // The overlays off, the setup done, and a feed offering 0.0.168 whose download takes a
  // few seconds, so the card's offer can be read before it is downloaded. The panel stays
  // shut: Home downloads by itself after a check of its own, and the panel's banner checks
  // as soon as it opens.
  void offer_next_version() {
    json shell = others_off();
    shell["panel_at_start"] = false;
    settings_with_core({{"shell", shell}, {"theme", {{"language", "en"}, {"setup_v1_done", true}}}}, app());
    testutil::write_file(app() / "updater/feed.json",
                         R"({"beta":{"version":"0.0.168","required":false,"notes_en":"Smoother moves.",)"
                         R"("notes_es":"Movimientos más fluidos.","download_ms":5000}})");
  }

  // Home, with every text its Updates card's state line has shown kept in `window.updSeen`
  // from the moment of connecting (the first check comes 4 s after the page's load).
  static std::unique_ptr<e2e::CdpPage> home(const e2e::ShellRun& shell) {
    auto page = e2e::CdpPage::connect(shell.devtools_port(), kHomeUrl);
    if (!page) return nullptr;
    const bool watching = page->eval(R"JS(
      window.updSeen = [];
      (function () {
        function note() {
          var el = document.getElementById('upd-state');
          var t = el ? el.textContent : '';
          if (t && window.updSeen[window.updSeen.length - 1] !== t) window.updSeen.push(t);
        }
        new MutationObserver(note).observe(document, { subtree: true, childList: true, characterData: true });
        note();
      })(), true)JS") == json(true);
    return watching ? std::move(page) : nullptr;
  }

  // Whether the state line has shown `text`; the lines it showed when not.
  static ::testing::AssertionResult seen(e2e::CdpPage& page, const std::string& text) {
    if (page.wait_eval("window.updSeen.indexOf(" + json(text).dump() + ") >= 0", true)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << page.eval("window.updSeen").value_or(json()).dump();
  }

  // Clicks a button of the card once it shows; a click that asks first is answered
  // through DevTools with `accept`.
  static bool click(e2e::CdpPage& page, const std::string& id) {
    const std::string by_id = "document.getElementById(" + json(id).dump() + ")";
    if (!page.wait_eval("!!" + by_id + " && !" + by_id + ".disabled", true)) return false;
    // Later: a confirm() holds the evaluation until it is answered.
    return page.eval("setTimeout(function () { " + by_id + ".click(); }, 0), true") == json(true);
  }
};

}  // namespace

// The offer is shown and downloaded by itself; "Install now", confirmed, closes the shell
// for the update, the stand-in's updater starts at close, and the next start finds the
// new version healthy. The panel reads the check's stamp that Home wrote.
TEST_F(UpdatesHomeE2E, HomeDownloadsTheOfferAndInstallNowUpdatesAtClose) {
  offer_next_version();
  {
    e2e::ShellRun shell(*x_, app(), {});
    ASSERT_TRUE(shell.started());
    auto page = home(shell);
    ASSERT_TRUE(page);
    EXPECT_TRUE(seen(*page, "Ombrik 0.0.168 is ready"));
    EXPECT_TRUE(seen(*page, "Ombrik 0.0.168 is downloaded and checked")) << json(shell.events("updater_call")).dump();

    // One stamp for every window of the shell.
    const auto stamp = page->eval(kStamp);
    ASSERT_TRUE(stamp && stamp->is_string());
    ASSERT_EQ(page->eval("window.OmbrikBridge.invoke('panel_open', {})"), json(true));
    auto panel = e2e::CdpPage::connect(shell.devtools_port(), kPanelUrl);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->eval(kStamp), stamp);

    // The page's question is answered through DevTools: no first, which keeps the shell
    // running, then yes.
    ASSERT_TRUE(page->eval("window.confirm = function (q) { window.asked = q; return false; }, true"));
    ASSERT_TRUE(click(*page, "upd-install"));
    EXPECT_TRUE(page->wait_eval("window.asked", "Ombrik will close, update and reopen."));
    ASSERT_TRUE(page->eval("window.confirm = function () { return true; }, true"));
    ASSERT_TRUE(click(*page, "upd-install"));
    EXPECT_EQ(shell.exit_code_within(e2e::kWait), 0u);
    const auto begun = shell.events("shutdown_begin");
    ASSERT_EQ(begun.size(), 1u);
    EXPECT_EQ(begun[0]["why"], "update");
    const auto on_close = shell.events("updater_on_close");
    ASSERT_EQ(on_close.size(), 1u);
    EXPECT_EQ(testutil::log_fields(on_close[0]), json({{"starting", true}}));
  }
  e2e::ShellRun next(*x_, app(), {});
  ASSERT_TRUE(next.started());
  const auto health = next.wait_event("updater_health");
  ASSERT_TRUE(health);
  EXPECT_EQ((*health)["healthy"], true);
  EXPECT_EQ((*health)["ok"], true);
}

// An install now answered ok closes the shell only once the page that asked has its
// answer: here the page is busy for 4 s when the answer comes, and still hears it and
// says so before the shell ends.
TEST_F(UpdatesHomeE2E, AnInstallNowAnsweredOkReachesThePageBeforeTheShellCloses) {
  json shell_section = others_off();
  shell_section["panel_at_start"] = false;
  settings_with_core({{"shell", shell_section}, {"theme", {{"language", "en"}, {"setup_v1_done", true}}}}, app());
  testutil::StubCore core;
  const fs::path exe = core.copy_program();
  const fs::path real_core = fs::path(OMBRIK_EXE).parent_path() / "core" / "ombrik-core";
  core.set_tool("if [ \"$1\" = tool ] && [ \"$2\" = updater ] && [ \"$3\" = approve ]; then echo '{\"ok\":true}'; "
                "exit 0; fi\nexec '" + real_core.string() + "' \"$@\"");
  e2e::ShellRun shell(*x_, app(), {}, {}, exe);
  ASSERT_TRUE(shell.started());
  auto page = e2e::CdpPage::connect(shell.devtools_port(), kHomeUrl);
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->wait_eval("document.readyState", "complete"));
  ASSERT_TRUE(page->eval(R"JS(
    window.OmbrikBridge.invoke('updater_call', { op: 'approve', args: '{}' }).then(function (a) {
      return window.OmbrikBridge.invoke('ui_note', { msg: 'approve answered: ' + a });
    });
    setTimeout(function () { var end = Date.now() + 4000; while (Date.now() < end) {} }, 0);
    true)JS"));
  EXPECT_EQ(shell.exit_code_within(e2e::kWait), 0u);
  const auto begun = shell.events("shutdown_begin");
  ASSERT_EQ(begun.size(), 1u);
  EXPECT_EQ(begun[0]["why"], "update");
  bool heard = false;
  for (const json& note : shell.events("ui_note")) heard = heard || note.value("note", "") == R"(approve answered: {"ok":true})";
  EXPECT_TRUE(heard) << json(shell.events("ui_note")).dump();
}

// "Install on next launch": the shell closes as usual, and the next start hands over to
// the updater and ends at once.
TEST_F(UpdatesHomeE2E, InstallOnNextLaunchEndsTheNextStart) {
  offer_next_version();
  {
    e2e::ShellRun shell(*x_, app(), {});
    ASSERT_TRUE(shell.started());
    auto page = home(shell);
    ASSERT_TRUE(page);
    ASSERT_TRUE(seen(*page, "Ombrik 0.0.168 is downloaded and checked"));
    ASSERT_TRUE(click(*page, "upd-next"));
    ASSERT_TRUE(shell.wait_event("updater_call"));
    EXPECT_TRUE(e2e::wait_for([&] {
      const auto calls = shell.events("updater_call");
      return !calls.empty() && calls.back()["op"] == "approve" && calls.back()["ok"] == true;
    }));
    ASSERT_TRUE(page->eval("window.OmbrikBridge.invoke('quit_all', {}).catch(function () {}), true"));
    EXPECT_EQ(shell.exit_code_within(e2e::kWait), 0u);
    EXPECT_EQ(shell.events("shutdown_begin").at(0)["why"], "button");
  }
  e2e::ShellRun next(*x_, app(), {});
  ASSERT_TRUE(next.started());
  EXPECT_EQ(next.exit_code_within(e2e::kWait), 0u);
  const auto applied = next.events("updater_apply_at_start");
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(testutil::log_fields(applied[0]), json({{"exit", true}}));
}

// beta.json beside the program switches updates off: no card, no banner, and no updater
// call to the core from the start to the close.
TEST_F(UpdatesHomeE2E, UpdatesOffShowNothingAndCallNoUpdater) {
  offer_next_version();
  testutil::StubCore core;
  const fs::path exe = core.copy_program();
  testutil::write_file(core.dir.path() / "beta.json", R"({"inapp_updates":false})");
  const fs::path calls = core.dir.path() / "updater-calls.txt";
  const fs::path real_core = fs::path(OMBRIK_EXE).parent_path() / "core" / "ombrik-core";
  // The voice pack keeps its own loop (not under this switch), which a slow run can reach.
  core.set_tool("if [ \"$1\" = tool ] && [ \"$2\" = updater ]; then case \"$3\" in voices-*) ;; *) echo \"$3\" >> '" +
                calls.string() + "' ;; esac; fi\n"
                "exec '" + real_core.string() + "' \"$@\"");
  {
    e2e::ShellRun shell(*x_, app(), {}, {}, exe);
    ASSERT_TRUE(shell.started());
    auto page = e2e::CdpPage::connect(shell.devtools_port(), kHomeUrl);
    ASSERT_TRUE(page);
    // A page timer set after the load fires after Home's first check would have (4 s
    // after the load), whatever the machine's speed.
    ASSERT_TRUE(page->wait_eval("document.readyState", "complete"));
    ASSERT_TRUE(page->eval("new Promise(function (r) { setTimeout(function () { r(true); }, 5000); })"));
    EXPECT_EQ(page->eval("!!document.getElementById('updates-card')"), false);
    EXPECT_EQ(page->eval("!!document.querySelector('#updates-banner:not([hidden])')"), false);
    ASSERT_TRUE(page->eval("window.OmbrikBridge.invoke('quit_all', {}).catch(function () {}), true"));
    EXPECT_EQ(shell.exit_code_within(e2e::kWait), 0u);
    for (const char* ev : {"updater_call", "updater_startup", "updater_on_close", "updater_health"}) {
      EXPECT_TRUE(shell.events(ev).empty()) << ev;
    }
  }
  EXPECT_FALSE(fs::exists(calls)) << testutil::read_file(calls);
}

// At rest no updater process runs: Home reads the updater's status when the shell tells
// that the updater's state file changed, and not on a timer. The file is written here as
// the updater role writes it, and the card shows it on the signal alone.
TEST_F(UpdatesHomeE2E, HomeReadsTheStatusOnTheUpdatersSignalAndRunsNothingAtRest) {
  json shell_section = others_off();
  shell_section["panel_at_start"] = false;
  settings_with_core({{"shell", shell_section}, {"theme", {{"language", "en"}, {"setup_v1_done", true}}}}, app());
  // The feed offers nothing newer: Home's check finds nothing to download.
  testutil::write_file(app() / "updater/feed.json", R"({"beta":{"version":"0.0.1"}})");
  testutil::StubCore core;
  const fs::path exe = core.copy_program();
  const fs::path calls = core.dir.path() / "updater-calls.txt";
  const fs::path real_core = fs::path(OMBRIK_EXE).parent_path() / "core" / "ombrik-core";
  core.set_tool("if [ \"$1\" = tool ] && [ \"$2\" = updater ]; then echo \"$3\" >> '" + calls.string() + "'; fi\n"
                "exec '" + real_core.string() + "' \"$@\"");
  auto status_runs = [&] {
    std::istringstream lines(testutil::read_file(calls));
    size_t n = 0;
    for (std::string op; std::getline(lines, op);) n += op == "status" ? 1 : 0;
    return n;
  };
  // A page timer: at least that long has passed once it fires, however busy the machine.
  auto page_wait = [](e2e::CdpPage& page, int ms) {
    return page.eval("new Promise(function (r) { setTimeout(function () { r(true); }, " + std::to_string(ms) + "); })") ==
           json(true);
  };

  e2e::ShellRun shell(*x_, app(), {}, {}, exe);
  ASSERT_TRUE(shell.started());
  auto page = home(shell);
  ASSERT_TRUE(page);
  // Home's first check (4 s after its load) and the reads it brings.
  ASSERT_TRUE(page->wait_eval("!!document.getElementById('upd-checked') && "
                              "document.getElementById('upd-checked').textContent !== 'Last checked: -'",
                              true));
  ASSERT_TRUE(page_wait(*page, 6000));
  const size_t settled = status_runs();
  ASSERT_GE(settled, 1u);
  ASSERT_TRUE(page_wait(*page, 12000));
  EXPECT_EQ(status_runs(), settled) << "no status read while nothing changes";

  json state = json::parse(testutil::read_file(app() / "updater/state.json"));
  state["latest"] = "0.0.170";
  testutil::write_file(app() / "updater/state.json", state.dump());
  EXPECT_TRUE(page->wait_eval("document.getElementById('upd-latest').textContent", "Latest on the feed: 0.0.170"));
  EXPECT_GT(status_runs(), settled);
}
