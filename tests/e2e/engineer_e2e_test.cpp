// Ask the Engineer end to end: Home's card ticked in the real shell goes through the
// stand-in core's engineer tool, the Engineer's window starts with its row and tab, and
// its Ask key reaches the window; unticked, all of it goes away again. Its settings page
// opens from its tab. And a question asked with the Ask key on the stand-in's scripted
// hearing: answered from the live frame, a held key keeping the microphone open, a pit
// command read back and applied only after a spoken yes.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include "overlay_fixture.h"
#include "page_test.h"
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

// The engine ops the core logged, in order (by name only: it never logs the words).
std::vector<std::string> engine_ops(const fs::path& app) {
  std::vector<std::string> out;
  std::istringstream lines(testutil::read_file(app / "logs/core.log"));
  for (std::string line; std::getline(lines, line);) {
    const json l = json::parse(line, nullptr, false);
    if (l.is_object() && l.value("ev", "") == "engineer_op") out.push_back(l.value("op", ""));
  }
  return out;
}

size_t op_count(const fs::path& app, const std::string& op) {
  const auto ops = engine_ops(app);
  return static_cast<size_t>(std::count(ops.begin(), ops.end(), op));
}

// The Engineer's page in the window the shell started. The shell keeps its own DevTools
// port from the overlays it starts; the test gives the Engineer's engine one through
// the engine's own variable, which the overlay inherits.
std::unique_ptr<e2e::CdpPage> engineer_page(const fs::path& app, uint16_t port) {
  if (!e2e::wait_overlay_line(app, "ask_engineer", "overlay_start", json::object())) return nullptr;
  return e2e::CdpPage::connect(port, "ombrik://localhost/ask_engineer.html");
}

// What the bar shows, and the run's state and the live frame's fuel behind it.
constexpr const char* kShown = R"JS((function () {
  var p = window.AskEngineerView && AskEngineerView.page;
  var text = function (sel) { var n = document.querySelector(sel); return n ? n.textContent : ''; };
  var f = p && p.feed.frame();
  return { question: text('.ae-question'), text: text('.ae-text'), phase: p ? p.run.state().phase : '',
    answer: p ? p.run.state().answer : '', fuel: f && f.fuel ? f.fuel.level_l : null };
})())JS";
constexpr const char* kRunOn = "!!(window.AskEngineerView && AskEngineerView.page && AskEngineerView.page.run.isOn())";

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

namespace {

TEST_F(EngineerE2E, TheAskKeyAsksAndAHeldPitCommandIsAppliedAfterAYes) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  const fs::path app = dir_.path();
  const fs::path heard = app / "heard.jsonl";
  testutil::write_file(heard, R"({"text":"How much fuel?","after_ms":300}
{"text":"Fuel 23 litres","after_ms":8000}
{"text":"yes","after_ms":2000}
)");
  testutil::write_file(app / "engineer/flag.json", R"({"on":true})");
  json shell = others_off();
  shell["panel_at_start"] = false;
  shell["action_keys"] = {{"ask_engineer", "Ctrl+Shift+E"}};
  // The feed is a script: the driver alone on track with 15.0 L, so no car close by
  // holds an answer back, and the scripted pit menu takes the command. The stand-in's
  // race behind it has the driver on track from the start.
  shell["core_args"] = {"--script=" + (e2e::source_dir() / "tests/e2e/scenarios/engineer_ask.jsonl").string(),
                        "--session=race", "--engineer-heard=" + heard.string()};
  // Only the answers are spoken: no automatic call says anything in between.
  const uint16_t port = settings_with_core({{"shell", shell},
                                            {"theme", {{"language", "en"}, {"setup_v1_done", true}}},
                                            {"ask_engineer", {{"features", {{"auto_calls", false}}}}}});
  const uint16_t engineer_port = e2e::free_tcp_port();
  e2e::ShellRun run(*x_, app, {}, {{"QTWEBENGINE_REMOTE_DEBUGGING", std::to_string(engineer_port)}});
  ASSERT_TRUE(run.started());
  auto home = e2e::CdpPage::connect(run.devtools_port(), kHomeUrl);
  ASSERT_TRUE(home);
  ASSERT_TRUE(e2e::wait_for([&] { return e2e::shell_hotkeys(*home)["actions"].value("ask_engineer", "") == "on"; }));
  auto page = engineer_page(app, engineer_port);
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->wait_eval(kRunOn, true));
  const std::vector<unsigned long> key = {XK_Control_L, XK_Shift_L, XK_e};

  // A tap: the question heard and its answer from the live frame, shown and said.
  probe_->key_chord(key);
  ASSERT_TRUE(page->wait_eval("(" + std::string(kShown) + ").phase === 'answer'", true));
  const auto shown = page->eval(kShown);
  ASSERT_TRUE(shown);
  EXPECT_EQ((*shown)["question"], "\u00abHow much fuel?\u00bb");
  EXPECT_EQ((*shown)["text"], (*shown)["answer"]);
  std::smatch litres;
  const std::string answer = (*shown)["answer"].get<std::string>();
  ASSERT_TRUE(std::regex_match(answer, litres, std::regex(R"(You have ([0-9.]+) liters, [0-9]+ percent\.)"))) << answer;
  EXPECT_EQ(litres[1], "15.0");
  EXPECT_EQ((*shown)["fuel"], 15.0);
  EXPECT_TRUE(e2e::wait_for([&] { return op_count(app, "say") == 1; }));
  EXPECT_EQ(op_count(app, "listen"), 1u);

  // Held: the microphone stays open while the key is down and closes at its release.
  const size_t holds = op_count(app, "hold"), stops = op_count(app, "stop");
  probe_->keys(key, true);
  const bool held = e2e::wait_for([&] { return op_count(app, "hold") > holds; });
  probe_->keys(key, false);
  ASSERT_TRUE(held);
  ASSERT_TRUE(e2e::wait_for([&] { return op_count(app, "stop") > stops; }));
  // The command heard is read back; the confirm listen hears the yes and the pit menu
  // takes it.
  EXPECT_TRUE(page->wait_eval("AskEngineerView.page.run.state().answer", "Fuel 23 liters, confirm?"));
  EXPECT_TRUE(e2e::wait_for([&] { return op_count(app, "say") >= 2; }));
  EXPECT_TRUE(page->wait_eval("(" + std::string(kShown) + ").text", "Fuel 23 liters: set."));
  const std::string pit_state = "fetch('http://127.0.0.1:" + std::to_string(port) +
                                "/ombrik/pitdash/state').then(function (r) { return r.json(); })"
                                ".then(function (s) { return [s.pit.refuel, s.pit.fuel_l]; })";
  EXPECT_EQ(page->eval(pit_state), json::parse("[true, 23]"));
  const auto ops = engine_ops(app);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "listen"), 3);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "pit"), 1);
}

}  // namespace
