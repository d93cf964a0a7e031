// The setup step's settings tidying, the children it starts and the state poll, on a
// temporary application folder.

#include <gtest/gtest.h>

#include "alerts/alerts_mute.h"
#include "shell/shell_commands.h"
#include "shell/shell_setup.h"
#include "shell/tray.h"
#include "supervisor_fixture.h"

using json = nlohmann::json;
using testutil::log_fields;
using testutil::ShellFixture;
namespace fs = std::filesystem;

// Drives the shell's setup, command and tray functions inside the test process and judges them by
// what they leave behind. Most tests build a fresh temporary folder, put settings or children in
// place, call one function, and then read back the settings file, the events in the shell log or
// the returned JSON. Files have to be in place before the call, because the functions read the
// folder when they run. The tables hold one case per row, and a row without an expected value
// means that something must stay untouched or unlogged. The last test works with a second thread
// and passes control through a mutex and a condition variable.
TEST(ShellSetup, CoreSectionIsCompleted) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // none: no settings.json
    bool ok;
    // The port the log line names, which can differ from the file: with "auto" the file keeps its
    // text while 8775 is logged.
    int64_t logged_port;
    std::optional<json> want;  // none: the file is left byte for byte
  };
  // The 9000 row has no schema_version, so its file is still rewritten to gain one although the
  // port stays. The "auto" row already has both keys, so nothing is left to add and its bytes must
  // survive. In the last three rows the file cannot be completed, and the call returns false
  // without changing it.
  const std::vector<Case> cases = {
      {"no file: just the two keys", std::nullopt, true, 8775, json{{"core", {{"port", 8775}}}, {"schema_version", 1}}},
      {"no core section", R"({"shell":{"hotkey":"F1"}})", true, 8775,
       json{{"core", {{"port", 8775}}}, {"schema_version", 1}, {"shell", {{"hotkey", "F1"}}}}},
      {"core that is no object is replaced", R"({"core":[1],"schema_version":1})", true, 8775,
       json{{"core", {{"port", 8775}}}, {"schema_version", 1}}},
      {"a port of 9000 is kept", R"({"core":{"port":9000,"x":1}})", true, 9000,
       json{{"core", {{"port", 9000}, {"x", 1}}}, {"schema_version", 1}}},
      {"a port that is no number is kept", R"({"core":{"port":"auto"},"schema_version":1})", true, 8775,
       std::nullopt},
      {"newer schema is not touched", R"({"schema_version":2})", false, 8775, std::nullopt},
      {"not JSON is not touched", R"({"core":)", false, 8775, std::nullopt},
      {"not an object is not touched", R"([1,2])", false, 8775, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFixture fx;
    if (c.file) testutil::write_file(fx.settings_file(), *c.file);
    EXPECT_EQ(complete_core_port(fx.app(), fx.sh->log), c.ok);
    const auto events = fx.events("beta_core_port");
    // Stops this case unless there is exactly one event, since events[0] is read next.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(log_fields(events[0]), json({{"port", c.logged_port}, {"ok", c.ok}}));
    // Where a change is expected the parsed documents are compared, so key order and spacing don't
    // matter. Where none is expected the raw text is compared, which also catches a rewrite that
    // merely reformats the same content.
    if (c.want) {
      EXPECT_EQ(fx.settings_doc(), *c.want);
    } else if (c.file) {
      EXPECT_EQ(testutil::read_file(fx.settings_file()), *c.file);
    }
  }
}

// The first call may bring the file into its saved form; its text afterwards is the reference. The
// second call then has nothing to add and must not save at all.
TEST(ShellSetup, CompleteFileIsNotRewritten) {
  ShellFixture fx;
  testutil::write_file(fx.settings_file(), R"({"core":{"port":8775},"schema_version":1,"shell":{"a":1}})");
  ASSERT_TRUE(complete_core_port(fx.app(), fx.sh->log));
  const std::string once = testutil::read_file(fx.settings_file());
  // A save also writes the backup, so this marker text would be lost even if the second call wrote
  // back identical bytes and the comparison of the settings file noticed nothing.
  testutil::write_file(fx.settings_dir() / "settings.bak.json", "previous");
  ASSERT_TRUE(complete_core_port(fx.app(), fx.sh->log));
  EXPECT_EQ(testutil::read_file(fx.settings_file()), once);
  EXPECT_EQ(testutil::read_file(fx.settings_dir() / "settings.bak.json"), "previous") << "the backup keeps its version";
}

// Only the JSON boolean true counts as a running demo. The text "true" is left as it stands, and a
// missing section is a success with nothing to switch off.
TEST(ShellSetup, ChatDemoIsSwitchedOff) {
  struct Case {
    const char* name;
    std::optional<json> chat;
    json logged;
    std::optional<json> demo_after;
  };
  const std::vector<Case> cases = {
      {"demo on", json{{"demo", true}, {"handle", "x"}}, json{{"switched_off", true}, {"ok", true}}, json(false)},
      {"demo as text is left", json{{"demo", "true"}}, json{{"switched_off", false}, {"ok", true}}, json("true")},
      {"no chat section", std::nullopt, json{{"switched_off", false}, {"ok", true}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFixture fx;
    // In the row without a chat section no settings file is put down at all, which is why its demo
    // value isn't read back below.
    if (c.chat) fx.put_settings(json{{"chat", *c.chat}, {"schema_version", 1}});
    switch_off_chat_demo(fx.app(), fx.sh->log);
    const auto events = fx.events("chat_demo_at_start");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(log_fields(events[0]), c.logged);
    if (c.demo_after) EXPECT_EQ(fx.settings_doc()["chat"]["demo"], *c.demo_after);
  }
  // A save that fails is reported as such: here the backup copy cannot be written.
  ShellFixture fx;
  fx.put_settings(json{{"chat", {{"demo", true}}}, {"schema_version", 1}});
  // Writing a file beneath this path turns settings.bak.json into a folder, so the backup can't be
  // written as a file there and the save fails.
  testutil::write_file(fx.settings_dir() / "settings.bak.json" / "in_the_way", "x");
  switch_off_chat_demo(fx.app(), fx.sh->log);
  // switched_off tells what reached the file, not what was tried: the demo was on, but the failed
  // save leaves it on, so both fields are false.
  EXPECT_EQ(log_fields(fx.events("chat_demo_at_start").at(0)), json({{"switched_off", false}, {"ok", false}}));
  EXPECT_EQ(fx.settings_doc()["chat"]["demo"], true);
}

// The second argument of add_child decides whether the child is wanted. The children keep the
// order in which they were added, so index 1 is "relative", the one that must stay without a
// process.
TEST(ShellSetup, WantedChildrenStartOthersAreLogged) {
  testutil::SupervisorFixture fx;
  fx.add_child("core", true);
  fx.add_child("relative", false);
  fx.add_child("test", true);
  start_wanted_children(*fx.sh);
  {
    // The child table is shared with the shell's other threads, so it is read under its lock; the
    // block releases the lock before the log is read.
    std::lock_guard lock(fx.sh->children_lock);
    EXPECT_TRUE(fx.sh->children[0].process.has_value());
    EXPECT_FALSE(fx.sh->children[1].process.has_value());
    EXPECT_TRUE(fx.sh->children[2].process.has_value());
  }
  const auto skipped = testutil::log_events(fx.app(), "overlay_not_started");
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(log_fields(skipped[0]), json({{"name", "relative"}, {"why", "switched off in settings"}}));
}

// The switch is looked at before the test run: with the panel off and auto_secs at 30 the logged
// reason is "switched off", not "test run". Only a panel that is on in a run without auto_secs
// gets past both.
TEST(ShellSetup, PanelAtStartDecision) {
  struct Case {
    bool on;
    std::optional<int64_t> auto_secs;
    std::optional<json> logged;
  };
  const std::vector<Case> cases = {
      {false, std::nullopt, json{{"open", false}, {"why", "switched off"}}},
      {false, 30, json{{"open", false}, {"why", "switched off"}}},
      {true, 30, json{{"open", false}, {"why", "test run"}}},
      {true, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Declared before the Shared object so that it is destroyed after it; the log open inside this
    // folder goes away before the folder does.
    testutil::TempDir dir;
    RunOptions options;
    options.auto_secs = c.auto_secs;
    Shared sh(options, std::nullopt, dir.path(), applog::open_shell_log(dir.path()), settings_default(), "");
    panel_at_start(sh, c.on);
    const auto events = testutil::log_events(dir.path(), "panel_at_start");
    if (c.logged) {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(log_fields(events[0]), *c.logged);
    } else {
      EXPECT_TRUE(events.empty());
    }
    // Only a real start opens the panel, from a thread the shutdown stops.
    const auto threads = sh.threads.running();
    // The thread is looked up by its name. A logged refusal must leave none, and a real start
    // exactly one, still listed right after the call returns.
    EXPECT_EQ(std::count(threads.begin(), threads.end(), "panel_at_start"), c.logged ? 0 : 1);
  }
}

// Asks the same shell for its state three times and changes the shell, the mute file or the
// engineer switch in between, so each answer has to reflect the present state and not an earlier
// one.
TEST(ShellCommands, StateReportsTheShell) {
  testutil::SupervisorFixture fx;
  ShellStatusSources sources;
  bool engineer = false;
  // Captures the local flag by reference, so setting it later in the test changes what the next
  // answer sees.
  sources.engineer_on = [&] { return engineer; };
  sources.fresh_install = [] { return true; };
  // Gives two binding ids a state of their own. The checks below then show that id 2 is reported
  // as move_all and id 101 as toggle_standings, while hide_all gets the "off" of the remaining
  // ids.
  sources.binding_state = [](int id) { return std::string(id == 2 ? "on" : id == 101 ? "taken" : "off"); };

  json state = shell_status(*fx.sh, sources);
  EXPECT_EQ(state["overlays"], json::array()) << "an empty table";
  EXPECT_EQ(state["version"], "0.0.167");
  EXPECT_EQ(state["fresh_install"], true);
  EXPECT_EQ(state["settings_status"], "Settings loaded");
  EXPECT_EQ(state["log_file"], (fx.app() / "logs" / "shell.log").string());
  EXPECT_EQ(state["alerts_muted"], false);
  EXPECT_EQ(state["engineer"], json({{"on", false}}));
  EXPECT_EQ(state["settings"], settings_to_json(settings_default()));
  EXPECT_EQ(state["hotkeys"]["move_all"], "on");
  EXPECT_EQ(state["hotkeys"]["hide_all"], "off");
  EXPECT_EQ(state["hotkeys"]["actions"]["toggle_standings"], "taken");
  // ask_engineer is missing from the actions while the engineer switch is off; with it on the
  // count goes from 28 to 29.
  EXPECT_EQ(state["hotkeys"]["actions"].size(), 28u);
  EXPECT_FALSE(state["hotkeys"]["actions"].contains("ask_engineer"));
  EXPECT_TRUE(state["uptime_s"].is_number_integer());

  fx.add_child("core", false);
  fx.add_child("ask_engineer", false);
  // The text starts with a UTF-8 byte order mark, which a strict JSON parser could reject; the
  // file must still count as muted.
  testutil::write_file(fx.app() / "settings" / "alerts-mute.json", "\xEF\xBB\xBF{\"muted\":true}");
  state = shell_status(*fx.sh, sources);
  ASSERT_EQ(state["overlays"].size(), 1u) << "ask_engineer is left out while its switch is off";
  EXPECT_EQ(state["overlays"][0]["name"], "core");
  EXPECT_TRUE(state["overlays"][0]["pid"].is_null());
  EXPECT_EQ(state["alerts_muted"], true);
  EXPECT_EQ(state["hidden_all"], false);

  // One reading of the switch serves the whole answer.
  engineer = true;
  fx.sh->hide_all.store(true);
  state = shell_status(*fx.sh, sources);
  ASSERT_EQ(state["overlays"].size(), 2u);
  EXPECT_EQ(state["overlays"][1]["name"], "ask_engineer");
  EXPECT_EQ(state["hotkeys"]["actions"].size(), 29u);
  EXPECT_EQ(state["engineer"], json({{"on", true}}));
  EXPECT_EQ(state["hidden_all"], true);
}

// Muting needs an object whose muted is the boolean true. Text, numbers, another document type,
// broken JSON and a missing file all give false rather than an error.
TEST(ShellCommands, AlertsMutedOnlyForTrue) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({"muted":true})", true}, {R"({"muted":"true"})", false}, {R"({"muted":1})", false},
      {R"([true])", false},        {"not json", false},
  };
  for (const auto& [text, want] : cases) {
    testutil::TempDir dir;
    testutil::write_file(dir / "settings" / "alerts-mute.json", text);
    EXPECT_EQ(read_alerts_muted(dir.path()), want) << text;
  }
  testutil::TempDir none;
  EXPECT_FALSE(read_alerts_muted(none.path()));
}

TEST(ShellCommands, RouterRefusesBeforeTheHandler) {
  ShellFixture fx;
  const webview::CommandTable table = shell_invoke_router(fx.sh);
  struct Case {
    const char* name;
    const char* args;
    std::string error_starts;
  };
  // Command names are matched with their case, so Get_State is unknown. A missing argument and one
  // of the wrong type give the same start of the message, naming the argument.
  const std::vector<Case> cases = {
      {"Get_State", "{}", "Command Get_State not found"},
      {"set_overlay", R"({"name":"test"})", "invalid args `on`"},
      {"set_overlay", R"({"name":"test","on":"yes"})", "invalid args `on`"},
      {"ui_note", R"({"msg":5})", "invalid args `msg`"},
  };
  for (const auto& c : cases) {
    const auto answer = webview::dispatch_command(table, c.name, c.args);
    ASSERT_FALSE(answer) << c.name;
    // rfind with position 0 tests whether the message starts with the text; what follows it is
    // left open.
    EXPECT_EQ(answer.error().rfind(c.error_starts, 0), 0u) << answer.error();
  }
  const auto state = webview::dispatch_command(table, "get_state", "{}");
  ASSERT_TRUE(state);
  ASSERT_TRUE(state->is_string()) << "the answer is JSON text";
  EXPECT_EQ(json::parse(state->get<std::string>())["settings_status"], "Settings loaded");
  // These commands are looked up but not dispatched, so none of their handlers runs.
  for (const char* name : {"ui_note", "crash_dismiss", "save_settings", "read_section", "save_section",
                           "preset_export", "preset_preview", "preset_import", "set_overlay", "quit_all",
                           "crash_overlay", "perf_usage", "overlay_move", "overlay_edit", "overlay_reset_position",
                           "overlays_move_all", "overlays_hide_all", "move_hint_done", "datablocks_group_move"}) {
    EXPECT_TRUE(table.find(name)) << name;
  }
}

TEST(Tray, MenuLanguage) {
  // Spanish needs exactly "es": other case, a regional form, a missing key and even a null theme
  // fall back to English.
  const std::vector<std::pair<json, bool>> cases = {
      {json{{"language", "es"}}, true},     {json{{"language", "ES"}}, false}, {json{{"language", "es-MX"}}, false},
      {json{{"language", "en"}}, false},    {json::object(), false},           {json(nullptr), false},
  };
  for (const auto& [theme, spanish] : cases) {
    const TrayMenuTexts t = tray_menu_texts(theme);
    EXPECT_EQ(t.show, spanish ? "Mostrar Ombrik" : "Show Ombrik") << theme.dump();
    // The literal is split after \xBA because a hex escape takes in as many hex digits as follow,
    // and the "c" of "cleo" would be read as one.
    EXPECT_EQ(t.quit, spanish ? "Salir de Ombrik (detiene los overlays y el n\xC3\xBA" "cleo)"
                              : "Quit Ombrik (stops the overlays and the core)");
  }
}

TEST(Tray, QuitRunsTheShutdownOnAThreadOfItsOwn) {
  ShellFixture fx;
  struct Probe {
    std::mutex m;
    std::condition_variable cv;
    std::optional<std::thread::id> ran_on;
    bool release = false;
  };
  // Shared with the callback by value, so the probe stays alive for the shutdown thread even after
  // this function has returned.
  auto probe = std::make_shared<Probe>();
  tray_quit(fx.sh, [probe](Shared& sh) {
    std::unique_lock lock(probe->m);
    probe->ran_on = std::this_thread::get_id();
    sh.shutting_down.store(true);
    probe->cv.notify_all();
    // Held until the caller has returned: the caller must not wait for the shutdown.
    probe->cv.wait(lock, [&] { return probe->release; });
  });
  std::unique_lock lock(probe->m);
  // Waiting gives up the mutex so that the callback can run or go on, and the predicate also
  // covers a callback that got there first. Had tray_quit waited for the shutdown, this line would
  // not be reached, because release is still false.
  ASSERT_TRUE(probe->cv.wait_for(lock, std::chrono::seconds(20), [&] { return probe->ran_on.has_value(); }));
  EXPECT_NE(*probe->ran_on, std::this_thread::get_id());
  EXPECT_TRUE(fx.sh->shutting_down.load());
  // Set while the lock is held, so the callback cannot miss the change between testing its
  // predicate and going to sleep.
  probe->release = true;
  probe->cv.notify_all();
}
