/*
 * Runs the shell's shutdown against running child processes and checks what gets ended, what is
 * logged and in which order. A Recorder supplies hooks that note exits, process ends and updater
 * calls, so the test process itself survives. Tests that need a live overlay start it through the
 * fixture and copy its process identity while it runs, then call shutdown_all and stop the
 * watchdog before they read the log. The watchdog, the crash command and the timed shutdown are
 * also driven directly; watchdog and timer run in a std::jthread, whose destructor requests a stop
 * and joins.
 */
#include "supervisor/shutdown.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/process.h"
#include "shell/crash_records.h"
#include "supervisor/owned.h"
#include "supervisor_fixture.h"
#include "updater/updater_helper.h"
#include "webview/commands.h"

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using testutil::SupervisorFixture;

namespace {

// Exits and the updater recorded instead of acted on.
struct Recorder {
  // Guards the fields below, because hooks can run on another thread: in the timer test a jthread
  // pushes an exit while the test polls for it.
  std::mutex lock;
  std::vector<int> exits;
  // Stays empty when a shutdown completes; the tests use that to tell a normal end from a forced
  // one.
  std::vector<int> process_ends;
  int updater_calls = 0;

  // The lambdas capture `this`, so the Recorder must outlive each thread that still holds the
  // hooks; the tests stop the watchdog while it is in scope. The beta document and the updater's
  // answer are copied in, so temporaries may be passed.
  ShutdownHooks hooks(json beta = json::object(), json updater_answer = {{"ok", true}, {"starting", true}}) {
    ShutdownHooks h;
    h.request_exit = [this](int code) {
      std::lock_guard l(lock);
      exits.push_back(code);
    };
    h.read_beta = [beta] { return beta; };
    h.updater_on_close = [this, updater_answer](const fs::path&, const json&) {
      std::lock_guard l(lock);
      ++updater_calls;
      return updater_answer;
    };
    h.end_process = [this](int code) {
      std::lock_guard l(lock);
      process_ends.push_back(code);
    };
    return h;
  }
};

// Returns the `ev` value of each log line in file order. A line that is not JSON, or has no string
// there, throws and so fails the test.
std::vector<std::string> event_names(const fs::path& app) {
  std::vector<std::string> out;
  std::istringstream lines(testutil::read_file(app / "logs/shell.log"));
  for (std::string line; std::getline(lines, line);) out.push_back(json::parse(line)["ev"]);
  return out;
}

// Compares the creation time as well as the pid, since the system can give a freed pid to another
// process. An ended process yields an empty optional, which never equals a time.
bool alive(const platform::ProcessIdentity& id) { return platform::process_alive(id.pid) == id.created; }

}  // namespace

// Starts two of three overlays, one obedient and one that ignores its quit line, and follows the
// whole shutdown. The third has no process, so it must not show up in the owned list or the kills.
TEST(Shutdown, EndsEveryChildIncludingOneThatIgnoresQuit) {
  SupervisorFixture f;
  for (const char* name : {"relative", "fuel", "flag"}) f.add_child(name);
  f.plan("fuel", {{"ignore_quit", true}});
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "relative", true, f.env));
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "fuel", true, f.env));
  // Copied while the children run: after the shutdown the records hold no process, yet the checks
  // below need the pid and creation time.
  const auto relative = f.with("relative", [](ChildRecord& r) { return *r.identity; });
  const auto fuel = f.with("fuel", [](ChildRecord& r) { return *r.identity; });
  testutil::write_file(running_flag_path(f.app()), "1");
  ASSERT_TRUE(fs::exists(owned_json_path(f.app())));
  int tray_removed = 0;
  // The slot holds a callback that the shutdown has to take out and call once. The count catches a
  // second call, and the later take_tray_icon_slot has to find the slot empty.
  set_tray_icon_slot(f.sh->shutdown, [&] { ++tray_removed; });

  Recorder rec;
  const auto t0 = Clock::now();
  shutdown_all(*f.sh, "button", rec.hooks());
  const auto took = Clock::now() - t0;
  // Stopped before the checks, so that the watchdog cannot fire into `rec` while the results are
  // read.
  stop_shutdown_watchdog(f.sh->shutdown);

  EXPECT_TRUE(f.sh->shutting_down);
  EXPECT_EQ(rec.exits, std::vector<int>{0});
  EXPECT_EQ(tray_removed, 1);
  EXPECT_FALSE(take_tray_icon_slot(f.sh->shutdown));
  EXPECT_FALSE(alive(relative));
  EXPECT_FALSE(alive(fuel));
  EXPECT_GT(took, std::chrono::seconds(3));  // the ignored quit costs the full wait
  EXPECT_FALSE(fs::exists(running_flag_path(f.app())));
  EXPECT_FALSE(fs::exists(owned_json_path(f.app())));
  // Both children got the quit line exactly once; the one that ignored it was not asked again
  // before being ended.
  EXPECT_EQ(f.lines("relative"), std::vector<std::string>{"quit"});
  EXPECT_EQ(f.lines("fuel"), std::vector<std::string>{"quit"});
  f.with("fuel", [](ChildRecord& r) {
    // `wanted` has to be cleared together with the process, because a wanted overlay whose process
    // has ended is brought back by the tick, as CrashOverlayHook shows.
    EXPECT_FALSE(r.wanted);
    EXPECT_FALSE(r.process.has_value());
  });

  std::vector<std::string> names = event_names(f.app());
  // Drops what the start of the overlays logged. If shutdown_begin is missing, find returns the
  // end, the list becomes empty and the comparison fails cleanly.
  names.erase(names.begin(), std::find(names.begin(), names.end(), "shutdown_begin"));
  // The order matters here: the updater is called before the scan and the kill. One shutdown_kill
  // appears, not two, because `relative` quit when asked.
  EXPECT_EQ(names, (std::vector<std::string>{"shutdown_begin", "updater_on_close", "shutdown_scan", "shutdown_kill",
                                             "shutdown_end"}));
  const json begin = f.events("shutdown_begin")[0];
  EXPECT_EQ(begin["why"], "button");
  EXPECT_EQ(begin["pid"], platform::current_pid());
  // `owned` is logged as a string that itself contains JSON, so it is parsed a second time. Two
  // entries: `relative` and `fuel`.
  EXPECT_EQ(json::parse(begin["owned"].get<std::string>()).size(), 2u);
  EXPECT_EQ(f.events("updater_on_close")[0]["starting"], true);
  EXPECT_EQ(f.events("shutdown_scan")[0]["phase"], "after_quit");
  const json kill = f.events("shutdown_kill")[0];
  EXPECT_EQ(kill["role"], "overlay:fuel");
  EXPECT_EQ(kill["name"], "Ombrik.exe");
  EXPECT_EQ(kill["pid"], fuel.pid);
  EXPECT_EQ(kill["created"], fuel.created);
  EXPECT_EQ(kill["terminated"], true);
  const json end = testutil::log_fields(f.events("shutdown_end")[0]);
  EXPECT_EQ(end["why"], "button");
  EXPECT_EQ(end["killed"], 1);
  EXPECT_EQ(end["overlays_alive"], 0);
  EXPECT_EQ(end["overlays_alive_named"], "[]");
  EXPECT_EQ(end["helpers_alive"], 0);
  EXPECT_GE(end["took_ms"].get<int64_t>(), 3000);

  // A second request during or after the shutdown does nothing.
  const size_t lines = event_names(f.app()).size();
  shutdown_all(*f.sh, "close", rec.hooks());
  EXPECT_EQ(event_names(f.app()).size(), lines);
  EXPECT_EQ(rec.exits.size(), 1u);
  EXPECT_TRUE(rec.process_ends.empty());
}

// A child whose main thread has ended while another still runs reads as ended in /proc;
// the shutdown must still end it and reach its end line, not wait on it for good.
TEST(Shutdown, EndsAChildWhoseMainThreadEndedBeforeTheRestOfIt) {
  SupervisorFixture f;
  f.add_child("fuel");
  f.plan("fuel", {{"leader_exits_on_quit", true}});
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "fuel", true, f.env));
  const auto fuel = f.with("fuel", [](ChildRecord& r) { return *r.identity; });

  Recorder rec;
  shutdown_all(*f.sh, "button", rec.hooks());
  stop_shutdown_watchdog(f.sh->shutdown);

  EXPECT_EQ(rec.exits, std::vector<int>{0});
  // Empty means the shutdown reached its own end and was not cut off by the watchdog.
  EXPECT_TRUE(rec.process_ends.empty());
  EXPECT_EQ(f.lines("fuel"), std::vector<std::string>{"quit"});
  const auto kills = f.events("shutdown_kill");
  // One kill is expected although the main thread has already gone. A shutdown that took the child
  // for ended would log none and leave its other thread running.
  ASSERT_EQ(kills.size(), 1u);
  EXPECT_EQ(kills[0]["role"], "overlay:fuel");
  EXPECT_EQ(kills[0]["pid"], fuel.pid);
  EXPECT_EQ(kills[0]["created"], fuel.created);
  EXPECT_EQ(kills[0]["terminated"], true);
  const json end = testutil::log_fields(f.events("shutdown_end")[0]);
  EXPECT_EQ(end["killed"], 1);
  EXPECT_EQ(end["overlays_alive"], 0);
}

// A missing `inapp_updates` counts as on, and a present one must be the boolean true. So "yes", 0,
// null and an empty array all switch the updater call off, without stopping the rest of the
// shutdown.
TEST(Shutdown, UpdaterHookFollowsTheInstallConfiguration) {
  struct Case {
    json beta;
    bool runs;
  };
  const std::vector<Case> cases = {
      {json::object(), true},
      {{{"inapp_updates", false}}, false},
      {{{"inapp_updates", true}}, true},
      {{{"inapp_updates", "yes"}}, false},
      {{{"inapp_updates", 0}}, false},
      {{{"inapp_updates", nullptr}}, false},
      {{{"inapp_updates", json::array()}}, false},
  };
  for (const Case& c : cases) {
    SupervisorFixture f;
    f.add_child("relative");  // no process: no quit line, no wait
    Recorder rec;
    const auto t0 = Clock::now();
    // The answer's `starting` is a string on purpose: the log has to show false for it, not the
    // text.
    shutdown_all(*f.sh, "tray_quit", rec.hooks(c.beta, json{{"ok", true}, {"starting", "soon"}}));
    stop_shutdown_watchdog(f.sh->shutdown);
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2)) << c.beta;
    EXPECT_EQ(rec.updater_calls, c.runs ? 1 : 0) << c.beta;
    const auto logged = f.events("updater_on_close");
    ASSERT_EQ(logged.size(), c.runs ? 1u : 0u) << c.beta;
    if (c.runs) EXPECT_EQ(logged[0]["starting"], false);  // not a boolean
    const json end = f.events("shutdown_end").at(0);
    EXPECT_EQ(end["killed"], 0);
    EXPECT_EQ(end["why"], "tray_quit");
  }
}

// The updater's tool never answers: its call is cut at 5 s and the shutdown still
// ends well inside its watchdog.
TEST(Shutdown, FinishesWhenTheUpdaterNeverAnswers) {
  SupervisorFixture f;
  f.add_child("relative");
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "relative", true, f.env));
  const auto relative = f.with("relative", [](ChildRecord& r) { return *r.identity; });

  const fs::path tool_dir = f.app() / "install";
  // The `exec` replaces the shell by sleep under the same pid, so ending the tool leaves no
  // sleeping grandchild behind. 60 s is far beyond the 5 s limit, so the tool cannot finish by
  // itself.
  testutil::write_file(tool_dir / "core/ombrik-core", "#!/bin/sh\nexec sleep 60\n");
  ::chmod((tool_dir / "core/ombrik-core").c_str(), 0755);
  const ToolPlace place{tool_dir / "ombrik", ""};

  Recorder rec;
  ShutdownHooks hooks = rec.hooks();
  // Swaps only the updater hook for the real helper call; exits and process ends still go to
  // `rec`.
  hooks.updater_on_close = [place](const fs::path& app, const json& beta) {
    return run_updater_helper(app, beta, "on-close", "{}", kUpdaterCloseLimitSecs, place);
  };
  const auto t0 = Clock::now();
  shutdown_all(*f.sh, "close", hooks);
  const auto took = Clock::now() - t0;
  stop_shutdown_watchdog(f.sh->shutdown);

  // The lower bound proves that the tool really ran until its limit; one that failed to start
  // would return at once.
  EXPECT_GE(took, std::chrono::seconds(5));
  EXPECT_LT(took, std::chrono::seconds(5) + kWatchdogDelay);
  EXPECT_EQ(f.events("updater_on_close").at(0)["starting"], false);
  EXPECT_EQ(f.events("shutdown_end").size(), 1u);
  EXPECT_TRUE(f.events("force_exit").empty());
  EXPECT_TRUE(rec.process_ends.empty());
  EXPECT_EQ(rec.exits, std::vector<int>{0});
  EXPECT_FALSE(alive(relative));
}

// Calls shutdown_watchdog directly with a hand-made list, first stopped early and then left to
// fire after 100 ms.
TEST(Shutdown, WatchdogEndsLiveOverlaysAndTheProcess) {
  SupervisorFixture f;
  f.add_child("relative");
  f.plan("relative", {{"ignore_quit", true}});
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "relative", true, f.env));
  const auto id = f.with("relative", [](ChildRecord& r) { return *r.identity; });
  // Both entries carry the same pid. The second gives creation time 1, which does not match the
  // running process, so it must be reported as not alive and cause no kill.
  const std::vector<OwnedEntry> entries = {
      {"overlay:relative", "Ombrik.exe", id.created, id.pid, platform::current_pid()},
      {"overlay:gone", "Ombrik.exe", 1, id.pid, platform::current_pid()},  // a reused id: never ended
  };

  // Starts at -1 so that "never called" differs from the code 0 the watchdog passes. Atomic,
  // because the watchdog's thread writes it.
  std::atomic<int> ended{-1};
  {
    std::jthread stopped(shutdown_watchdog, entries, applog::open_shell_log(f.app()), std::chrono::seconds(30),
                         [&](int code) { ended = code; });
  }  // stopped before its time: does nothing
  EXPECT_EQ(ended, -1);
  EXPECT_TRUE(alive(id));

  std::jthread watchdog(shutdown_watchdog, entries, applog::open_shell_log(f.app()), std::chrono::milliseconds(100),
                        [&](int code) { ended = code; });
  ASSERT_TRUE(testutil::wait_until([&] { return ended == 0; }));
  // Waited for separately, since a process may need a moment to disappear after it was told to
  // end.
  EXPECT_TRUE(testutil::wait_until([&] { return !alive(id); })) << "ended by the watchdog";
  const json force = f.events("force_exit").at(0);
  EXPECT_EQ(force["level"], "error");
  // The text names 8 s whatever delay is passed in; this run used 100 ms.
  EXPECT_EQ(force["reason"], "shutdown did not finish in 8 s");
  const json owned = json::parse(force["owned"].get<std::string>());
  EXPECT_EQ(owned[0]["alive"], true);
  EXPECT_EQ(owned[1]["alive"], false);
  const auto kills = f.events("shutdown_kill");
  ASSERT_EQ(kills.size(), 1u);
  // Compares the whole set of fields, so it also shows that this line carries `why` and no
  // `created`, unlike the shutdown_kill line of shutdown_all.
  EXPECT_EQ(testutil::log_fields(kills[0]),
            (json{{"why", "watchdog"}, {"role", "overlay:relative"}, {"name", "Ombrik.exe"}, {"pid", id.pid},
                  {"terminated", true}}));
}

TEST(Shutdown, CrashOverlayHook) {
  SupervisorFixture f;
  f.add_child("relative");
  f.add_child("fuel");
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "relative", true, f.env));
  webview::CommandTable table;
  add_shutdown_commands(table, f.sh, ShutdownHooks{});

  // An unknown overlay name is a normal answer of false, not a command error, and it leaves no log
  // line.
  auto answer = webview::dispatch_command(table, "crash_overlay", R"({"name":"nope"})");
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, json(false));
  EXPECT_TRUE(f.events("crash_requested").empty());

  // A known overlay without a process also gives false, but the request is logged. That makes two
  // lines below: index 0 for `fuel`, index 1 for `relative`.
  EXPECT_FALSE(crash_overlay(*f.sh, "fuel"));  // no running process
  EXPECT_TRUE(crash_overlay(*f.sh, "relative"));
  const auto requested = f.events("crash_requested");
  ASSERT_EQ(requested.size(), 2u);
  EXPECT_EQ(requested[1]["level"], "warn");
  EXPECT_EQ(requested[1]["note"], "test hook");
  // The overlay's `crash` line ends it with code 3, which the tick then sees.
  ASSERT_TRUE(f.tick_until_state("relative", ChildState::restarting));
  EXPECT_EQ(f.events("child_exit").at(0)["code"], 3);
}

TEST(Shutdown, AutoTimerShutsDownAfterItsSeconds) {
  SupervisorFixture f;
  Recorder rec;
  const auto t0 = Clock::now();
  std::jthread timer(auto_shutdown_timer, f.sh, 1, rec.hooks());
  ASSERT_TRUE(testutil::wait_until([&] {
    std::lock_guard l(rec.lock);
    return !rec.exits.empty();
  }));
  // The exit may be recorded before the thread has done its last work, so the join comes before
  // the log is read.
  timer.join();
  stop_shutdown_watchdog(f.sh->shutdown);
  EXPECT_GE(Clock::now() - t0, std::chrono::seconds(1));
  EXPECT_EQ(f.events("shutdown_begin").at(0)["why"], "auto");
  EXPECT_EQ(f.events("shutdown_end").at(0)["why"], "auto");

  // A timer stopped before its time does nothing.
  SupervisorFixture g;
  { std::jthread early(auto_shutdown_timer, g.sh, 60, rec.hooks()); }
  // The closing brace above requests the stop and joins, so the 60 s wait must break off early or
  // the test would hang there.
  EXPECT_FALSE(g.sh->shutting_down);
}
