// Ask the Engineer's switch end to end: Home's card ticked in the real shell goes through
// the stand-in core's engineer tool, the Engineer's window starts with its row and tab,
// and its Ask key reaches the window; unticked, all of it goes away again. Its settings
// page opens from its tab.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>

#include "overlay_fixture.h"
#include "shell_run.h"
#include "test_util.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kHomeUrl = "ombrik://localhost/index.html";
constexpr const char* kTitle = "Ombrik Ask the Engineer";

// The engineer's row of `get_state`: its state, or "" while it has none.
constexpr const char* kRow = R"JS(window.OmbrikBridge.invoke('get_state', {}).then(function (raw) {
  var row = JSON.parse(raw).overlays.filter(function (r) { return r.name === 'ask_engineer'; })[0];
  return row ? row.state : '';
}))JS";
constexpr const char* kTab = "!!document.querySelector('#home-tabs [data-tab=ask_engineer]')";
constexpr const char* kAskKeyDown = "window.OmbrikBridge.invoke('ask_key_down', {})";

class EngineerE2E : public e2e::OverlayWindowTest {};

TEST_F(EngineerE2E, TheHomeCardSwitchesTheEngineerOnAndOff) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  const fs::path app = dir_.path() / "app";
  json shell = others_off();
  shell["hotkey_hide_all"] = "Ctrl+Shift+H";
  shell["action_keys"] = {{"ask_engineer", "Ctrl+Shift+E"}};
  settings_with_core({{"shell", shell}, {"theme", {{"setup_v1_done", true}}}}, app);
  e2e::ShellRun run(*x_, app, {});
  ASSERT_TRUE(run.started());
  auto home = e2e::CdpPage::connect(run.devtools_port(), kHomeUrl);
  ASSERT_TRUE(home);
  ASSERT_TRUE(home->wait_eval("document.getElementById('ae-flag') && document.getElementById('ae-flag').checked", false));
  EXPECT_TRUE(home->wait_eval(kRow, ""));

  ASSERT_TRUE(home->eval("document.getElementById('ae-flag').click(), true"));
  EXPECT_TRUE(home->wait_eval(kRow, "running"));
  EXPECT_TRUE(home->wait_eval(kTab, true));
  EXPECT_TRUE(home->wait_eval("document.getElementById('ae-buttons').hidden", false));
  std::optional<uint64_t> win;
  EXPECT_TRUE(e2e::wait_for([&] {
    win = probe_->find_window(kTitle);
    return win && probe_->viewable(*win);
  }));
  EXPECT_TRUE(e2e::wait_for([&] { return e2e::shell_hotkeys(*home)["actions"].value("ask_engineer", "") == "on"; }));
  EXPECT_EQ(json::parse(testutil::read_file(app / "engineer/flag.json"))["on"], true);

  // The Ask key reaches the placeholder page, which shows the reset it was sent.
  probe_->key_chord({XK_Control_L, XK_Shift_L, XK_e});
  EXPECT_TRUE(e2e::wait_overlay_line(app, "ask_engineer", "overlay_scroll", {{"dir", "reset"}}));

  ASSERT_TRUE(home->eval("document.getElementById('ae-flag').click(), true"));
  EXPECT_TRUE(home->wait_eval(kRow, ""));
  EXPECT_TRUE(home->wait_eval(kTab, false));
  EXPECT_TRUE(home->wait_eval("document.getElementById('ae-buttons').hidden", true));
  EXPECT_TRUE(e2e::wait_for([&] { return !probe_->find_window(kTitle); }));
  // The key is off: it is not bound, and there is no Ask key to hold.
  EXPECT_TRUE(home->wait_eval(kAskKeyDown, nullptr));
  EXPECT_TRUE(e2e::wait_for([&] {
    const auto states = e2e::shell_hotkeys(*home);
    return states.is_object() && !states["actions"].contains("ask_engineer");
  }));
  std::vector<json> calls = run.events("engineer_call");
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const json& c) { return c["op"] == "flag-set" && c["ok"] == true; }),
            2);
}

// With the Engineer on, its tab opens its settings page: every set question listed, the
// Ask key row with the key bound, and the microphone saved under the full name the
// stand-in core lists cut to 31 characters picked in its list.
TEST_F(EngineerE2E, ItsSettingsPageOpensFromItsTabWithTheSetQuestionsAndTheAskKey) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  const fs::path app = dir_.path() / "app";
  json shell = others_off();
  shell["ask_engineer_enabled"] = true;
  shell["action_keys"] = {{"ask_engineer", "Ctrl+Shift+E"}};
  settings_with_core({{"shell", shell},
                      {"theme", {{"setup_v1_done", true}}},
                      {"ask_engineer", {{"audio_in", "Microphone Array (Sim Rig USB Interface)"}}}},
                     app);
  testutil::write_file(app / "engineer/flag.json", R"({"on":true})");
  e2e::ShellRun run(*x_, app, {});
  ASSERT_TRUE(run.started());
  auto home = e2e::CdpPage::connect(run.devtools_port(), kHomeUrl);
  ASSERT_TRUE(home);
  ASSERT_TRUE(home->wait_eval("!!document.getElementById('ovtab-ask_engineer')", true));
  ASSERT_TRUE(home->eval("(document.getElementById('ovtab-ask_engineer').click(), true)"));
  home.reset();
  auto page = e2e::CdpPage::connect(run.devtools_port(), "ombrik://localhost/ask_engineer_settings.html");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->wait_eval(
      "document.querySelectorAll('#ae-questions .ae-q-topic').length === AskEngineerGrammar.TOPICS.length", true));
  EXPECT_TRUE(page->wait_eval("document.getElementById('ae-askkey').value", "Ctrl+Shift+E"));
  EXPECT_TRUE(page->wait_eval("document.getElementById('ae-in').value", "Microphone Array (Sim Rig USB I"));
  EXPECT_EQ(page->eval("document.getElementById('ae-off')"), json(nullptr));
}

}  // namespace
