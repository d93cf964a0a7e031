// The overlay panel in a whole shell: it opens at start and from Home without taking the
// focus, its eye switches a real overlay off and on, its title bar drags it and the
// place is kept, and a collapse survives a restart.
#include <gtest/gtest.h>

#include <regex>

#include "desktop_test.h"
#include "shell_fixture.h"
#include "shell_run.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPanel = "Ombrik Overlay Panel";
constexpr const char* kWind = "Ombrik Wind";
constexpr const char* kPanelPage = "ombrik://localhost/panel.html";

class PanelE2E : public e2e::DesktopTest {
 protected:
  void SetUp() override {
    e2e::DesktopTest::SetUp();
    if (HasFatalFailure()) return;
    settings(false);
  }

  // Relative and nothing else; the panel opens at start only when asked.
  void settings(bool at_start) { write_settings({{"relative_enabled", true}, {"panel_at_start", at_start}}); }

  std::unique_ptr<e2e::CdpPage> control(e2e::ShellRun& shell) {
    if (!shell.started() || !window(e2e::control_window_title(), true)) return nullptr;
    return e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
  }

  // Opens the panel from Home and connects to its page.
  std::unique_ptr<e2e::CdpPage> open_panel(e2e::ShellRun& shell, e2e::CdpPage& home) {
    if (invoke(home, "panel_open") != json(true)) return nullptr;
    if (!window(kPanel, true)) return nullptr;
    return e2e::CdpPage::connect(shell.devtools_port(), kPanelPage);
  }

  static std::string eye_title(const std::string& name) {
    return "(function(){var e=document.querySelector('.row[data-name=\"" + name +
           "\"] .eye');return e?e.title:null;})()";
  }

  json layout() { return json::parse(testutil::read_file(app() / "run/panel-layout.json"), nullptr, false); }
};

TEST_F(PanelE2E, OpensAtStartAndFromHomeWithoutTakingTheFocus) {
  settings(true);
  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  auto home = control(shell);
  ASSERT_TRUE(home);
  const auto opened = shell.wait_event("panel");
  ASSERT_TRUE(opened);
  EXPECT_EQ(testutil::log_fields(*opened), json({{"open", true}, {"why", "start"}, {"x", (1280 - 260) / 2}, {"y", 40}, {"made", true}}));
  const auto panel = window(kPanel, true);
  ASSERT_TRUE(panel);
  EXPECT_TRUE(probe_->input_hint_false(*panel));
  EXPECT_NE(probe_->focus(), *panel);
  EXPECT_TRUE(std::regex_match(testutil::read_file(app() / "settings/panel-state.json"),
                               std::regex(R"(\{"open":true,"ts":\d{13}\})")));

  // Its own hide button, then Home's button again: shown, still without the focus.
  auto page = e2e::CdpPage::connect(shell.devtools_port(), kPanelPage);
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->eval("document.getElementById('close').click(), true"));
  ASSERT_TRUE(window(kPanel, false));
  // Its page knows it is not seen, so its pollers rest.
  EXPECT_TRUE(page->wait_eval("document.visibilityState", "hidden"));
  // The state file is written in place, after the window is gone: read it once it holds the change.
  EXPECT_TRUE(e2e::wait_for([&] {
    const json state = json::parse(testutil::read_file(app() / "settings/panel-state.json"), nullptr, false);
    return state.is_object() && state.value("open", true) == false;
  }));
  EXPECT_EQ(invoke(*home, "panel_open"), json(true));
  ASSERT_TRUE(window(kPanel, true));
  EXPECT_NE(probe_->focus(), *panel);
  EXPECT_TRUE(page->wait_eval("document.visibilityState", "visible"));
  EXPECT_EQ(testutil::log_fields(shell.events("panel").back()), json({{"open", true}, {"why", "button"}}));
  // The page was woken and draws the rows again: the Relative, without a session, waits.
  EXPECT_TRUE(page->wait_eval(eye_title("relative"), "On, waiting. Click for the choices."));
  EXPECT_TRUE(page->wait_eval("document.querySelector('.row[data-name=\"relative\"] .sub').textContent",
                              "On, waiting · Hidden: no iRacing session yet"));
}

// One web profile for the shell: a value Home stores is the panel's to read, and back,
// so a stamp such as the last update check is one value in every window. (A key of the
// test's own: the pages' update banner writes its stamp when it checks.)
TEST_F(PanelE2E, ThePanelAndHomeShareTheirStoredValues) {
  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  auto home = control(shell);
  ASSERT_TRUE(home);
  ASSERT_TRUE(home->eval("localStorage.setItem('panelTestValue', 'from home'), true"));
  auto page = open_panel(shell, *home);
  ASSERT_TRUE(page);
  const std::string read = "localStorage.getItem('panelTestValue')";
  EXPECT_TRUE(page->wait_eval(read, "from home"));
  ASSERT_TRUE(page->eval("localStorage.setItem('panelTestValue', 'from the panel'), true"));
  EXPECT_TRUE(home->wait_eval(read, "from the panel"));
}

TEST_F(PanelE2E, EyeSwitchesARealOverlayOffAndOn) {
  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  auto home = control(shell);
  ASSERT_TRUE(home);
  auto page = open_panel(shell, *home);
  ASSERT_TRUE(page);
  // Wind has nothing to wait for: switched on, it shows.
  ASSERT_TRUE(page->wait_eval(eye_title("wind"), "Hidden. Click to show."));
  const std::string click = "document.querySelector('.row[data-name=\"wind\"] .eye').click(), true";
  // A click inside the repeat guard asks nothing, so a click is repeated until the row follows.
  const auto click_until = [&](const char* title, const std::function<bool()>& done) {
    return e2e::wait_for([&] {
      if (page->eval(eye_title("wind")) == json(title)) page->eval(click);
      return done();
    });
  };
  EXPECT_TRUE(click_until("Hidden. Click to show.", [&] {
    const auto w = probe_->find_window(kWind);
    return w && probe_->viewable(*w);
  }));
  EXPECT_TRUE(page->wait_eval(eye_title("wind"), "Shown. Click to hide."));
  EXPECT_EQ(json::parse(testutil::read_file(app() / "settings/settings.json"))["shell"]["wind_enabled"], true);
  const auto eye = shell.wait_event("panel_eye");
  ASSERT_TRUE(eye);
  EXPECT_EQ((*eye)["source"], "panel");
  EXPECT_EQ((*eye)["want"], true);

  EXPECT_TRUE(click_until("Shown. Click to hide.", [&] {
    const auto w = probe_->find_window(kWind);
    return !w || !probe_->viewable(*w);
  }));
  EXPECT_TRUE(page->wait_eval(eye_title("wind"), "Hidden. Click to show."));
  EXPECT_EQ(json::parse(testutil::read_file(app() / "settings/settings.json"))["shell"]["wind_enabled"], false);
}

TEST_F(PanelE2E, TitleBarDragMovesThePanelAndTheLayoutKeepsThePlace) {
  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  auto home = control(shell);
  ASSERT_TRUE(home);
  auto page = open_panel(shell, *home);
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->wait_eval("document.querySelectorAll('.row').length > 0", true));
  const auto panel = window(kPanel, true);
  ASSERT_TRUE(panel);
  // Collapsed to its title bar, it fits anywhere on the screen.
  ASSERT_TRUE(page->eval("document.getElementById('collapse').click(), true"));
  ASSERT_TRUE(e2e::wait_for([&] {
    const auto r = probe_->rect(*panel);
    return r && r->h < 100;
  })) << "the panel fits its title bar";
  const auto start = probe_->rect(*panel);
  ASSERT_TRUE(start);

  // Pressed on the title's name, dragged 200 px right and 150 px down.
  const int gx = start->x + 30, gy = start->y + 24;
  probe_->pointer_to(gx, gy);
  probe_->left_button(true);
  // The press reached the page; a call of the same page after it answers once the
  // page's drag call has run, so the drag took the pointer where it was pressed.
  ASSERT_TRUE(page->wait_eval("document.getElementById('title').matches(':active')", true));
  ASSERT_TRUE(invoke(*page, "panel_state"));
  bool moved = e2e::wait_for([&] {
    probe_->pointer_to(gx + 200, gy + 150);
    const auto r = probe_->rect(*panel);
    return r && r->x == start->x + 200 && r->y == start->y + 150;
  });
  probe_->left_button(false);
  ASSERT_TRUE(moved) << "the panel follows the pointer";
  const auto dropped = shell.wait_event("panel_dropped");
  ASSERT_TRUE(dropped);
  EXPECT_EQ(testutil::log_fields(*dropped), json({{"x", start->x + 200}, {"y", start->y + 150}, {"saved", true}}));
  // The drop kept the collapse saved just before it.
  EXPECT_EQ(layout(), json({{"collapsed", true}, {"x", start->x + 200}, {"y", start->y + 150}}));
}

TEST_F(PanelE2E, ACollapseSurvivesARestart) {
  {
    e2e::ShellRun shell(*x_, app(), {"--no-core"});
    auto home = control(shell);
    ASSERT_TRUE(home);
    auto page = open_panel(shell, *home);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->wait_eval("document.querySelectorAll('.row').length > 0", true));
    ASSERT_TRUE(page->eval("document.getElementById('collapse').click(), true"));
    EXPECT_TRUE(page->wait_eval("document.getElementById('panel').className", "collapsed"));
    EXPECT_TRUE(page->wait_eval("document.querySelectorAll('.row').length", 0));
    EXPECT_EQ(layout()["collapsed"], true);
    invoke(*home, "quit_all");  // the process may end before it answers
    ASSERT_TRUE(shell.exit_code_within(e2e::kWait));
  }
  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  auto home = control(shell);
  ASSERT_TRUE(home);
  auto page = open_panel(shell, *home);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->wait_eval("document.getElementById('panel').className", "collapsed"));
  EXPECT_TRUE(page->wait_eval("document.querySelectorAll('.row').length", 0));
}

}  // namespace

namespace {

// Records the page's asks and marks those it made while the shell's change signal was
// being handed out (they are asked in the same task as the signal, before the page's
// microtasks run), with what each was answered.
constexpr const char* kRecordAsks = R"JS(
  (function () {
    window.__asks = [];
    window.__heard = [];
    var inv = OmbrikBridge.invoke;
    OmbrikBridge.invoke = function (name, args) {
      var ask = { name: name, open: true, bySignal: false, answer: null };
      __asks.push(ask);
      queueMicrotask(function () { ask.open = false; });
      var p = inv.call(OmbrikBridge, name, args);
      p.then(function (a) { ask.answer = typeof a === 'string' ? a : JSON.stringify(a); }, function () {});
      return p;
    };
    OmbrikBridge.onChange(function (topic) {
      __heard.push(topic);
      __asks.forEach(function (a) { if (a.open) a.bySignal = true; });
    });
    return true;
  })()
)JS";

std::string read_by_signal(const std::string& answer_has) {
  return "__asks.some(function (a) { return a.name === 'panel_state' && a.bySignal && a.answer && a.answer.indexOf(" +
         json(answer_has).dump() + ") >= 0; })";
}

}  // namespace

// What Home changes reaches the panel on the shell's signal, read at once, while the
// panel's own reads are only a 5 s safety net.
TEST_F(PanelE2E, ChangesMadeFromHomeReachThePanelOnTheShellsSignal) {
  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  auto home = control(shell);
  ASSERT_TRUE(home);
  auto page = open_panel(shell, *home);
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->wait_eval(eye_title("relative"), "On, waiting. Click for the choices."));
  ASSERT_TRUE(page->wait_eval(eye_title("wind"), "Hidden. Click to show."));
  ASSERT_TRUE(page->eval(kRecordAsks));

  EXPECT_EQ(invoke(*home, "overlays_move_all"), json(true));
  EXPECT_TRUE(page->wait_eval("document.getElementById('move-all').classList.contains('lit')", true));
  EXPECT_TRUE(page->wait_eval(read_by_signal("\"moving\":true"), true));

  EXPECT_EQ(invoke(*home, "set_overlay", {{"name", "wind"}, {"on", true}}), json(true));
  EXPECT_TRUE(page->wait_eval(eye_title("wind"), "Shown. Click to hide."));
  EXPECT_TRUE(page->wait_eval(read_by_signal("\"real\":\"on\",\"settings\":\"wind\""), true));

  EXPECT_EQ(invoke(*home, "overlays_move_all"), json(false));
  EXPECT_TRUE(page->wait_eval("document.getElementById('move-all').classList.contains('lit')", false));
  EXPECT_TRUE(page->wait_eval("__heard.indexOf('shell') >= 0", true));
}

// The panel's layout and the Engineer's switch are files other programs write too: the
// shell watches them and tells its pages, which read at once (the Engineer's folder is
// made only after the shell started); the switch is told on its own topic too.
TEST_F(PanelE2E, FilesOtherProgramsWriteReachThePanelOnTheShellsSignal) {
  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  auto home = control(shell);
  ASSERT_TRUE(home);
  auto page = open_panel(shell, *home);
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->wait_eval(eye_title("wind"), "Hidden. Click to show."));
  ASSERT_FALSE(fs::exists(app() / "engineer"));
  ASSERT_TRUE(page->eval(kRecordAsks));

  json written = layout();
  if (!written.is_object()) written = json::object();
  written["removed"] = json::array({"wind"});
  testutil::write_file(app() / "run/panel-layout.json", written.dump());
  EXPECT_TRUE(page->wait_eval(read_by_signal("\"available\":[{\"name\":\"wind\""), true));

  ASSERT_TRUE(page->eval("__heard = []; true"));
  fs::create_directories(app() / "engineer");
  testutil::write_file(app() / "engineer/flag.json", R"({"on": true})");
  EXPECT_TRUE(page->wait_eval("__heard.indexOf('shell') >= 0 && __heard.indexOf('engineer') >= 0", true));
}
