/*
 * Checks how the supervisor decides which child programs should run, builds their command lines,
 * starts them and switches them on and off. The first tests call pure decisions and spec builders:
 * settings, options and small files go in, rows or spawn specs come out. The later ones work on
 * child records held by a fixture and start a real stub process, which records its arguments and
 * the lines it receives. Those records arrive from another process, so a test waits for them
 * before reading. Each test checks the record's fields, and often the event log too.
 */
#include "supervisor/child_table.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/process.h"
#include "settings/section_store.h"
#include "supervisor/overlay_names.h"
#include "supervisor/owned.h"
#include "supervisor_fixture.h"
#include "webview/commands.h"

namespace fs = std::filesystem;
using json = nlohmann::json;
using testutil::SupervisorFixture;

namespace {

// Reduces the table to its names in row order, so one vector comparison catches a missing, extra
// or misplaced row and prints both lists on failure.
std::vector<std::string> names_of(const std::vector<ChildRecord>& table) {
  std::vector<std::string> out;
  for (const auto& r : table) out.push_back(r.name);
  return out;
}

}  // namespace

// Builds the whole table once and checks order, the wanted flag of the data blocks and the
// starting state of every row.
TEST(ChildTable, RowsInTableOrderWithDataBlocksLast) {
  testutil::TempDir dir;
  ShellSettings s = settings_default();
  s.datablocks_enabled = true;
  // The instances are set through a free function, not passed to the builder. Listing b2 before a1
  // shows that the table keeps the given order rather than sorting by name.
  set_datablock_instances({{"datablocks_b2", true}, {"datablocks_a1", false}});
  const std::vector<ChildRecord> table = build_child_table(s, RunOptions{}, dir.path());
  // Emptied straight after the build and before any check, so the two blocks don't leak into later
  // tests in the same process.
  set_datablock_instances({});

  // The 26 fixed names fill indexes 0 to 25, so the two blocks land at 26 and 27, which the checks
  // below use directly. Adding a fixed child shifts both numbers.
  const std::vector<std::string> expected = {
      "core",      "test",      "relative",  "standings",     "fuel",          "flag",
      "tiktok",    "chat",      "stream_overlays", "delta",   "battle",        "wind",
      "telemetry", "pitlimiter", "incidents", "trackmap",     "rejoin",        "blindspot",
      "abs",       "pitdash",   "trackstatus", "radio",       "gforce",        "heartrate",
      "alerts",    "ask_engineer", "datablocks_b2", "datablocks_a1"};
  EXPECT_EQ(names_of(table), expected);
  // A data block runs only while blocks are on and it is shown.
  EXPECT_TRUE(table[26].wanted);
  EXPECT_FALSE(table[27].wanted);
  for (const ChildRecord& r : table) {
    EXPECT_EQ(r.state, ChildState::stopped) << r.name;
    // The setting is in seconds and the record in milliseconds, so a setting of 60 would have to
    // give 60000 here.
    EXPECT_EQ(r.restart_window_ms, s.restart_window_secs * 1000) << r.name;
  }
}

// Asks about one child at a time. Every case starts from default settings, default options and an
// empty folder, so the answer depends only on what that row changes.
TEST(ChildTable, StartRules) {
  // One question and its expected answer. The inputs come from three places: settings and options
  // through `change`, the stored chat section, and the engineer's switch file.
  struct Case {
    std::string what;
    std::string name;
    std::function<void(ShellSettings&, RunOptions&)> change;
    json chat;            // the stored `chat` section; null for none
    std::optional<bool> engineer_flag;  // engineer/flag.json's `on`; none for no file
    bool wanted;
  };
  // Used by rows that test the defaults or only the files, where settings and options stay
  // untouched.
  const auto none = [](ShellSettings&, RunOptions&) {};
  // Has a handle but no `on` key, and the alerts row using it expects true, so a channel without
  // the key counts as switched on. The tiktok row shows that an explicit false turns it off.
  const json twitch = {{"twitch", {{"handle", "driver"}}}};
  // Neighbouring rows differ in one input to show which one decides. `no_core` beats a core that
  // is enabled in settings, while either the setting or the option is enough for the test overlay.
  // The engineer needs both: its switch file on and its setting left enabled.
  const std::vector<Case> cases = {
      {"core by default", "core", none, nullptr, std::nullopt, true},
      {"core switched off", "core", [](ShellSettings& s, RunOptions&) { s.core_enabled = false; }, nullptr,
       std::nullopt, false},
      {"core with --no-core", "core", [](ShellSettings&, RunOptions& o) { o.no_core = true; }, nullptr, std::nullopt,
       false},
      {"test off by default", "test", none, nullptr, std::nullopt, false},
      {"test from settings", "test", [](ShellSettings& s, RunOptions&) { s.test_overlay_enabled = true; }, nullptr,
       std::nullopt, true},
      {"test from --test-overlay", "test", [](ShellSettings&, RunOptions& o) { o.test_overlay = true; }, nullptr,
       std::nullopt, true},
      {"relative on by default", "relative", none, nullptr, std::nullopt, true},
      {"delta off by default", "delta", none, nullptr, std::nullopt, false},
      {"delta switched on", "delta", [](ShellSettings& s, RunOptions&) { s.delta_enabled = true; }, nullptr,
       std::nullopt, true},
      {"heartrate switched on", "heartrate", [](ShellSettings& s, RunOptions&) { s.heartrate_enabled = true; },
       nullptr, std::nullopt, true},
      {"alerts without a chat channel", "alerts", none, nullptr, std::nullopt, false},
      {"alerts with a channel", "alerts", none, twitch, std::nullopt, true},
      {"alerts with a blank handle", "alerts", none, json{{"youtube", {{"handle", "  "}}}}, std::nullopt, false},
      {"alerts with the channel switched off", "alerts", none, json{{"tiktok", {{"handle", "x"}, {"on", false}}}},
       std::nullopt, false},
      {"alerts switched off", "alerts", [](ShellSettings& s, RunOptions&) { s.alerts_enabled = false; }, twitch,
       std::nullopt, false},
      {"engineer without its switch file", "ask_engineer", none, nullptr, std::nullopt, false},
      {"engineer with its switch on", "ask_engineer", none, nullptr, true, true},
      {"engineer with its switch off", "ask_engineer", none, nullptr, false, false},
      {"engineer switched off in settings", "ask_engineer",
       [](ShellSettings& s, RunOptions&) { s.ask_engineer_enabled = false; }, nullptr, true, false},
      {"a name outside the table", "nope", none, nullptr, std::nullopt, false},
  };
  for (const Case& c : cases) {
    testutil::TempDir dir;
    ShellSettings s = settings_default();
    RunOptions o;
    c.change(s, o);
    // Without a chat value no settings file is written at all, so those rows also cover a folder
    // where nothing was ever stored.
    if (!c.chat.is_null()) testutil::write_file(dir / "settings/settings.json", json{{"chat", c.chat}}.dump());
    // The optional gives three situations: no file, a file saying true and a file saying false. No
    // file must give the same answer as false.
    if (c.engineer_flag) testutil::write_file(dir / "engineer/flag.json", json{{"on", *c.engineer_flag}}.dump());
    // The files are written directly, past the settings store. Without dropping the cache, a case
    // could be answered from the settings read for the one before it.
    invalidate_settings_cache();
    EXPECT_EQ(fixed_child_wanted(c.name, s, o, dir.path()), c.wanted) << c.what;
  }
}

// Compares the specs as values and starts nothing, so the paths here need not exist on the machine
// running the test.
TEST(ChildTable, CommandLines) {
  const fs::path app = "/data/Ombrik Beta";
  // The numbers follow the order x, y, width, height, instance, parent pid. The last argument is
  // the optional crash delay, and nullopt must leave its flag out entirely.
  const platform::SpawnSpec overlay =
      overlay_spawn_spec("/opt/ombrik/ombrik", "relative", app, -40, 20, 780, 420, 3, 1234, std::nullopt);
  EXPECT_EQ(overlay.program, "/opt/ombrik/ombrik");
  // The folder name contains a space and still has to be a single argument, with no quotes added.
  // A negative x is passed as plain text after its flag.
  EXPECT_EQ(overlay.args, (std::vector<std::string>{"--overlay", "relative", "--app-dir", "/data/Ombrik Beta", "--x",
                                                    "-40", "--y", "20", "--w", "780", "--h", "420", "--instance", "3",
                                                    "--parent-pid", "1234"}));
  EXPECT_FALSE(overlay.cwd.has_value());
  EXPECT_TRUE(overlay.env.empty());
  // With a delay of 7 the flag and its value come last, after the fixed pairs, so only the final
  // two arguments are compared.
  const platform::SpawnSpec armed = overlay_spawn_spec("/x", "test", app, 0, 0, 1, 1, 1, 1, 7);
  EXPECT_EQ(std::vector<std::string>(armed.args.end() - 2, armed.args.end()),
            (std::vector<std::string>{"--crash-after", "7"}));

  using Env = std::vector<std::pair<std::string, std::string>>;
  // The first four fields after the label are inputs to the core's spec; the remaining four are
  // the program, arguments, folder and environment it must produce.
  struct Case {
    std::string what;
    std::string core_python;
    std::string core_dir;
    std::optional<fs::path> core_exe;
    std::optional<fs::path> shell_exe;
    fs::path program;
    std::vector<std::string> args;
    fs::path cwd;
    Env env;
  };
  const fs::path exe = "/opt/ombrik/core/ombrik-core";
  const fs::path shell = "/opt/ombrik/ombrik";
  // Environments are compared as vectors, so the order of the pairs matters as well as their
  // content. An installed core gets all three; a core run through an interpreter gets only the app
  // folder.
  const Env exe_env = {{"OMBRIK_APP_DIR", app.string()}, {"OMBRIK_SHELL_EXE", shell.string()}, {"OMBRIK_BLE_BUILT", "1"}};
  const Env py_env = {{"OMBRIK_APP_DIR", app.string()}};
  const std::vector<std::string> py_args = {"-m", "ombrik.core", "--live", "--supervised"};
  // The installed core is used when the interpreter setting is blank or just "python"; another
  // interpreter wins even though an installed core exists. The installed core runs in its own
  // folder and ignores `core_dir`. An interpreter runs in `core_dir`, or if that is blank in the
  // shell's folder, or in "." when the shell is unknown too. "python" without an installed core
  // becomes "python3".
  const std::vector<Case> cases = {
      {"installed core", "python", "", exe, shell, exe, {"--live", "--supervised"}, "/opt/ombrik/core", exe_env},
      {"installed core, blank interpreter", " ", "/ignored", exe, shell, exe, {"--live", "--supervised"},
       "/opt/ombrik/core", exe_env},
      {"installed core, shell path unknown", "", "", exe, std::nullopt, exe, {"--live", "--supervised"},
       "/opt/ombrik/core", {{"OMBRIK_APP_DIR", app.string()}, {"OMBRIK_BLE_BUILT", "1"}}},
      {"no core executable", "python", "", std::nullopt, shell, "python3", py_args, "/opt/ombrik", py_env},
      {"interpreter chosen", "/usr/bin/python3.11", "/src/core", exe, shell, "/usr/bin/python3.11", py_args,
       "/src/core", py_env},
      {"interpreter, no folder anywhere", "py", " ", std::nullopt, std::nullopt, "py", py_args, ".", py_env},
  };
  for (const Case& c : cases) {
    ShellSettings s = settings_default();
    s.core_python = c.core_python;
    s.core_dir = c.core_dir;
    const platform::SpawnSpec spec = core_spawn_spec(s, app, c.core_exe, c.shell_exe);
    EXPECT_EQ(spec.program, c.program) << c.what;
    EXPECT_EQ(spec.args, c.args) << c.what;
    // The spec's folder is optional, so the expected path is wrapped to compare both presence and
    // value.
    EXPECT_EQ(spec.cwd, std::optional<fs::path>(c.cwd)) << c.what;
    EXPECT_EQ(spec.env, c.env) << c.what;
  }
}

// Follows one successful start through everything it touches: the port file, the child's own
// report, the record, the owned-process file and the event log.
TEST(ChildTable, SpawnsTheCoreAndMovesItsOldPortFileAside) {
  SupervisorFixture f;
  f.add_child("core", true);
  // Planted before the spawn as if an earlier core had left it. The checks below want the old name
  // gone and the same bytes under the `.last` name, so the file has to be moved, not deleted.
  testutil::write_file(f.app() / "run/core-port.json", R"({"port":8775})");
  f.with("core", [&](ChildRecord& r) { spawn_child(*f.sh, r, settings_default(), f.env); });

  EXPECT_FALSE(fs::exists(f.app() / "run/core-port.json"));
  EXPECT_EQ(testutil::read_file(f.app() / "run/core-port.last.json"), R"({"port":8775})");
  // The child writes this record itself, some time after `spawn_child` has returned, so a single
  // read could come too early. The assert also guards the index on the next line.
  ASSERT_TRUE(testutil::wait_until([&] { return f.starts("core").size() == 1; }));
  const json start = f.starts("core")[0];
  EXPECT_EQ(start["args"], json({"--live", "--supervised"}));
  // The stub serves both as the core program and as the shell, so its folder is the expected
  // working directory and its path is the expected shell path.
  EXPECT_EQ(fs::path(start["cwd"].get<std::string>()), testutil::kChildStub.parent_path());
  EXPECT_EQ(start["env"]["OMBRIK_APP_DIR"], f.app().string());
  EXPECT_EQ(start["env"]["OMBRIK_SHELL_EXE"], testutil::kChildStub.string());
  EXPECT_EQ(start["env"]["OMBRIK_BLE_BUILT"], "1");

  // Hands the pid out of the callback so it can be compared with the owned-process file. The
  // record must be running and hold an identity as soon as the spawn is done.
  const uint32_t pid = f.with("core", [](ChildRecord& r) {
    EXPECT_EQ(r.state, ChildState::running);
    EXPECT_TRUE(r.identity.has_value());
    return r.process->pid();
  });
  // Listed under the interpreter's label, whichever core program runs.
  const json owned = json::parse(testutil::read_file(owned_json_path(f.app())));
  // Asserted rather than expected because the lines below index the entry. A second entry would
  // mean the start was listed twice.
  ASSERT_EQ(owned["owned"].size(), 1u);
  EXPECT_EQ(owned["owned"][0]["role"], "overlay:core");
  EXPECT_EQ(owned["owned"][0]["name"], "python");
  EXPECT_EQ(owned["owned"][0]["pid"], pid);
  const auto spawn = f.events("spawn");
  ASSERT_EQ(spawn.size(), 1u);
  EXPECT_EQ(spawn[0]["name"], "core");
  EXPECT_EQ(spawn[0]["instance"], 1);
  EXPECT_EQ(spawn[0]["test_crash_armed"], false);
}

// Uses two fixtures: the first shows that failed attempts use up instance numbers, the second that
// the crash flag goes to the first two starts and not to the third.
TEST(ChildTable, InstanceCountsEveryAttemptAndTheTestCrashIsArmedForTheFirstStarts) {
  RunOptions options;
  options.test_crash_after = 30;
  options.test_crash_count = 2;
  SupervisorFixture f(settings_default(), options);
  f.add_child("test", true);
  // First kind of failure: the shell path is unknown, so there is nothing to start. Only this copy
  // of the environment is changed; `f.env` stays usable for the good start later.
  ChildEnv missing = f.env;
  missing.shell_exe = [] { return std::optional<fs::path>(); };
  f.with("test", [&](ChildRecord& r) { spawn_child(*f.sh, r, settings_default(), missing); });
  EXPECT_EQ(f.state("test"), ChildState::stopped);
  ASSERT_EQ(f.events("spawn_failed").size(), 1u);
  EXPECT_EQ(f.events("spawn_failed")[0]["name"], "test");

  // Second kind of failure: a path is known but no program exists there, so the attempt fails at
  // the start itself.
  ChildEnv broken = f.env;
  broken.shell_exe = [&] { return std::optional<fs::path>(f.app() / "no-such-program"); };
  f.with("test", [&](ChildRecord& r) { spawn_child(*f.sh, r, settings_default(), broken); });
  // The log keeps the first failure, so two is the total for both attempts.
  EXPECT_EQ(f.events("spawn_failed").size(), 2u);

  f.with("test", [&](ChildRecord& r) { spawn_child(*f.sh, r, settings_default(), f.env); });
  ASSERT_TRUE(testutil::wait_until([&] { return f.starts("test").size() == 1; }));
  const auto args = f.starts("test")[0]["args"].get<std::vector<std::string>>();
  // --instance counts the two failed attempts; spawn 3 is past --test-crash-count 2.
  ASSERT_EQ(args.size(), 16u);
  // Eight flag and value pairs make 16 arguments. `--instance` is the seventh pair, at 12 and 13,
  // and `--parent-pid` the eighth, at 14 and 15. An armed crash would add a ninth pair and give
  // 18.
  EXPECT_EQ(args[12], "--instance");
  EXPECT_EQ(args[13], "3");
  // The test process does the spawning, so the parent pid handed to the child is the test's own.
  EXPECT_EQ(args[15], std::to_string(platform::current_pid()));
  ASSERT_EQ(f.events("spawn").size(), 1u);
  EXPECT_EQ(f.events("spawn")[0]["instance"], 3);
  EXPECT_EQ(f.events("spawn")[0]["test_crash_armed"], false);

  // A new fixture starts counting from zero again, so these three starts are instances 1, 2 and 3
  // with no failures among them.
  SupervisorFixture g(settings_default(), options);
  g.add_child("test", true);
  for (int i = 0; i < 3; ++i) {
    g.with("test", [&](ChildRecord& r) {
      // From the second round on, the previous stub is ended and waited for before its handle is
      // dropped, so the record holds no process when `spawn_child` runs.
      if (r.process) {
        r.process->terminate();
        (void)r.process->wait();
        r.process.reset();
      }
      spawn_child(*g.sh, r, settings_default(), g.env);
    });
    // Waiting in every round keeps the next one from terminating a stub before it has recorded its
    // start, and keeps the records in spawn order.
    ASSERT_TRUE(testutil::wait_until([&] { return g.starts("test").size() == static_cast<size_t>(i + 1); }));
  }
  // The same answer is collected from two sides, the arguments the child received and the spawn
  // events. With a count of 2 both must read true, true, false.
  std::vector<bool> armed;
  for (const json& start : g.starts("test")) {
    const auto args = start["args"].get<std::vector<std::string>>();
    armed.push_back(args.size() == 18 && args[16] == "--crash-after" && args[17] == "30");
  }
  EXPECT_EQ(armed, (std::vector<bool>{true, true, false}));
  std::vector<bool> logged;
  for (const json& e : g.events("spawn")) logged.push_back(e["test_crash_armed"].get<bool>());
  EXPECT_EQ(logged, (std::vector<bool>{true, true, false}));
}

// Takes one record through its states in sequence. Each step begins where the previous one ended,
// so the blocks cannot be reordered or run alone.
TEST(ChildTable, SetOverlayWantedTransitions) {
  SupervisorFixture f;
  f.add_child("relative");
  // Makes the stub stay alive after it is told to quit. Otherwise it could exit before the step
  // that switches it on while stopping, which needs the process still there.
  f.plan("relative", {{"ignore_quit", true}});

  // Off without a process: applied, stays stopped, starts nothing.
  EXPECT_TRUE(set_overlay_wanted(*f.sh, "relative", false, f.env));
  EXPECT_EQ(f.state("relative"), ChildState::stopped);
  EXPECT_EQ(f.with("relative", [](ChildRecord& r) { return r.spawns; }), 0u);

  // On without a process: starts at once, with a fresh restart window.
  f.with("relative", [](ChildRecord& r) {
    r.restart_times = {1, 2};
    r.attempt = 4;
    r.state = ChildState::gave_up;
  });
  EXPECT_TRUE(set_overlay_wanted(*f.sh, "relative", true, f.env));
  f.with("relative", [](ChildRecord& r) {
    EXPECT_EQ(r.state, ChildState::running);
    EXPECT_TRUE(r.wanted);
    EXPECT_TRUE(r.restart_times.empty());
    EXPECT_EQ(r.attempt, 0u);
    EXPECT_EQ(r.spawns, 1u);
  });

  // On while running only shows it.
  EXPECT_TRUE(set_overlay_wanted(*f.sh, "relative", true, f.env));
  EXPECT_EQ(f.with("relative", [](ChildRecord& r) { return r.spawns; }), 1u);

  // Off while running asks it to quit and gives it three seconds.
  EXPECT_TRUE(set_overlay_wanted(*f.sh, "relative", false, f.env));
  // The deadline can be compared exactly because it is counted from the fixture's clock, not from
  // the time the test takes to run.
  f.with("relative", [&](ChildRecord& r) {
    EXPECT_EQ(r.state, ChildState::stopping);
    EXPECT_FALSE(r.wanted);
    EXPECT_EQ(r.stop_deadline, *f.clock + std::chrono::seconds(3));
  });

  // On while stopping: started again once its exit is seen.
  EXPECT_TRUE(set_overlay_wanted(*f.sh, "relative", true, f.env));
  f.with("relative", [](ChildRecord& r) {
    // No second process is started while the first one lives. The record keeps its process and
    // only notes, through `reopen`, that it should come back.
    EXPECT_EQ(r.state, ChildState::restarting);
    EXPECT_TRUE(r.reopen);
    EXPECT_TRUE(r.process.has_value());
  });
  // Of the four calls since the start, only two write to the child: "show" for the repeated on and
  // "quit" for the off. The first on started it and the last on only changed the record.
  ASSERT_TRUE(testutil::wait_until([&] { return f.lines("relative").size() == 2; }));
  EXPECT_EQ(f.lines("relative"), (std::vector<std::string>{"show", "quit"}));

  // Off during a back-off wait drops the restart.
  f.add_child("fuel");
  // The waiting state is set by hand, with no process behind it, so switching off has only the
  // planned restart to cancel.
  f.with("fuel", [&](ChildRecord& r) {
    r.wanted = true;
    r.state = ChildState::restarting;
    r.restart_at = *f.clock + std::chrono::seconds(1);
  });
  EXPECT_TRUE(set_overlay_wanted(*f.sh, "fuel", false, f.env));
  f.with("fuel", [](ChildRecord& r) {
    EXPECT_EQ(r.state, ChildState::stopped);
    EXPECT_FALSE(r.restart_at.has_value());
  });

  // Every accepted request is logged, even one that changes nothing such as the first off. Five
  // come from "relative" and the last false from "fuel".
  std::vector<bool> requested;
  for (const json& e : f.events("overlay_requested")) requested.push_back(e["on"].get<bool>());
  EXPECT_EQ(requested, (std::vector<bool>{false, true, true, false, true, false}));
}

// Covers the requests that are turned down. The record must stay as it was and no request may be
// logged.
TEST(ChildTable, SetOverlayRefusals) {
  SupervisorFixture f;
  f.add_child("ask_engineer");
  // The first refusal goes through the command table, the same way a page would ask; the others
  // call the function directly.
  webview::CommandTable table;
  add_child_table_commands(table, f.sh);

  // No record: false and no log line.
  auto answer = webview::dispatch_command(table, "set_overlay", R"({"name":"nope","on":true})");
  // An unknown name is a successful command whose value is false, not an error, so the two checks
  // are kept apart.
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, json(false));
  EXPECT_TRUE(f.events("overlay_requested").empty());

  // Ask the Engineer cannot be switched on while its switch is off; off is applied.
  EXPECT_FALSE(set_overlay_wanted(*f.sh, "ask_engineer", true, f.env));
  EXPECT_TRUE(f.events("overlay_requested").empty());
  EXPECT_TRUE(set_overlay_wanted(*f.sh, "ask_engineer", false, f.env));
  EXPECT_EQ(f.events("overlay_requested").size(), 1u);

  // During a shutdown nothing changes.
  f.sh->shutting_down = true;
  // Turns the engineer's switch on first, so the shutdown is the only reason left for the refusal
  // that follows.
  testutil::write_file(f.app() / "engineer/flag.json", R"({"on":true})");
  EXPECT_FALSE(set_overlay_wanted(*f.sh, "ask_engineer", true, f.env));
  EXPECT_EQ(f.state("ask_engineer"), ChildState::stopped);
  EXPECT_EQ(f.events("overlay_requested").size(), 1u);
}

// Sets up one child per state: "relative" really runs, "fuel" and "flag" only have their fields
// set, and the others stay stopped.
TEST(ChildTable, LinesActivityAndStatusRows) {
  SupervisorFixture f;
  for (const char* name : {"core", "relative", "fuel", "ask_engineer", "flag"}) f.add_child(name);
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "relative", true, f.env));
  f.with("fuel", [](ChildRecord& r) {
    r.state = ChildState::restarting;
    r.restarts = 2;
    r.spawns = 3;
  });
  f.with("flag", [](ChildRecord& r) { r.state = ChildState::gave_up; });

  EXPECT_TRUE(send_child_line(*f.sh, "relative", "hide on"));
  EXPECT_FALSE(send_child_line(*f.sh, "fuel", "hide on"));  // no process
  EXPECT_FALSE(send_child_line(*f.sh, "nope", "hide on"));
  ASSERT_TRUE(testutil::wait_until([&] { return f.lines("relative").size() == 1; }));
  EXPECT_EQ(f.lines("relative")[0], "hide on");

  // Active means running or waiting to restart. A child that gave up, one that is stopped and a
  // name without a record all count as inactive.
  EXPECT_TRUE(child_is_active(*f.sh, "relative"));
  EXPECT_TRUE(child_is_active(*f.sh, "fuel"));
  EXPECT_FALSE(child_is_active(*f.sh, "flag"));
  EXPECT_FALSE(child_is_active(*f.sh, "core"));
  EXPECT_FALSE(child_is_active(*f.sh, "nope"));

  const uint32_t pid = f.with("relative", [](ChildRecord& r) { return r.process->pid(); });
  json rows;
  {
    // `overlay_status_rows` is handed the list itself, so the caller has to hold the lock while it
    // is read. The inner scope releases it before the comparison.
    std::lock_guard lock(f.sh->children_lock);
    rows = overlay_status_rows(f.sh->children, false);
  }
  // The pid differs on every run, so it is spliced into the text. A child without a process shows
  // null, even "fuel", which has been spawned before. The engineer is missing because the flag
  // passed was false.
  const json expected = json::parse(R"([
    {"edit":false,"name":"core","pid":null,"restarts":0,"spawns":0,"state":"stopped"},
    {"edit":false,"name":"relative","pid":)" + std::to_string(pid) + R"(,"restarts":0,"spawns":1,"state":"running"},
    {"edit":false,"name":"fuel","pid":null,"restarts":2,"spawns":3,"state":"restarting"},
    {"edit":false,"name":"flag","pid":null,"restarts":0,"spawns":0,"state":"gave_up"}])");
  EXPECT_EQ(rows, expected);

  {
    std::lock_guard lock(f.sh->children_lock);
    rows = overlay_status_rows(f.sh->children, true);
  }
  ASSERT_EQ(rows.size(), 5u);
  // With the flag true the engineer's row appears at index 3, where it was added, between "fuel"
  // and "flag", and not at the end.
  EXPECT_EQ(rows[3]["name"], "ask_engineer");
}
