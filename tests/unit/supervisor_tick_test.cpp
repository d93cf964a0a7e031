#include "supervisor/supervisor_tick.h"

#include <gtest/gtest.h>

#include "common/files.h"
#include "platform/process.h"
#include "shell/shell_tick.h"
#include "supervisor_fixture.h"

namespace fs = std::filesystem;
using json = nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testutil::SupervisorFixture;

TEST(SupervisorRules, ExitStatusAndCrashRule) {
  struct Case {
    std::string name;
    uint32_t code;
    std::string tail;  // the end of core.log
    std::string status;
    bool crash;
  };
  // Code 101 and the codes 0xC0000005 and 0xC000000B count as crashes whatever the log says. Code
  // 1 counts only for the core, and only with a trace or exception in its log: the same text does
  // not make "relative" a crash, nor code 2 one for the core. Large codes are written in
  // hexadecimal, small ones in decimal.
  const std::vector<Case> cases = {
      {"relative", 0, "", "exit code: 0", false},
      {"relative", 3, "", "exit code: 3", false},
      {"relative", 101, "", "exit code: 101", true},
      {"relative", 0xC0000005U, "", "exit code: 0xc0000005", true},
      {"relative", 0xC000000BU, "", "exit code: 0xc000000b", true},
      {"relative", 0xC000013AU, "", "exit code: 0xc000013a", false},  // Ctrl+C
      {"relative", 0x80000003U, "", "exit code: 0x80000003", false},
      {"relative", 1, "Traceback (most recent call last)", "exit code: 1", false},
      {"core", 1, "Traceback (most recent call last)", "exit code: 1", true},
      {"core", 1, "FATAL EXCEPTION in feed", "exit code: 1", true},
      {"core", 1, "clean stop", "exit code: 1", false},
      {"core", 2, "Traceback", "exit code: 2", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exit_status_text(c.code), c.status);
    // The tail is passed as a function, which lets the rule ask for the log only where the code
    // alone does not decide.
    EXPECT_EQ(exit_is_crash(c.name, c.code, [&] { return c.tail; }), c.crash) << c.name << " " << c.code;
  }
  // The exit events log the code as a signed 32-bit number: 0xC0000005 is 3221225477, and less
  // 4294967296 that is -1073741819.
  EXPECT_EQ(static_cast<int32_t>(0xC0000005U), -1073741819);
}

TEST(SupervisorRules, RestartDelay) {
  struct Case {
    uint64_t initial, max;
    uint32_t attempt;
    uint64_t delay;
  };
  // The delay is the first delay doubled once per attempt, then capped: 500 * 2^4 = 8000, while
  // 500 * 2^6 = 32000 becomes 30000. With the exponent held at 20, attempt 25 from 1 ms gives
  // 1048576. A first delay of 0 stays 0.
  const std::vector<Case> cases = {
      {500, 30000, 0, 500},   {500, 30000, 1, 1000},  {500, 30000, 4, 8000},
      {500, 30000, 6, 30000},  // capped
      {500, 100, 3, 500},      // a max below the first delay: the first delay holds
      {1, UINT64_MAX, 25, 1ULL << 20},  // the exponent stops at 20
      {UINT64_MAX / 2, UINT64_MAX / 4, 2, UINT64_MAX / 2},  // overflow gives the larger bound
      {0, 30000, 5, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(restart_delay_ms(c.initial, c.max, c.attempt), c.delay) << c.initial << " " << c.attempt;
  }
}

TEST(SupervisorRules, SlidingWindow) {
  // The edge lies at 241000 - 120000 = 121000: that entry is exactly 120000 ms old and goes, while
  // 121001 is 119999 ms old and stays. The vector is trimmed in place and the number left is
  // returned.
  std::vector<uint64_t> times = {1000, 5000, 121000, 121001, 200000};
  // At 241000 with a 120 s window: entries 120 s old or older leave.
  EXPECT_EQ(prune_restart_times(times, 241000, 120000), 2u);
  EXPECT_EQ(times, (std::vector<uint64_t>{121001, 200000}));
  // An entry from the future counts as new.
  std::vector<uint64_t> ahead = {9000};
  // 1000 - 9000 in unsigned arithmetic would wrap to a huge age and drop the entry, so a time
  // ahead of now has to be handled apart.
  EXPECT_EQ(prune_restart_times(ahead, 1000, 10), 1u);
}

TEST(SupervisorRules, CoreLogTailIsReadFromTheEndAndLeniently) {
  testutil::TempDir dir;
  const fs::path log = dir / "logs/core.log";
  // No log has been written yet, and a missing file reads as empty text rather than an error.
  EXPECT_EQ(core_log_tail(dir.path()), "");

  // A bad byte early in a long log does not hide the trace at its end.
  std::string bytes = "start \xff\xfe broken\n" + std::string(1 << 20, 'x') + "\nTraceback (most recent call last):\n";
  testutil::write_file(log, bytes);
  EXPECT_NE(core_log_tail(dir.path()).find("Traceback"), std::string::npos);
  // The end of this log is plain ASCII, so 6000 characters are also 6000 bytes.
  EXPECT_EQ(core_log_tail(dir.path()).size(), 6000u);

  // Only the last 6000 characters count, however many bytes they take.
  const std::string two_byte = "\xc3\xa9";  // é
  std::string older;
  // 6000 two-byte characters fill the limit exactly and push the word in front of them out of the
  // tail.
  for (int i = 0; i < 6000; ++i) older += two_byte;
  testutil::write_file(log, "EXCEPTION " + older);
  EXPECT_EQ(core_log_tail(dir.path()).find("EXCEPTION"), std::string::npos);
  std::string inside;
  // The word and its space are 10 characters, and 10 + 5990 = 6000, so the tail just reaches back
  // to its start. A limit counted in bytes would cover only the last 3000 of these characters.
  for (int i = 0; i < 5990; ++i) inside += two_byte;
  testutil::write_file(log, "EXCEPTION " + inside);
  EXPECT_EQ(core_log_tail(dir.path()).rfind("EXCEPTION ", 0), 0u);
}

TEST(SupervisorRules, CrashNoticeGivesOneMarkerForABurst) {
  CrashNotice notice;
  const auto t0 = std::chrono::steady_clock::time_point{} + seconds(100);
  EXPECT_FALSE(notice.take_due(t0).has_value());
  // Each set() replaces the text and starts the 5 s wait again: the second comes at t0 + 2 s, so
  // the marker is due at t0 + 7 s and names flag only. Taking it clears the notice, which is why
  // the later call returns nothing.
  notice.set(t0, "fuel stopped by itself (exit code: 101)");
  notice.set(t0 + seconds(2), "flag stopped by itself (exit code: 101)");
  EXPECT_FALSE(notice.take_due(t0 + seconds(6)).has_value());  // only 4 s after the last
  EXPECT_FALSE(notice.take_due(t0 + milliseconds(6999)).has_value());
  EXPECT_EQ(notice.take_due(t0 + seconds(7)), "flag stopped by itself (exit code: 101)");
  EXPECT_FALSE(notice.take_due(t0 + seconds(20)).has_value());
}

// A child that keeps failing right after its start: 0.5, 1, 2, 4 and 8 s, then given up.
TEST(SupervisorTick, BacksOffThenGivesUpAtTheSixthQuickFailure) {
  SupervisorFixture f;
  f.add_child("relative");
  // The child ends at once with code 0. That still counts as a failure to be restarted, because
  // the child is wanted and nobody asked it to stop.
  f.plan("relative", {{"exit", 0}, {"after_ms", 0}});
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "relative", true, f.env));

  const std::vector<uint64_t> delays = {500, 1000, 2000, 4000, 8000};
  for (size_t i = 0; i < delays.size(); ++i) {
    // The fixture's clock stands still during these ticks, so however long the real exit takes to
    // be noticed, restart_at lies exactly one full delay ahead.
    ASSERT_TRUE(f.tick_until_state("relative", ChildState::restarting)) << i;
    f.with("relative", [&](ChildRecord& r) {
      EXPECT_EQ(*r.restart_at - *f.clock, milliseconds(delays[i]));
      EXPECT_EQ(r.restarts, i + 1);
      EXPECT_FALSE(r.process.has_value());
    });
    const json scheduled = f.events("restart_scheduled").back();
    EXPECT_EQ(scheduled["after_ms"], delays[i]);
    EXPECT_EQ(scheduled["attempt"], i + 1);
    EXPECT_EQ(scheduled["level"], "warn");

    // One millisecond short of the delay nothing may start; the next millisecond makes it due.
    f.advance(milliseconds(delays[i] - 1));
    supervise_children(*f.sh, f.ctx);
    EXPECT_EQ(f.state("relative"), ChildState::restarting) << "started before its delay";
    f.advance(milliseconds(1));
    supervise_children(*f.sh, f.ctx);
    // The first start plus i + 1 restarts.
    EXPECT_EQ(f.with("relative", [](ChildRecord& r) { return r.spawns; }), i + 2);
  }
  // The five restarts took 0.5 + 1 + 2 + 4 + 8 = 15.5 s on the fixture's clock, so all of them are
  // still in the window when the sixth failure comes.
  ASSERT_TRUE(f.tick_until_state("relative", ChildState::gave_up));
  f.with("relative", [](ChildRecord& r) {
    // Giving up does not change what the user asked for: the child stays wanted although nothing
    // will start it by itself.
    EXPECT_TRUE(r.wanted);
    EXPECT_EQ(r.restarts, 5u);
    EXPECT_EQ(r.restart_times.size(), 5u);
  });
  const auto gave_up = f.events("restart_giving_up");
  ASSERT_EQ(gave_up.size(), 1u);
  EXPECT_EQ(gave_up[0]["restarts_in_window"], 5);
  EXPECT_EQ(gave_up[0]["note"], "this overlay stays stopped; nothing else is affected");
  EXPECT_TRUE(f.events("core_failed").empty());

  const auto exits = f.events("child_exit");
  // One first start and five restarts, each of which ended.
  ASSERT_EQ(exits.size(), 6u);
  for (const json& e : exits) {
    EXPECT_EQ(e["level"], "warn");
    EXPECT_EQ(e["expected"], false);
    EXPECT_EQ(e["code"], 0);
    EXPECT_EQ(e["status"], "exit code: 0");
  }
  // A plain exit is not a crash: no marker, even long after.
  f.advance(seconds(10));
  // The full tick is used here because it also handles due crash markers. Ten seconds is well past
  // the 5 s a notice waits.
  supervisor_tick(*f.sh, f.ctx);
  EXPECT_TRUE(f.markers.empty());
}

TEST(SupervisorTick, AStableRunResetsTheDelayAndOldRestartsLeaveTheWindow) {
  SupervisorFixture f;
  f.add_child("fuel");
  f.plan("fuel", {{"exit", 3}, {"after_ms", 0}});
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "fuel", true, f.env));

  // Fails the child once after a given run time, then restarts it so that the next call measures
  // from a fresh start. Returns the delay and the attempt number that were logged.
  auto fail_after = [&](milliseconds ran) {
    // The clock moves while the child "runs"; its exit is seen afterwards.
    f.advance(ran);
    // The process has long ended in real time, but the shell learns of it only in a tick.
    // Advancing the clock before this one is what makes the run appear to have lasted that long.
    EXPECT_TRUE(f.tick_until_state("fuel", ChildState::restarting));
    const json e = f.events("restart_scheduled").back();
    const uint64_t after = e["after_ms"];
    f.advance(milliseconds(after));
    supervise_children(*f.sh, f.ctx);
    EXPECT_EQ(f.state("fuel"), ChildState::running);
    return std::make_pair(after, e["attempt"].get<uint64_t>());
  };
  EXPECT_EQ(fail_after(milliseconds(0)), std::make_pair(uint64_t{500}, uint64_t{1}));
  // One millisecond short of a stable run, so the delay doubles from 500 to 1000.
  EXPECT_EQ(fail_after(milliseconds(29999)), std::make_pair(uint64_t{1000}, uint64_t{2}));
  // Ran 30 s: back to the first delay, but the earlier restarts still count.
  EXPECT_EQ(fail_after(milliseconds(30000)), std::make_pair(uint64_t{500}, uint64_t{3}));
  // Two minutes on, every earlier restart has left the window.
  EXPECT_EQ(fail_after(seconds(125)), std::make_pair(uint64_t{500}, uint64_t{1}));
}

TEST(SupervisorTick, ExpectedExitsAndTheStopDeadline) {
  SupervisorFixture f;
  f.add_child("relative");
  f.add_child("fuel");
  f.plan("fuel", {{"ignore_quit", true}});
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "relative", true, f.env));
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "fuel", true, f.env));

  // Switched off and quitting on request: expected, no restart.
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "relative", false, f.env));
  // Waits for the process to be gone from the record, so the state checked next is the one left
  // after the exit was handled.
  ASSERT_TRUE(f.tick_until([&] { return f.with("relative", [](ChildRecord& r) { return !r.process; }); }));
  EXPECT_EQ(f.state("relative"), ChildState::stopped);

  // A child that ignores `quit` is ended at the first tick after its 3 s.
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "fuel", false, f.env));
  const uint32_t pid = f.with("fuel", [](ChildRecord& r) { return r.process->pid(); });
  // The stop deadline runs from the moment of switching off: at 2999 ms the child is still left
  // alone, at 3000 ms it is ended.
  f.advance(milliseconds(2999));
  supervise_children(*f.sh, f.ctx);
  EXPECT_TRUE(f.events("stop_deadline_kill").empty());
  f.advance(milliseconds(1));
  supervise_children(*f.sh, f.ctx);
  const auto kills = f.events("stop_deadline_kill");
  ASSERT_EQ(kills.size(), 1u);
  EXPECT_EQ(kills[0]["name"], "fuel");
  EXPECT_EQ(kills[0]["pid"], pid);
  EXPECT_EQ(kills[0]["terminated"], true);
  // Ending the process and noticing its exit are separate steps, so the record keeps its process
  // and its stopping state until a later tick.
  EXPECT_EQ(f.state("fuel"), ChildState::stopping);  // its exit is seen later
  ASSERT_TRUE(f.tick_until_state("fuel", ChildState::stopped));

  const auto exits = f.events("child_exit");
  ASSERT_EQ(exits.size(), 2u);
  // The order is fixed because relative's exit was handled before fuel was even switched off.
  EXPECT_EQ(exits[0]["name"], "relative");
  EXPECT_EQ(exits[0]["code"], 0);
  EXPECT_EQ(exits[1]["name"], "fuel");
  EXPECT_EQ(exits[1]["code"], 1);  // ended by the shell
  // The clock moved only by 2999 + 1 ms since fuel was started.
  EXPECT_EQ(exits[1]["ran_ms"], 3000);
  for (const json& e : exits) {
    EXPECT_EQ(e["level"], "info");
    EXPECT_EQ(e["expected"], true);
  }
  EXPECT_TRUE(f.events("restart_scheduled").empty());
}

TEST(SupervisorTick, SwitchedOnWhileClosingStartsAgainWhenItEnds) {
  SupervisorFixture f;
  f.add_child("relative");
  // The first run ignores the request to quit, so its process is certain to be there when the
  // overlay is switched on again. The second run behaves normally.
  f.plan("relative", json::array({{{"ignore_quit", true}}, json::object()}));
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "relative", true, f.env));
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "relative", false, f.env));
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "relative", true, f.env));
  // Brings the first run to its stop deadline. The following ticks end it, notice the exit and
  // only then start the second, so the two never overlap.
  f.advance(seconds(3));
  ASSERT_TRUE(f.tick_until([&] { return f.with("relative", [](ChildRecord& r) { return r.spawns == 2; }); }));
  f.with("relative", [](ChildRecord& r) {
    EXPECT_EQ(r.state, ChildState::running);
    EXPECT_FALSE(r.reopen);
    EXPECT_TRUE(r.process.has_value());
  });
  const auto reopened = f.events("overlay_reopened");
  ASSERT_EQ(reopened.size(), 1u);
  EXPECT_EQ(reopened[0]["why"], "switched on again while it was closing");
  // The first run had been told to stop, so its end is expected even though the overlay was wanted
  // again by then. The new start comes from the reopen request, not from the restart rules.
  EXPECT_EQ(f.events("child_exit").at(0)["expected"], true);
}

TEST(SupervisorTick, CrashesGiveOneMarkerAndAutoRestartOffStops) {
  ShellSettings s = settings_default();
  SupervisorFixture f(s);
  f.add_child("fuel");
  f.add_child("flag");
  // Only the first start of each child crashes; the second stays up, so no further crash moves the
  // marker's due time.
  f.plan("fuel", json::array({{{"signal", 9}, {"after_ms", 0}}, json::object()}));
  f.plan("flag", json::array({{{"exit", 101}, {"after_ms", 0}}, json::object()}));
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "fuel", true, f.env));
  ASSERT_TRUE(f.tick_until_state("fuel", ChildState::restarting));
  // Puts flag's crash 2 s after fuel's, close enough for both to fall into one burst.
  f.advance(seconds(2));
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "flag", true, f.env));
  ASSERT_TRUE(f.tick_until_state("flag", ChildState::restarting));
  const json segv = f.events("child_exit").at(0);
  // Death by a signal: negative as a signed code, hexadecimal in the status.
  EXPECT_EQ(segv["code"], static_cast<int32_t>(0xC0000009U));
  EXPECT_EQ(segv["status"], "exit code: 0xc0000009");

  // Now 6 s after fuel's crash but only 4 s after flag's, and the wait counts from the latest one.
  // The next second completes the 5 s.
  f.advance(seconds(4));
  supervisor_tick(*f.sh, f.ctx);
  EXPECT_TRUE(f.markers.empty());
  f.advance(seconds(1));
  supervisor_tick(*f.sh, f.ctx);
  EXPECT_EQ(f.markers, (std::vector<std::string>{"child: flag stopped by itself (exit code: 101)"}));
  const auto noted = f.events("crash_noted");
  ASSERT_EQ(noted.size(), 1u);
  EXPECT_EQ(noted[0]["what"], "flag stopped by itself (exit code: 101)");
  // The notice was used up by the tick before, so another tick writes no second marker.
  supervisor_tick(*f.sh, f.ctx);
  EXPECT_EQ(f.markers.size(), 1u);

  // With restarts off a failure leaves the child stopped.
  f.add_child("wind");
  // The setting is held in each record, so changing it here affects wind alone.
  f.with("wind", [](ChildRecord& r) { r.auto_restart = false; });
  f.plan("wind", {{"exit", 101}, {"after_ms", 0}});
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "wind", true, f.env));
  ASSERT_TRUE(f.tick_until([&] { return !f.events("restart_disabled").empty(); }));
  EXPECT_EQ(f.state("wind"), ChildState::stopped);
  EXPECT_EQ(f.events("restart_disabled")[0]["why"], "auto_restart is off in settings");
}

TEST(SupervisorTick, GivingUpOnTheCoreMarksItFailedInItsPortFile) {
  struct Case {
    std::string what;
    std::optional<std::string> port_file;  // written after the core started
    json expected;
  };
  // The count is 0 because the restart limit is set to 0 below, which makes the very first failure
  // the last.
  const std::string why = "the engine stopped 0 times right after starting (see logs\\core.log)";
  // An empty error is filled in, but one already there is kept because it tells more about the
  // cause, and other fields such as the port survive. A leading byte order mark does not prevent
  // reading. Content that is no object is replaced, and a missing file is created.
  const std::vector<Case> cases = {
      {"port file kept", R"({"error":"","port":8775})", {{"engine", "failed"}, {"error", why}, {"port", 8775}}},
      {"earlier error kept", "\xEF\xBB\xBF{\"error\":\"port busy\",\"port\":1}",
       {{"engine", "failed"}, {"error", "port busy"}, {"port", 1}}},
      {"not an object", "[1,2]", {{"engine", "failed"}, {"error", why}}},
      {"no file", std::nullopt, {{"engine", "failed"}, {"error", why}}},
  };
  for (const Case& c : cases) {
    ShellSettings s = settings_default();
    s.max_restarts = 0;
    SupervisorFixture f(s);
    f.add_child("core");
    // The short run gives the port file time to be written. No tick happens before that write, so
    // the exit cannot be handled until the file is in place.
    f.plan("core", {{"exit", 1}, {"after_ms", 200}});
    testutil::write_file(f.app() / "logs/core.log", "boot\nTraceback (most recent call last):\n");
    ASSERT_TRUE(set_overlay_wanted(*f.sh, "core", true, f.env));
    if (c.port_file) testutil::write_file(f.app() / "run/core-port.json", *c.port_file);
    ASSERT_TRUE(f.tick_until_state("core", ChildState::gave_up)) << c.what;

    EXPECT_EQ(json::parse(testutil::read_file(f.app() / "run/core-port.json")), c.expected) << c.what;
    const auto failed = f.events("core_failed");
    ASSERT_EQ(failed.size(), 1u) << c.what;
    EXPECT_EQ(failed[0]["why"], why);
    EXPECT_EQ(failed[0]["ok"], true);
    EXPECT_EQ(failed[0]["level"], "error");
    ASSERT_EQ(f.events("restart_giving_up").size(), 1u);
    // Code 1 with a trace in core.log is a crash.
    f.advance(seconds(5));
    supervisor_tick(*f.sh, f.ctx);
    EXPECT_EQ(f.markers, (std::vector<std::string>{"child: core stopped by itself (exit code: 1)"})) << c.what;
  }
}

TEST(SupervisorTick, DoesNothingWhileShuttingDown) {
  SupervisorFixture f;
  f.add_child("relative");
  // The record is wanted and due at this very moment, so a tick would start it at once. Only the
  // shutdown flag holds it back, as the second tick shows once the flag is cleared.
  f.with("relative", [&](ChildRecord& r) {
    r.wanted = true;
    r.state = ChildState::restarting;
    r.restart_at = *f.clock;
  });
  f.sh->shutting_down = true;
  supervisor_tick(*f.sh, f.ctx);
  EXPECT_EQ(f.state("relative"), ChildState::restarting);
  f.sh->shutting_down = false;
  supervisor_tick(*f.sh, f.ctx);
  EXPECT_EQ(f.state("relative"), ChildState::running);

  // The thread ends at its first wake-up after the flag is set.
  f.sh->shutting_down = true;
  // The flag is set before the thread starts, so the loop has to return by itself; if it ignored
  // the flag, join() would not come back.
  std::jthread loop(shell_tick_loop, f.sh);
  loop.join();
}

// Between ticks at rest the loop waits for nothing but what it lists: each duty that must
// happen at a time of its own is listed with that time.
TEST(SupervisorTick, TheWaitsAtRestListEachDueMomentAndEachChildsExit) {
  SupervisorFixture f;
  const auto now = *f.clock;
  // No performance line has been logged yet. Once its time is set to now, the next one is 60 s
  // away and is the latest the loop may rest.
  EXPECT_EQ(tick_waits(*f.sh, now).due, now);  // the first performance line is due at once
  f.sh->tick.perf_last_log = now;
  TickWaits waits = tick_waits(*f.sh, now);
  EXPECT_EQ(waits.due, now + seconds(60));
  EXPECT_TRUE(waits.exit_fds.empty());
  EXPECT_FALSE(waits.overlay_running);
  EXPECT_EQ(rest_tick_due(waits, now, true), now + seconds(60));
  EXPECT_EQ(rest_tick_due(waits, now, false), now);  // an unwatched folder is looked at on every tick

  f.add_child("core");
  f.add_child("relative");
  f.add_child("fuel");
  f.plan("core", {{"after_ms", -1}});
  f.plan("relative", {{"after_ms", -1}, {"ignore_quit", true}});
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "core", true, f.env));
  waits = tick_waits(*f.sh, now);
  // Only a running process has an exit to wait for, so the records not yet started add nothing to
  // the list.
  EXPECT_EQ(waits.exit_fds.size(), 1u);
  EXPECT_FALSE(waits.overlay_running);  // the core alone: no overlay notices to read
  EXPECT_EQ(waits.due, now + seconds(60));

  ASSERT_TRUE(set_overlay_wanted(*f.sh, "relative", true, f.env));
  waits = tick_waits(*f.sh, now);
  EXPECT_EQ(waits.exit_fds.size(), 2u);
  EXPECT_TRUE(waits.overlay_running);
  // With an overlay running the loop looks in once a second for its notices, well ahead of the 60
  // s line.
  EXPECT_EQ(rest_tick_due(waits, now, true), now + milliseconds(1000));

  struct Case {
    const char* what;
    std::function<void()> make;
    std::chrono::steady_clock::time_point due;
  };
  // Nothing is undone between cases, so each one adds a duty to those before it and the earliest
  // wins: the marker at -1 + 5 = 4 s, then the stop deadline at 3 s, then the restart at 2 s, then
  // at once. The restart at 2 s is ignored until fuel is wanted, which leaves the deadline
  // standing. Reordering the cases would change the expected times.
  const std::vector<Case> cases = {
      {"a crash marker", [&] { f.sh->tick.crash_notice.set(now - seconds(1), "fuel stopped by itself"); },
       now + seconds(4)},
      {"a stop deadline", [&] { ASSERT_TRUE(set_overlay_wanted(*f.sh, "relative", false, f.env)); },
       now + kStopGrace},
      {"a restart of a child switched off: none",
       [&] {
         f.with("fuel", [&](ChildRecord& r) {
           r.state = ChildState::restarting;
           r.restart_at = now + seconds(2);
         });
       },
       now + kStopGrace},
      {"a restart", [&] { f.with("fuel", [&](ChildRecord& r) { r.wanted = true; }); }, now + seconds(2)},
      {"a removed row waiting for its process to end",
       [&] {
         std::lock_guard lock(f.sh->tick.pending_lock);
         f.sh->tick.pending_removals.push_back("datablocks_b1");
       },
       now},
  };
  for (const Case& c : cases) {
    c.make();
    EXPECT_EQ(tick_waits(*f.sh, now).due, c.due) << c.what;
  }
}

// The tick thread at rest: each thing that calls for a tick is taken well before the
// loop's longest rest (a minute), whatever the machine's load. The child is the core, so
// no overlay's notices keep a tick a second.
TEST(SupervisorTick, TheLoopAtRestWakesForEachEventAndDueMoment) {
  struct Case {
    const char* what;
    nlohmann::json plan;
    std::function<void(SupervisorFixture&)> act;
    std::function<bool(SupervisorFixture&)> done;
  };
  // The children that end by themselves do so after 1.5 s, which lets the loop go to rest first.
  // The one switched off is asked without the fixture's environment, because the loop does not use
  // that clock and the deadline has to pass in real time.
  const std::vector<Case> cases = {
      {"a child that ends by itself", {{"exit", 3}, {"after_ms", 1500}}, nullptr,
       [](SupervisorFixture& f) { return f.state("core") == ChildState::stopped; }},
      {"a crash, then its marker", {{"exit", 101}, {"after_ms", 1500}}, nullptr,
       [](SupervisorFixture& f) { return !f.events("crash_noted").empty(); }},
      {"a child that ignores quit, ended at its deadline", {{"after_ms", -1}, {"ignore_quit", true}},
       [](SupervisorFixture& f) { ASSERT_TRUE(set_overlay_wanted(*f.sh, "core", false)); },
       [](SupervisorFixture& f) {
         return !f.events("stop_deadline_kill").empty() && f.state("core") == ChildState::stopped;
       }},
      {"a size result dropped in run/", {{"after_ms", -1}},
       [](SupervisorFixture& f) {
         // The writer returns something true on failure, hence ASSERT_FALSE. The case is done when
         // the loop has picked the file up and it is gone from run/.
         ASSERT_FALSE(write_file_replacing(f.app() / "run" / "size-relative.json", R"({"size_pct":120})"));
       },
       [](SupervisorFixture& f) { return !std::filesystem::exists(f.app() / "run" / "size-relative.json"); }},
  };
  for (const Case& c : cases) {
    SupervisorFixture f;
    // The shell has both folders it watches from its start.
    std::filesystem::create_directories(f.app() / "run");
    std::filesystem::create_directories(f.app() / "settings");
    f.add_child("core");
    f.plan("core", c.plan);
    // Without this the child that fails would be scheduled again instead of resting in the stopped
    // state that two of the cases wait for.
    f.with("core", [](ChildRecord& r) { r.auto_restart = false; });
    ASSERT_TRUE(set_overlay_wanted(*f.sh, "core", true, f.env)) << c.what;
    // Declared after the fixture, so it is destroyed first: the jthread joins the loop before the
    // fixture ends the children and removes the folder.
    std::jthread loop(shell_tick_loop, f.sh);
    // The first tick has passed: the loop rests until something calls for it.
    ASSERT_TRUE(testutil::wait_until([&] {
      // The loop's thread sets this time during its first tick, so it is read under the same lock.
      std::lock_guard lock(f.sh->tick.perf_log_lock);
      return f.sh->tick.perf_last_log.has_value();
    })) << c.what;
    if (c.act) c.act(f);
    // The limit of 40 s is below the loop's 60 s rest, so a loop that slept through the event and
    // only woke for its next performance line would fail here.
    EXPECT_TRUE(testutil::wait_until([&] { return c.done(f); }, seconds(40))) << c.what;
    loop.request_stop();
  }
}
