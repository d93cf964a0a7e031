// The whole shell in a private X display with the stand-in core: the setup step, the
// control window and its page's bridge, the children it starts and the orderly end.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "build_info.h"
#include "core_run.h"
#include "overlay_run.h"
#include "page_test.h"
#include "pulse_sink.h"
#include "shell_run.h"
#include "shell/crash_records.h"
#include "shell_fixture.h"
#include "supervisor/owned.h"
#include "x_session.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

const std::string kControlTitle = e2e::control_window_title();
constexpr const char* kTestOverlayTitle = "Ombrik test overlay";

// Only the test overlay among the overlays, so the run stays light.
json demo_settings(bool with_core_port, uint16_t core_port) {
  json doc = {{"shell",
               {{"relative_enabled", false},
                {"standings_enabled", false},
                {"fuel_enabled", false},
                {"flag_enabled", false},
                {"trackmap_enabled", false},
                {"test_overlay_enabled", true},
                {"panel_at_start", true}}}};
  if (with_core_port) doc["core"] = {{"port", core_port}};
  return doc;
}

constexpr const char* kHomeUrl = "ombrik://localhost/index.html";

// No overlay and no panel at start, so the run stays light.
json quiet_settings() {
  json doc = demo_settings(false, 0);
  doc["shell"]["test_overlay_enabled"] = false;
  doc["shell"]["panel_at_start"] = false;
  return doc;
}

std::string invoke(const std::string& cmd, const json& args) {
  return "window.OmbrikBridge.invoke('" + cmd + "', " + args.dump() + ").then(v => v, e => 'rejected: ' + e)";
}

using e2e::ShellRun;

class ShellE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    x_ = e2e::XSession::start({.compositor = true, .window_manager = true}, error);
    ASSERT_TRUE(x_) << error;
    probe_ = std::make_unique<e2e::XProbe>(x_->display());
    ASSERT_TRUE(probe_->ok());
  }

  std::optional<uint64_t> wait_window(const std::string& title) {
    std::optional<uint64_t> w;
    e2e::wait_for(
        [&] {
          w = probe_->find_window(title);
          return w && probe_->viewable(*w);
        });
    if (w && !probe_->viewable(*w)) return std::nullopt;
    return w;
  }

  fs::path app() const { return dir_ / "app"; }
  fs::path settings_file() const { return app() / "settings/settings.json"; }

  // The control window of a started shell and its Home page, loaded.
  std::unique_ptr<e2e::CdpPage> home_page(ShellRun& shell, uint64_t& win) {
    const auto found = wait_window(kControlTitle);
    if (!found) return nullptr;
    win = *found;
    auto page = e2e::CdpPage::connect(shell.devtools_port(), kHomeUrl);
    if (!page || !page->wait_eval("document.readyState", "complete")) return nullptr;
    return page;
  }

  // A shell on the quiet settings without a core, and its control window's Home page,
  // loaded; none when either did not come up.
  std::unique_ptr<e2e::CdpPage> quiet_home(std::optional<ShellRun>& shell, uint64_t& win) {
    testutil::write_file(settings_file(), quiet_settings().dump());
    shell.emplace(*x_, app(), std::vector<std::string>{"--no-core"});
    if (!shell->started()) return nullptr;
    return home_page(*shell, win);
  }

  // Closes the window on Home: the shell ends with code 0.
  void close_on_home(ShellRun& shell, uint64_t win) {
    const size_t earlier = shell.events("shutdown_begin").size();  // of earlier runs in the folder
    probe_->request_close(win);
    const auto code = shell.exit_code_within(e2e::kWait);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0u);
    EXPECT_TRUE(shell.events("settings_closed_to_home").empty());
    const auto begin = shell.events("shutdown_begin");
    ASSERT_EQ(begin.size(), earlier + 1);
    EXPECT_EQ(begin.back()["why"], "close");
  }

  testutil::TempDir dir_;
  std::unique_ptr<e2e::XSession> x_;
  std::unique_ptr<e2e::XProbe> probe_;
};

}  // namespace

TEST_F(ShellE2E, StartRunsEverythingAndQuitEndsInOrder) {
  // A settings file from before the core's port was kept: no schema, no core section,
  // and the Flag still drawing with colours of its own.
  json old = demo_settings(false, 0);
  old["flag"] = {{"colors_mode", "override"}, {"colors", {{"accent", "#FF0000"}}}, {"size", 2}};
  testutil::write_file(settings_file(), old.dump());
  // A test run (`--auto`) whose timer never comes before the checks, however slow the
  // machine: the run ends by Home's quit instead; the timer's own end is checked below.
  ShellRun shell(*x_, app(), {"--auto", "3600"});
  ASSERT_TRUE(shell.started());

  ASSERT_TRUE(wait_window(kControlTitle)) << "the control window";
  ASSERT_TRUE(wait_window(kTestOverlayTitle)) << "the test overlay";
  ASSERT_TRUE(shell.wait_event("spawn"));
  ASSERT_TRUE(shell.wait_event("panel_at_start"));

  const std::set<std::string> setup = {"control_window_placed", "tray_unavailable", "control_window_ready",
                                       "chat_demo_at_start",    "beta_core_port",   "logo_pack",
                                       "spawn",                 "panel_at_start"};
  EXPECT_EQ(shell.sequence(setup),
            (std::vector<std::string>{"control_window_placed", "tray_unavailable", "control_window_ready",
                                      "chat_demo_at_start", "beta_core_port", "logo_pack", "spawn:core",
                                      "spawn:test", "panel_at_start"}));
  EXPECT_EQ(testutil::log_fields(shell.events("beta_core_port").at(0)), json({{"port", 8775}, {"ok", true}}));
  EXPECT_EQ(testutil::log_fields(shell.events("panel_at_start").at(0)), json({{"open", false}, {"why", "test run"}}));
  const json doc = json::parse(testutil::read_file(settings_file()));
  EXPECT_EQ(doc["schema_version"], 1);
  EXPECT_EQ(doc["core"]["port"], 8775);
  EXPECT_EQ(testutil::read_file(running_flag_path(app())), std::to_string(shell.events("start").at(0)["pid"].get<uint32_t>()));

  // The Home page asks the shell through its bridge and shows what it hears.
  auto page = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
  ASSERT_TRUE(page);
  json state;
  ASSERT_TRUE(e2e::wait_for(
      [&] {
        auto v = page->eval("window.OmbrikBridge.invoke('get_state', {})");
        if (!v || !v->is_string()) return false;
        state = json::parse(v->get<std::string>(), nullptr, false);
        if (!state.is_object()) return false;
        int running = 0;
        for (const json& row : state["overlays"]) {
          if ((row["name"] == "core" || row["name"] == "test") && row["state"] == "running") ++running;
        }
        return running == 2;
      }))
      << state.dump();
  EXPECT_EQ(state["version"], build_info::version);
  EXPECT_EQ(state["settings"]["test_overlay_enabled"], true);
  EXPECT_EQ(state["log_file"], (app() / "logs/shell.log").string());
  EXPECT_TRUE(page->wait_eval("document.querySelector('#overlay-rows #state-core').textContent", "running"));
  EXPECT_TRUE(page->wait_eval("document.getElementById('quit-all').textContent", "Stop everything and quit"));

  // Home moved the Flag's own colours into the shared theme at launch, and said so.
  EXPECT_TRUE(page->wait_eval("document.getElementById('message').textContent",
                              "Old color settings were moved into a shared theme (the look is unchanged)."));
  const json migrated = json::parse(testutil::read_file(settings_file()));
  EXPECT_EQ(migrated["flag"], json({{"size", 2}})) << migrated.dump();
  ASSERT_TRUE(migrated["theme"]["themes"].is_array()) << migrated.dump();
  EXPECT_EQ(migrated["theme"]["themes"].at(0)["overrides"], json({{"accent", "#FF0000"}}));
  EXPECT_EQ(migrated["theme"]["active"], migrated["theme"]["themes"].at(0)["id"]);
  auto unknown = page->eval("window.OmbrikBridge.invoke('Get_State', {}).then(() => 'answered', e => String(e))");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(*unknown, "Command Get_State not found");

  std::vector<uint32_t> child_pids;
  for (const json& row : state["overlays"]) {
    if (row["pid"].is_number()) child_pids.push_back(row["pid"].get<uint32_t>());
  }
  ASSERT_EQ(child_pids.size(), 2u);
  ASSERT_TRUE(page->eval("window.OmbrikBridge.invoke('quit_all', {}), true"));
  page.reset();

  const auto code = shell.exit_code_within(e2e::kWait);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0u);
  const auto end = shell.events("shutdown_end");
  ASSERT_EQ(end.size(), 1u) << testutil::read_file(app() / "logs/shell.log");
  EXPECT_EQ(end[0]["why"], "button");
  EXPECT_EQ(end[0]["overlays_alive"], 0);
  for (uint32_t pid : child_pids) {
    EXPECT_TRUE(e2e::wait_for([&] { return !platform::process_alive(pid).has_value(); })) << pid;
  }
  EXPECT_FALSE(fs::exists(owned_json_path(app())));
  EXPECT_FALSE(fs::exists(running_flag_path(app())));
}

TEST_F(ShellE2E, ControlWindowPlaceIsRememberedAndClosingEndsTheShell) {
  testutil::write_file(settings_file(), demo_settings(true, e2e::free_tcp_port()).dump());
  json stored;
  {
    ShellRun shell(*x_, app(), {"--no-core"});
    ASSERT_TRUE(shell.started());
    const auto win = wait_window(kControlTitle);
    ASSERT_TRUE(win);
    const auto first = shell.wait_event("control_window_placed");
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["saved"], false);

    // The user drags the window somewhere else, then closes it on Home.
    probe_->move(*win, 60, 70);
    ASSERT_TRUE(e2e::wait_for([&] {
      const auto r = probe_->rect(*win);
      return r && r->x < 200 && r->y < 200;
    })) << "the window manager moved the window";
    probe_->request_close(*win);
    const auto code = shell.exit_code_within(e2e::kWait);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0u);
    const auto begin = shell.events("shutdown_begin");
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_EQ(begin[0]["why"], "close");
    const auto places = shell.events("control_window_place");
    ASSERT_FALSE(places.empty());
    stored = testutil::log_fields(places.back());
    EXPECT_LT(stored["x"].get<int>(), 200);
    EXPECT_LT(stored["y"].get<int>(), 200);
    const json shell_section = json::parse(testutil::read_file(settings_file()))["shell"];
    EXPECT_EQ(shell_section["control_saved"], true);
    EXPECT_EQ(shell_section["control_x"], stored["x"]);
    EXPECT_EQ(shell_section["control_y"], stored["y"]);
  }
  {
    const size_t ended_before = testutil::log_events(app(), "shutdown_end").size();
    ShellRun shell(*x_, app(), {"--no-core", "--auto", "1"});
    ASSERT_TRUE(shell.started());
    const auto placed = shell.wait_event("control_window_placed", 1);
    ASSERT_TRUE(placed);
    EXPECT_EQ(testutil::log_fields(*placed),
              json({{"x", stored["x"]}, {"y", stored["y"]}, {"w", stored["w"]}, {"h", stored["h"]},
                    {"saved", true}, {"maximized", false}}));
    // The test run's timer ends it, in order.
    const auto code = shell.exit_code_within(e2e::kWait);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0u);
    const auto end = shell.events("shutdown_end");
    ASSERT_EQ(end.size(), ended_before + 1) << testutil::read_file(app() / "logs/shell.log");
    EXPECT_EQ(end.back()["why"], "auto");
  }
}

// The sim runs here through a Windows compatibility layer: its process shows the
// Windows program at the start of its command line (its executable is the layer's
// loader), and its window carries its process id. Minimising the control window hands
// the keyboard to that window.
TEST_F(ShellE2E, MinimisingTheControlWindowHandsTheKeyboardToTheSimsWindow) {
  testutil::write_file(settings_file(), quiet_settings().dump());
  platform::SpawnSpec spec;
  spec.program = "bash";
  spec.args = {"-c", R"(exec -a 'C:\Program Files\Sim\iRacingSim64DX11.exe' sleep 120)"};
  auto sim = platform::spawn_process(spec);
  ASSERT_TRUE(sim);
  const uint64_t sim_window = probe_->make_click_target("Sim", {100, 100, 300, 200});
  probe_->set_pid(sim_window, sim->pid());

  ShellRun shell(*x_, app(), {"--no-core"});
  ASSERT_TRUE(shell.started());
  uint64_t win = 0;
  auto page = home_page(shell, win);
  ASSERT_TRUE(page);
  probe_->activate(win);
  ASSERT_TRUE(e2e::wait_for([&] { return probe_->focus() != sim_window; }));

  probe_->iconify(win);
  const auto minimized = shell.wait_event("control_window_minimized");
  ASSERT_TRUE(minimized);
  EXPECT_EQ((*minimized)["focus_to_sim"], true);
  EXPECT_TRUE(e2e::wait_for([&] { return probe_->focus() == sim_window; })) << "focus " << probe_->focus();
  sim->terminate();
  (void)sim->wait_for(std::chrono::seconds(10));
}

TEST_F(ShellE2E, AMissingSettingsPageAnswersFalseAndLeavesTheWindowAsItWas) {
  std::optional<ShellRun> shell;
  uint64_t win = 0;
  auto page = quiet_home(shell, win);
  ASSERT_TRUE(page);
  ASSERT_TRUE(e2e::wait_for([&] { return !shell->events("control_window_ready").empty(); }));
  const auto before = probe_->rect(win);
  ASSERT_TRUE(before);

  // A well-formed name with no settings page of its own.
  EXPECT_EQ(page->eval(invoke("open_settings_page", {{"name", "no_such_overlay"}})), json(false));
  EXPECT_EQ(page->eval(invoke("open_current_settings", {{"name", "no_such_overlay"}})), json(false));
  EXPECT_EQ(page->eval(invoke("open_settings_page", {{"name", "Stream_overlays"}})), json(false));
  EXPECT_EQ(page->eval(invoke("newview_goto_take", json::object())), json(""));

  EXPECT_EQ(page->eval("location.href"), json(kHomeUrl));
  const auto after = probe_->rect(win);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->x, before->x);
  EXPECT_EQ(after->y, before->y);
  EXPECT_EQ(after->w, before->w);
  EXPECT_EQ(after->h, before->h);
  EXPECT_TRUE(shell->events("app_page").empty());
  EXPECT_FALSE(fs::exists(app() / "run/settings-window-sizes.json"));

  // (A block's page opens the Data Blocks page on that block: datablocks_e2e_test.cpp.)

  // Home on Home switches nothing and answers true, in front.
  EXPECT_EQ(page->eval(invoke("open_settings_page", {{"name", "home"}})), json(true));
  const auto to_front = shell->wait_event("settings_to_front");
  ASSERT_TRUE(to_front);
  // Whether a sim runs is the machine's: another test's stand-in sim may be running now.
  const json fields = testutil::log_fields(*to_front);
  EXPECT_EQ(fields["page"], "home");
  EXPECT_TRUE(fields["sim"].is_boolean()) << fields.dump();
  EXPECT_EQ(page->eval("location.href"), json(kHomeUrl));

  // Still on Home: closing the window ends the shell instead of going back to Home.
  close_on_home(*shell, win);
}

TEST_F(ShellE2E, PageStorageOfTheControlWindowSurvivesARestart) {
  testutil::write_file(settings_file(), quiet_settings().dump());
  const std::string key = "localStorage.getItem('ombrik.settings.tab')";
  {
    ShellRun shell(*x_, app(), {"--no-core"});
    ASSERT_TRUE(shell.started());
    uint64_t win = 0;
    auto page = home_page(shell, win);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->eval("localStorage.setItem('ombrik.settings.tab', 'fuel'); " + key), json("fuel"));
    close_on_home(shell, win);
  }
  {
    ShellRun shell(*x_, app(), {"--no-core"});
    ASSERT_TRUE(shell.started());
    uint64_t win = 0;
    auto page = home_page(shell, win);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->eval(key), json("fuel"));
    // The program's pages are served on the control window's own storage too.
    EXPECT_EQ(page->eval("typeof window.OmbrikHome"), json("object"));
    close_on_home(shell, win);
  }
}

// Every overlay's settings page in the control window: each of its scripts loads and runs
// without an error, the settings engine's scripts once each, and the overlay's settings
// mount on the shared settings page.
TEST_F(ShellE2E, EveryOverlaySettingsPageLoadsItsScriptsOnceAndMounts) {
  std::vector<std::string> pages;
  for (const auto& e : fs::directory_iterator(e2e::source_dir() / "ui")) {
    const std::string n = e.path().filename().string();
    // The Streaming tab is no overlay's: it edits no settings.
    if (n.ends_with("_settings.html") && n != "streaming_settings.html") pages.push_back(n);
  }
  std::sort(pages.begin(), pages.end());
  ASSERT_GE(pages.size(), 20u);
  std::optional<ShellRun> shell;
  uint64_t win = 0;
  auto page = quiet_home(shell, win);
  ASSERT_TRUE(page);
  // On every page from here on: a script that fails to load, or throws, is written down.
  ASSERT_TRUE(page->call("Page.enable", json::object()));
  ASSERT_TRUE(page->call("Page.addScriptToEvaluateOnNewDocument",
                         {{"source",
                           "window.pageFaults = []; window.addEventListener('error', function (e) {"
                           "  var t = e.target; pageFaults.push(t && t.src ? 'not loaded: ' + t.src : String(e.message));"
                           "}, true);"}}));
  const std::string engine_once =
      "OmbrikSettingsEngine.SCRIPTS.filter(function (s) {"
      "  return document.querySelectorAll('script[src=\"' + s + '\"]').length !== 1; })";
  for (const auto& name : pages) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(page->call("Page.navigate", {{"url", "ombrik://localhost/" + name}}));
    const std::string mounted = "location.pathname === '/" + name +
                                "' && document.readyState === 'complete' && !!window.SettingsUI && "
                                "document.getElementById('rel-settings').childElementCount > 0";
    EXPECT_TRUE(page->wait_eval(mounted, true));
    EXPECT_EQ(page->eval("window.pageFaults"), json::array());
    EXPECT_EQ(page->eval(engine_once), json::array());
  }
}

TEST_F(ShellE2E, TableSettingsPagesOpenFromTheirTabsAtTheMonitorsSizeAndCloseGoesBackToHome) {
  testutil::write_file(settings_file(), quiet_settings().dump());
  // The stand-in core plays a race for the live preview (the shell starts none of its own).
  e2e::CoreRun core(app(), 0, e2e::source_dir() / "tests/e2e/scenarios/race60.jsonl");
  ASSERT_TRUE(core.wait_listening());
  // A settings page last had 900 x 640 on this monitor (the display's whole screen).
  const std::string monitor = "0,0,1280x800";
  testutil::write_file(app() / "run/settings-window-sizes.json", json({{monitor, {900, 640}}}).dump());
  ShellRun shell(*x_, app(), {"--no-core"});
  ASSERT_TRUE(shell.started());
  uint64_t win = 0;
  auto home = home_page(shell, win);
  ASSERT_TRUE(home);
  ASSERT_TRUE(e2e::wait_for([&] { return !shell.events("control_window_ready").empty(); }));
  ASSERT_TRUE(home->wait_eval("!!document.getElementById('ovtab-relative')", true));
  const auto home_rect = probe_->rect(win);
  ASSERT_TRUE(home_rect);
  ASSERT_NE(home_rect->w, 900);

  ASSERT_TRUE(home->eval("(document.getElementById('ovtab-relative').click(), true)"));
  const auto sized = shell.wait_event("settings_window_sized");
  ASSERT_TRUE(sized);
  EXPECT_EQ(testutil::log_fields(*sized), json({{"monitor", monitor}, {"w", 900}, {"h", 640}, {"remembered", true}}));
  EXPECT_TRUE(e2e::wait_for([&] {
    const auto r = probe_->rect(win);
    return r && r->w == 900 && r->h == 640;
  })) << "the window at the remembered size";
  home.reset();

  // The page itself: the shared settings page with the Relative's sample in its preview.
  auto page = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/relative_settings.html");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->wait_eval("document.querySelectorAll('#rs-preview .rv-row:not(.rv-sizer) .rv-k-name').length", 8));
  EXPECT_EQ(page->eval("document.querySelector('#ovtab-relative').getAttribute('aria-selected')"), json("true"));
  EXPECT_EQ(page->eval("localStorage.getItem('ombrik.settings.tab')"), json("relative"));
  // Live session: the preview draws the core's race round its driver.
  ASSERT_TRUE(page->eval("(document.getElementById('rs-mode-live').click(), true)"));
  const std::string me_row =
      "(function () { var n = document.querySelector('#rs-preview .rv-row.rv-me .rv-name'); return n ? n.textContent : ''; })()";
  EXPECT_TRUE(page->wait_eval(me_row, "Bruno Fink"));

  // Its neighbour tab: from one settings page to another, the window keeps its size.
  ASSERT_TRUE(page->eval("(document.getElementById('ovtab-standings').click(), true)"));
  page.reset();
  page = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/standings_settings.html");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->wait_eval("document.querySelectorAll('#rs-preview .rv-row:not(.rv-sizer)').length > 0", true));
  EXPECT_TRUE(page->wait_eval("/^Showing \\d+ of \\d+ cars$/.test(document.querySelector('.rs-showing').textContent)", true));
  ASSERT_TRUE(page->eval("(document.getElementById('rs-mode-live').click(), true)"));
  EXPECT_TRUE(page->wait_eval(me_row, "Bruno Fink"));
  EXPECT_EQ(shell.events("settings_window_sized").size(), 1u);
  const auto kept = probe_->rect(win);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->w, 900);
  EXPECT_EQ(kept->h, 640);
  page.reset();

  // Closing the window on a settings page goes back to Home, at Home's size.
  probe_->request_close(win);
  ASSERT_TRUE(shell.wait_event("settings_closed_to_home"));
  home = e2e::CdpPage::connect(shell.devtools_port(), kHomeUrl);
  ASSERT_TRUE(home);
  EXPECT_TRUE(home->wait_eval("!!document.getElementById('quit-all')", true));
  EXPECT_TRUE(e2e::wait_for([&] {
    const auto r = probe_->rect(win);
    return r && r->w == home_rect->w && r->h == home_rect->h;
  })) << "Home's size again";
  const auto pages = shell.events("app_page");
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0]["page"], "relative");
  EXPECT_EQ(pages[1]["page"], "standings");
  EXPECT_EQ(pages[2]["page"], "home");
  EXPECT_EQ(json::parse(testutil::read_file(app() / "run/settings-window-sizes.json")), json({{monitor, {900, 640}}}));
  home.reset();
  // On Home, closing ends the shell.
  probe_->request_close(win);
  const auto code = shell.exit_code_within(e2e::kWait);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0u);
  EXPECT_EQ(shell.events("settings_closed_to_home").size(), 1u);
  ASSERT_EQ(shell.events("shutdown_begin").size(), 1u);
}

// The control window's pages speak and sound without a click: the engine has the system's
// voices, a page's sound plays at once and is heard on the default output, and
// `play_beep` is taken by the same output.
TEST_F(ShellE2E, TheControlWindowSpeaksAndSoundsWithoutAClick) {
  e2e::PulseNullSink sink;
  ASSERT_TRUE(sink.ready());
  std::optional<ShellRun> shell;
  uint64_t win = 0;
  auto page = quiet_home(shell, win);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->wait_eval("speechSynthesis.getVoices().length > 0", true))
      << page->eval("speechSynthesis.getVoices().length").value_or(json());
  EXPECT_EQ(page->eval("new Audio('sounds/coin.wav').play().then(() => 'playing', e => e.name)"), json("playing"));
  EXPECT_TRUE(e2e::wait_for([&] { return sink.peak() > 10000; })) << sink.peak();
  EXPECT_EQ(page->eval(invoke("play_beep", {{"kind", "gift"}, {"volume", 57.9}})), json(true));
  close_on_home(*shell, win);
}

// The shell's end after an orderly shutdown skips the libraries' own teardown: a sound
// still playing and a sentence still being read when the shutdown runs neither abort the
// end (the audio library's thread still runs its server connection) nor hold it (the
// speech client's reader thread keeps its stream locked in a read). The shell ends with 0.
TEST_F(ShellE2E, AnOrderlyShutdownEndsWithZeroWhileASoundPlaysAndASentenceIsRead) {
  e2e::PulseNullSink sink;
  ASSERT_TRUE(sink.ready());
  std::optional<ShellRun> shell;
  uint64_t win = 0;
  auto page = quiet_home(shell, win);
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->wait_eval("speechSynthesis.getVoices().length > 0", true));
  ASSERT_EQ(page->eval("window.looped = new Audio('sounds/fanfare.wav'); window.looped.loop = true; "
                       "window.looped.play().then(() => 'playing', e => e.name)"),
            json("playing"));
  ASSERT_TRUE(page->eval("speechSynthesis.speak(new SpeechSynthesisUtterance("
                         "'One long sentence that is still being read out loud when the shell is asked to quit, "
                         "and goes on for a while after that.')), true"));
  ASSERT_TRUE(e2e::wait_for([&] { return sink.peak() > 1000; })) << sink.peak();
  EXPECT_EQ(page->eval(invoke("play_beep", {{"kind", "gift_big"}, {"volume", 100}})), json(true));
  ASSERT_TRUE(page->eval("window.OmbrikBridge.invoke('quit_all', {}).catch(function () {}), true"));
  const auto code = shell->exit_code_within(e2e::kWait);
  ASSERT_TRUE(code) << "the shell did not end";
  EXPECT_EQ(*code, 0u);
  ASSERT_EQ(shell->events("shutdown_end").size(), 1u);
  EXPECT_EQ(shell->events("shutdown_begin").at(0)["why"], "button");
}
