// The shell's keys on a real X display: combinations registered with the server and
// watched through XInput, pressed through XTest by the test's own connection.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "page_test.h"
#include "shell_fixture.h"
#include "shell_run.h"
#include "test_util.h"
#include "x_session.h"

// Last: Xlib's macros (Status, None, ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The test's own keyboard: XTest presses, a passive grab of its own, and a focused
// window that counts the letters it gets.
class TestKeyboard {
 public:
  explicit TestKeyboard(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {}
  ~TestKeyboard() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }

  // Presses the keys in order, then lets them go in reverse order.
  void chord(const std::vector<KeySym>& keys) {
    for (KeySym k : keys) XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, k), True, CurrentTime);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
      XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, *it), False, CurrentTime);
    }
    XSync(dpy_, False);
  }

  // Presses or lets go of one key.
  void hold(KeySym key, bool down) {
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, key), down ? True : False, CurrentTime);
    XSync(dpy_, False);
  }

  // Holds a combination the way another program would, before the shell starts.
  void grab(KeySym key, unsigned mods) {
    const Window root = DefaultRootWindow(dpy_);
    for (unsigned extra : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
      XGrabKey(dpy_, XKeysymToKeycode(dpy_, key), mods | extra, root, True, GrabModeAsync, GrabModeAsync);
    }
    XSync(dpy_, False);
  }

  // A small window with the keyboard focus, counting the key presses it gets.
  bool focus_window() {
    win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 10, 10, 100, 60, 0, 0, 0);
    XSelectInput(dpy_, win_, KeyPressMask | StructureNotifyMask);
    XMapRaised(dpy_, win_);
    XSync(dpy_, False);
    if (!e2e::wait_for([&] { return viewable(); })) return false;
    XSetInputFocus(dpy_, win_, RevertToParent, CurrentTime);
    XSync(dpy_, False);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    return focus == win_;
  }
  // The letters typed into the window so far.
  std::string typed() {
    while (XPending(dpy_)) {
      XEvent e;
      XNextEvent(dpy_, &e);
      if (e.type != KeyPress || e.xkey.window != win_) continue;
      char buf[8] = {};
      KeySym sym = 0;
      if (XLookupString(&e.xkey, buf, sizeof buf - 1, &sym, nullptr) > 0) typed_ += buf;
    }
    return typed_;
  }

 private:
  bool viewable() {
    XWindowAttributes a;
    return XGetWindowAttributes(dpy_, win_, &a) && a.map_state == IsViewable;
  }
  Display* dpy_ = nullptr;
  Window win_ = 0;
  std::string typed_;
};

constexpr const char* kHomeUrl = "ombrik://localhost/index.html";

class HotkeysE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    x_ = e2e::XSession::start({}, error);
    ASSERT_TRUE(x_) << error;
    keyboard_ = std::make_unique<TestKeyboard>(x_->display());
    ASSERT_TRUE(keyboard_->ok());
  }

  // The binding states as get_state reports them.
  // Starts the shell with the keys on Home and answers the binding states once they are
  // applied.
  json start_with_keys(const json& keys) {
    const fs::path app = dir_.path() / "app";
    write_settings(app, keys);
    shell_ = std::make_unique<e2e::ShellRun>(*x_, app, std::vector<std::string>{"--no-core"});
    if (!shell_->started()) return json();
    page_ = e2e::CdpPage::connect(shell_->devtools_port(), kHomeUrl);
    return page_ ? keys_once_applied(*page_) : json();
  }

  // The binding states once the keys are applied: the hide-all key, given in every
  // test that calls this, reads "on".
  static json keys_once_applied(e2e::CdpPage& page) {
    json keys;
    e2e::wait_for([&] {
      keys = e2e::shell_hotkeys(page);
      return keys.is_object() && keys["hide_all"] == "on";
    });
    return keys;
  }

  // No overlay and no panel, the setup done (or not yet), and the given keys.
  static void write_settings(const fs::path& app, const json& keys, bool setup_done = true) {
    json shell = {{"relative_enabled", false}, {"standings_enabled", false}, {"fuel_enabled", false},
                  {"flag_enabled", false},     {"trackmap_enabled", false},  {"panel_at_start", false}};
    shell.update(keys);
    json theme = {{"language", "en"}};
    if (setup_done) theme["setup_v1_done"] = true;
    testutil::write_file(app / "settings/settings.json", json({{"shell", shell}, {"theme", theme}}).dump());
  }

  // Starts the shell with no keys and the first-run setup open on Home at its first step.
  bool start_setup(const fs::path& app) {
    write_settings(app, {{"hotkey_hide_all", ""}, {"hotkey_move_all", ""}}, false);
    shell_ = std::make_unique<e2e::ShellRun>(*x_, app, std::vector<std::string>{"--no-core"});
    if (!shell_->started()) return false;
    page_ = e2e::CdpPage::connect(shell_->devtools_port(), kHomeUrl);
    return page_ && page_->wait_eval("(document.getElementById('setup-step') || {}).textContent", "1 / 5");
  }

  // Clicks the setup's Continue and waits for the step it leads to ("2 / 5").
  static bool setup_continue(e2e::CdpPage& page, const std::string& step) {
    return page.eval("document.getElementById('setup-continue').click(), true") &&
           page.wait_eval("document.getElementById('setup-step').textContent", step);
  }

  // Counts the page's keydowns, clicks the element `id` to start a capture, and once the
  // shell has started the capture (its `skip`+1-th key_capture line), presses `keys`.
  bool press_into_capture(e2e::CdpPage& page, e2e::ShellRun& shell, const std::string& id, size_t skip,
                          const std::vector<KeySym>& keys) {
    if (!page.eval("window.__keydowns = window.__keydowns || 0; if (!window.__counting) { window.__counting = true;"
                   "document.addEventListener('keydown', function () { window.__keydowns++; }, true); }"
                   "var b = document.getElementById('" + id + "'); b.focus(); b.click(); true")) {
      return false;
    }
    if (!shell.wait_event("key_capture", skip)) return false;
    keyboard_->chord(keys);
    return true;
  }

  // How each capture ended, once there are `count` ends; every captured key came from the shell.
  static std::vector<std::string> capture_stops(const e2e::ShellRun& shell, size_t count) {
    std::vector<std::string> stops;
    e2e::wait_for([&] {
      stops.clear();
      for (const json& l : shell.events("key_capture")) {
        if (l.contains("stop")) stops.push_back(l["stop"]);
      }
      return stops.size() >= count;
    });
    for (const json& l : shell.events("key_capture")) {
      if (l.contains("captured")) EXPECT_EQ(l["by"], "shell");
    }
    return stops;
  }

  static std::vector<json> of_action(const std::vector<json>& lines, const std::string& action) {
    std::vector<json> out;
    for (const json& l : lines) {
      if (l.value("action", "") == action) out.push_back(l);
    }
    return out;
  }

  testutil::TempDir dir_;
  std::unique_ptr<e2e::XSession> x_;
  std::unique_ptr<e2e::ShellRun> shell_;
  std::unique_ptr<e2e::CdpPage> page_;
  std::unique_ptr<TestKeyboard> keyboard_;
};

}  // namespace

TEST_F(HotkeysE2E, KeysFireOnceWhateverHoldsThemAndTypingKeysStillType) {
  // Ctrl+Shift+J belongs to another program before the shell starts.
  keyboard_->grab(XK_j, ControlMask | ShiftMask);
  const json keys = start_with_keys({{"hotkey_hide_all", "Ctrl+Shift+H"},
                                     {"hotkey_move_all", "Ctrl+Shift+J"},
                                     {"action_keys", {{"toggle_relative", "Shift+K"}}}});
  ASSERT_EQ(keys["hide_all"], "on") << keys.dump();
  e2e::ShellRun& shell = *shell_;
  EXPECT_EQ(keys["move_all"], "shared");
  EXPECT_EQ(keys["actions"]["toggle_relative"], "on");
  EXPECT_EQ(keys["iracing_ui"], "on");  // a default key
  EXPECT_FALSE(keys["actions"].contains("ask_engineer"));  // the switch is off

  // Registered and watched: both paths see the press, one fires.
  keyboard_->chord({XK_Control_L, XK_Shift_L, XK_h});
  ASSERT_TRUE(e2e::wait_for([&] { return !of_action(shell.events("hotkey_double"), "hide_all").empty(); }));
  EXPECT_EQ(of_action(shell.events("hotkey_fired"), "hide_all").size(), 1u);
  EXPECT_EQ(of_action(shell.events("hotkey_double"), "hide_all").size(), 1u);
  const auto seen = of_action(shell.events("hotkey_seen"), "hide_all");
  ASSERT_EQ(seen.size(), 2u);
  for (const json& s : seen) {
    EXPECT_EQ(s["bind"], "Ctrl+Shift+H");
    if (s["source"] == "hook") EXPECT_EQ(s["injected"], "true");  // XTest is a program's keyboard
  }

  // Held by another program: the watch alone catches it.
  keyboard_->chord({XK_Control_L, XK_Shift_L, XK_j});
  ASSERT_TRUE(e2e::wait_for([&] { return !of_action(shell.events("hotkey_fired"), "move_all").empty(); }));
  EXPECT_EQ(of_action(shell.events("hotkey_fired"), "move_all").at(0)["source"], "hook");

  // A typing key fires and still reaches the window in front.
  ASSERT_TRUE(keyboard_->focus_window());
  keyboard_->chord({XK_Shift_L, XK_k});
  ASSERT_TRUE(e2e::wait_for([&] { return !of_action(shell.events("hotkey_fired"), "toggle_relative").empty(); }));
  EXPECT_TRUE(e2e::wait_for([&] { return keyboard_->typed() == "K"; }))
      << keyboard_->typed();

  // Ctrl+Shift+K is not Shift+K.
  keyboard_->chord({XK_Control_L, XK_Shift_L, XK_k});
  ASSERT_TRUE(e2e::wait_for([&] { return !of_action(shell.events("hotkey_miss"), "toggle_relative").empty(); }));
  const json miss = of_action(shell.events("hotkey_miss"), "toggle_relative").at(0);
  EXPECT_EQ(miss["mods_seen"], "Ctrl+Shift");
  EXPECT_EQ(miss["mods_want"], "Shift");
  EXPECT_EQ(of_action(shell.events("hotkey_fired"), "toggle_relative").size(), 1u);
}

TEST_F(HotkeysE2E, AHomeKeyBoxTakesAKeyThroughTheShellAndThePopupAsksForTheMissingOne) {
  const fs::path app = dir_.path() / "app";
  write_settings(app, {{"hotkey_hide_all", "Ctrl+Shift+H"}, {"hotkey_move_all", ""}});
  e2e::ShellRun shell(*x_, app, {"--no-core"});
  ASSERT_TRUE(shell.started());
  auto page = e2e::CdpPage::connect(shell.devtools_port(), kHomeUrl);
  ASSERT_TRUE(page);

  // The popup is back at start while the move-all key is missing, and asks only for it.
  ASSERT_TRUE(page->wait_eval("!!document.getElementById('bp-host')", true));
  EXPECT_EQ(page->eval("[!!document.getElementById('bp-move'), !!document.getElementById('bp-hide')]"), json({true, false}));
  EXPECT_EQ(page->eval("document.getElementById('bp-done').disabled"), json(true));
  ASSERT_TRUE(page->eval("document.getElementById('bp-later').click(), true"));
  // Other pages of the control window write notes of their own (the chat sound's state).
  EXPECT_TRUE(e2e::wait_for([&] {
    for (const auto& e : shell.events("ui_note"))
      if (e.value("note", "") == "bind popup: later") return true;
    return false;
  }));

  // A Home key box takes Ctrl+Alt+K from the shell; the page never sees the key. (The X
  // server keeps Ctrl+Alt+F1..F12 for itself: they switch its virtual terminals.)
  ASSERT_TRUE(page->wait_eval("document.getElementById('keystate-hotkey_iracing_ui').textContent", "works"));
  ASSERT_TRUE(press_into_capture(*page, shell, "key-hotkey_iracing_ui", 0, {XK_Control_L, XK_Alt_L, XK_k}));
  ASSERT_TRUE(page->wait_eval("document.getElementById('key-hotkey_iracing_ui').value", "Ctrl+Alt+K"))
      << json(shell.events("key_capture")).dump() << json(shell.events("key_input")).dump()
      << page->eval("document.getElementById('key-hotkey_iracing_ui').value + ' | ' + document.getElementById('message').textContent").value_or(json()).dump();
  EXPECT_TRUE(page->wait_eval("document.getElementById('message').textContent", "Saved Ctrl+Alt+K."));
  EXPECT_TRUE(page->wait_eval("document.getElementById('keystate-hotkey_iracing_ui').textContent", "works"));
  EXPECT_EQ(page->eval("window.__keydowns"), json(0));
  const json saved = json::parse(testutil::read_file(app / "settings/settings.json"));
  EXPECT_EQ(saved["shell"]["hotkey_iracing_ui"], "Ctrl+Alt+K");
  EXPECT_EQ(capture_stops(shell, 1), std::vector<std::string>{"captured"});
  // The new key works at once.
  keyboard_->chord({XK_Control_L, XK_Alt_L, XK_k});
  EXPECT_TRUE(e2e::wait_for([&] { return !of_action(shell.events("hotkey_fired"), "iracing_ui").empty(); }));
}

TEST_F(HotkeysE2E, TheSetupsBindsStepRecordsAndTestsAKeyThroughTheShell) {
  const fs::path app = dir_.path() / "app";
  ASSERT_TRUE(start_setup(app));
  e2e::ShellRun& shell = *shell_;
  e2e::CdpPage* page = page_.get();

  // On to the binds step.
  ASSERT_TRUE(setup_continue(*page, "2 / 5"));
  ASSERT_TRUE(setup_continue(*page, "3 / 5"));

  // The move-all bind takes Ctrl+Alt+M from the shell; the page never sees the key.
  ASSERT_TRUE(press_into_capture(*page, shell, "setup-key-move", 0, {XK_Control_L, XK_Alt_L, XK_m}));
  ASSERT_TRUE(page->wait_eval("document.getElementById('setup-key-move').textContent", "Ctrl+Alt+M"))
      << json(shell.events("key_capture")).dump();
  json saved;
  EXPECT_TRUE(e2e::wait_for([&] {
    saved = json::parse(testutil::read_file(app / "settings/settings.json"), nullptr, false);
    return saved.is_object() && saved.contains("shell") && saved["shell"].is_object() &&
           saved["shell"].value("hotkey_move_all", "") == "Ctrl+Alt+M";
  })) << saved.dump();
  EXPECT_EQ(page->eval("window.__keydowns"), json(0));

  // "Test it" hears the same key through the shell, which fires nothing meanwhile.
  json keys;
  ASSERT_TRUE(e2e::wait_for([&] {
    keys = e2e::shell_hotkeys(*page);
    return keys.is_object() && keys["move_all"] == "on";
  })) << keys.dump();
  const size_t lines = shell.events("key_capture").size();
  ASSERT_TRUE(press_into_capture(*page, shell, "setup-test-move", lines, {XK_Control_L, XK_Alt_L, XK_m}));
  EXPECT_TRUE(page->wait_eval("document.getElementById('setup-pill-move').textContent", "works"));
  EXPECT_EQ(page->eval("window.__keydowns"), json(0));
  EXPECT_TRUE(of_action(shell.events("hotkey_fired"), "move_all").empty());

  EXPECT_EQ(capture_stops(shell, 2), (std::vector<std::string>{"captured", "test"}));
}

TEST_F(HotkeysE2E, AskKeyDownFollowsTheKeyHeldAndLetGo) {
  const fs::path app = dir_.path() / "app";
  write_settings(app, {{"hotkey_hide_all", "Ctrl+Shift+H"}, {"action_keys", {{"ask_engineer", "F9"}}}});
  testutil::write_file(app / "engineer/flag.json", R"({"on":true})");
  e2e::ShellRun shell(*x_, app, {"--no-core"});
  ASSERT_TRUE(shell.started());
  auto page = e2e::CdpPage::connect(shell.devtools_port(), kHomeUrl);
  ASSERT_TRUE(page);
  keys_once_applied(*page);
  const std::string ask = "window.OmbrikBridge.invoke('ask_key_down', {})";
  ASSERT_TRUE(page->wait_eval(ask, false));
  keyboard_->hold(XK_F9, true);
  EXPECT_TRUE(page->wait_eval(ask, true));
  keyboard_->hold(XK_F9, false);
  EXPECT_TRUE(page->wait_eval(ask, false));
  // With the switch off there is no Ask key to hold.
  testutil::write_file(app / "engineer/flag.json", R"({"on":false})");
  EXPECT_TRUE(page->wait_eval(ask, nullptr));
}

TEST_F(HotkeysE2E, TheSetupsControlsStepFindsOnlyTheKeyboardHere) {
  ASSERT_TRUE(start_setup(dir_.path() / "app"));
  // This machine has no controller and no Stream Deck app.
  ASSERT_TRUE(shell_->wait_event("input_devices"));
  EXPECT_EQ(shell_->events("input_devices").front()["count"], 0);
  ASSERT_TRUE(setup_continue(*page_, "2 / 5"));
  EXPECT_TRUE(page_->wait_eval("['wheel', 'box', 'deck', 'keys'].map(function (k) {"
                              "  var d = document.getElementById('setup-device-' + k);"
                              "  return d ? d.querySelector('.setup-found').textContent : '-'; }).join(',')",
                              "Not found,Not found,Not found,Detected"));
}

TEST_F(HotkeysE2E, KeysRunTheirActions) {
  const json keys = start_with_keys({{"hotkey_hide_all", "Ctrl+Shift+H"},
                                     {"hotkey_delta_cycle", "Ctrl+Shift+D"},
                                     {"action_keys", {{"toggle_relative", "Ctrl+Shift+R"}}}});
  ASSERT_EQ(keys["hide_all"], "on") << keys.dump();
  const fs::path app = dir_.path() / "app";
  e2e::ShellRun& shell = *shell_;
  e2e::CdpPage& page = *page_;
  ASSERT_EQ(keys["delta_cycle"], "on");
  ASSERT_EQ(keys["actions"]["toggle_relative"], "on");

  // The Delta key saves the next reference, its counter and the key's text.
  keyboard_->chord({XK_Control_L, XK_Shift_L, XK_d});
  ASSERT_TRUE(e2e::wait_for([&] { return !shell.events("delta_reference").empty(); }));
  const json ref = shell.events("delta_reference").at(0);
  EXPECT_EQ(ref["from"], "best");
  EXPECT_EQ(ref["to"], "optimal");
  const json delta = json::parse(testutil::read_file(app / "settings/settings.json"))["delta"];
  EXPECT_EQ(delta["reference"], "optimal");
  EXPECT_EQ(delta["ref_changes"], 1);
  EXPECT_EQ(delta["ref_key"], "Ctrl+Shift+D");

  // The Relative's key starts it, and once it runs stops it.
  auto toggles = [&] {
    std::vector<json> out;
    for (const json& l : shell.events("overlay_toggle")) {
      if (l.value("name", "") == "relative") out.push_back(l);
    }
    return out;
  };
  keyboard_->chord({XK_Control_L, XK_Shift_L, XK_r});
  ASSERT_TRUE(e2e::wait_for([&] { return toggles().size() == 1; }));
  EXPECT_EQ(toggles().at(0)["on"], true);
  EXPECT_EQ(toggles().at(0)["why"], "key");
  auto relative_pid = [&] {
    const auto v = page.eval("window.OmbrikBridge.invoke('get_state', {})");
    if (!v || !v->is_string()) return json();
    const json state = json::parse(v->get<std::string>(), nullptr, false);
    if (!state.is_object()) return json();
    for (const json& row : state["overlays"]) {
      if (row.value("name", "") == "relative") return row["pid"];
    }
    return json();
  };
  ASSERT_TRUE(e2e::wait_for([&] { return relative_pid().is_number(); }));
  keyboard_->chord({XK_Control_L, XK_Shift_L, XK_r});
  ASSERT_TRUE(e2e::wait_for([&] { return toggles().size() == 2; }));
  EXPECT_EQ(toggles().at(1)["on"], false);
  EXPECT_TRUE(e2e::wait_for([&] { return relative_pid().is_null(); }));

  // Hide all, and the state file the Stream Deck reads says so.
  keyboard_->chord({XK_Control_L, XK_Shift_L, XK_h});
  ASSERT_TRUE(e2e::wait_for([&] { return !shell.events("hide_all").empty(); }));
  EXPECT_EQ(shell.events("hide_all").at(0)["on"], true);
  EXPECT_TRUE(e2e::wait_for([&] {
    const json st = json::parse(testutil::read_file(app / "settings/shell-state.json"), nullptr, false);
    return st.is_object() && st.value("hidden_all", false);
  }));
}
