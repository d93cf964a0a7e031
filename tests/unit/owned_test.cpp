/*
 * Checks the list of processes the shell owns, its mirror in owned.json, and the scan that adds
 * helper processes to it. Entries come in through register_owned, through add_owned_entry with a
 * later flush_owned_json, or through owned_scan_pass, and land in the list under sh->owned. An
 * entry is told apart by pid and creation time together, so the tests vary one while keeping the
 * other. Disk writes are observed by deleting the file and seeing whether it comes back. The scan
 * runs against a made-up process table where the exact result matters, and against real child
 * processes where the platform calls matter.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "process_test_util.h"
#include "settings/shell_settings.h"
#include "overlay/sim_process.h"
#include "shell/shared.h"
#include "supervisor/owned.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Without a shell identity the written file holds "shell": null, so expected texts must pass
// std::nullopt too. Callers declare the temporary directory first, so it outlives the state that
// keeps its log there.
std::shared_ptr<Shared> make_shared_state(const fs::path& app_dir,
                                          std::optional<platform::ProcessIdentity> shell = std::nullopt) {
  return std::make_shared<Shared>(RunOptions{}, shell, app_dir, applog::open_shell_log(app_dir), settings_default(),
                                  "ok");
}

// Returns whole lines, without their newline, in the order they were logged. The needle matches
// anywhere in a line, so callers put an event name in quotes when a longer name could contain it.
std::vector<std::string> log_lines_with(const fs::path& app_dir, const std::string& needle) {
  std::vector<std::string> out;
  const std::string text = testutil::read_file(app_dir / "logs" / "shell.log");
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a newline still counts: end becomes the text size, and pos = end + 1
    // then ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (line.find(needle) != std::string::npos) out.push_back(line);
    pos = end + 1;
  }
  return out;
}

}  // namespace

TEST(OwnedJson, Bytes) {
  // The fields of an entry run role, name, created, pid, parent. register_owned takes the pid
  // before the creation time, so the same two numbers stand the other way round in its calls.
  const std::vector<OwnedEntry> entries = {
      {"shell", "Ombrik.exe", 133500000000000000ULL, 4100, 0},
      {"overlay:relative", "Ombrik.exe", 133500000000000123ULL, 4200, 4100},
      {"helper:QtWebEngineProcess", "QtWebEngineProcess", 133500000000000456ULL, 4300, 4200},
  };
  // The creation times lie above 2^53, where a double can no longer hold each integer. A value
  // such as 133500000000000123 therefore comes out digit for digit only if it stays an integer all
  // the way to the text.
  EXPECT_EQ(owned_json_text(entries, platform::ProcessIdentity{133500000000000000ULL, 4100}),
            "{\n"
            "  \"owned\": [\n"
            "    {\n"
            "      \"created\": 133500000000000000,\n"
            "      \"name\": \"Ombrik.exe\",\n"
            "      \"parent\": 0,\n"
            "      \"pid\": 4100,\n"
            "      \"role\": \"shell\"\n"
            "    },\n"
            "    {\n"
            "      \"created\": 133500000000000123,\n"
            "      \"name\": \"Ombrik.exe\",\n"
            "      \"parent\": 4100,\n"
            "      \"pid\": 4200,\n"
            "      \"role\": \"overlay:relative\"\n"
            "    },\n"
            "    {\n"
            "      \"created\": 133500000000000456,\n"
            "      \"name\": \"QtWebEngineProcess\",\n"
            "      \"parent\": 4200,\n"
            "      \"pid\": 4300,\n"
            "      \"role\": \"helper:QtWebEngineProcess\"\n"
            "    }\n"
            "  ],\n"
            "  \"shell\": {\n"
            "    \"created\": 133500000000000000,\n"
            "    \"pid\": 4100\n"
            "  },\n"
            "  \"version\": 1\n"
            "}");
  // With nothing to report all three keys remain: an empty array and a null, not missing members.
  EXPECT_EQ(owned_json_text({}, std::nullopt), "{\n  \"owned\": [],\n  \"shell\": null,\n  \"version\": 1\n}");

  // The snapshot form is compact and adds "alive" to each entry; plain entries, checked next, have
  // no such key.
  std::vector<OwnedSnapshotEntry> snap = {{entries[1], true}};
  EXPECT_EQ(owned_entries_json(snap),
            R"([{"alive":true,"created":133500000000000123,"name":"Ombrik.exe","parent":4100,"pid":4200,"role":"overlay:relative"}])");
  EXPECT_EQ(owned_entries_json(std::vector<OwnedEntry>{entries[0]}),
            R"([{"created":133500000000000000,"name":"Ombrik.exe","parent":0,"pid":4100,"role":"shell"}])");
  EXPECT_EQ(owned_entries_json(std::vector<OwnedEntry>{}), "[]");
}

TEST(OwnedList, RegisterWritesTheFileAndIgnoresDuplicates) {
  testutil::TempDir app;
  // A ProcessIdentity is creation time first, then pid: the shell here is pid 7, created at 900.
  auto sh = make_shared_state(app.path(), platform::ProcessIdentity{900, 7});
  const fs::path file = owned_json_path(app.path());

  register_owned(*sh, "shell", "Ombrik.exe", 7, 900, 0);
  register_owned(*sh, "overlay:fuel", "Ombrik.exe", 8, 901, 7);
  EXPECT_EQ(testutil::read_file(file), owned_json_text({{"shell", "Ombrik.exe", 900, 7, 0},
                                                       {"overlay:fuel", "Ombrik.exe", 901, 8, 7}},
                                                      platform::ProcessIdentity{900, 7}));
  // No .tmp file may stay beside owned.json once a registration has returned.
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));

  // The same identity again: nothing changes and nothing is written.
  fs::remove(file);
  register_owned(*sh, "overlay:fuel", "Ombrik.exe", 8, 901, 7);
  EXPECT_FALSE(fs::exists(file));
  // The same pid with another creation time is another process.
  register_owned(*sh, "overlay:fuel", "Ombrik.exe", 8, 950, 7);
  EXPECT_TRUE(fs::exists(file));
  // Entries are added, not replaced: pid 8 is now listed twice, created at 901 and at 950, next to
  // the shell's entry.
  EXPECT_EQ(sh->owned.entries.size(), 3u);
}

// Child starts list their process under the child-table lock and leave the file to a
// flush after it: the flush writes the newest list once, and nothing when it is unchanged.
TEST(OwnedList, FlushWritesTheListOnlyWhenItChanged) {
  testutil::TempDir app;
  auto sh = make_shared_state(app.path(), platform::ProcessIdentity{900, 7});
  const fs::path file = owned_json_path(app.path());
  register_owned(*sh, "shell", "Ombrik.exe", 7, 900, 0);
  ASSERT_TRUE(fs::exists(file));

  fs::remove(file);
  // The flush goes by whether the list changed since it was last written, not by whether the file
  // exists, so the deleted file stays away.
  flush_owned_json(*sh);
  EXPECT_FALSE(fs::exists(file)) << "an unchanged list is not written again";

  {
    // The scope ends the child-table lock before the flush below, which keeps file writing out of
    // the locked part.
    std::lock_guard lock(sh->children_lock);
    // The result tells whether the list grew: true for a new identity, false for the repeat on the
    // next line.
    EXPECT_TRUE(add_owned_entry(sh->owned, {"overlay:fuel", "Ombrik.exe", 901, 8, 7}));
    EXPECT_FALSE(add_owned_entry(sh->owned, {"overlay:fuel", "Ombrik.exe", 901, 8, 7}));
  }
  // Adding an entry this way touches only memory; the file appears with the flush.
  EXPECT_FALSE(fs::exists(file));
  flush_owned_json(*sh);
  EXPECT_EQ(testutil::read_file(file), owned_json_text({{"shell", "Ombrik.exe", 900, 7, 0},
                                                       {"overlay:fuel", "Ombrik.exe", 901, 8, 7}},
                                                      platform::ProcessIdentity{900, 7}));
}

// Writers racing each other (the scan thread and child starts) must leave the file with
// the whole list: an older copy written last would drop an overlay that a later start
// then never ends.
TEST(OwnedList, ConcurrentRegistrationsAllReachTheFile) {
  // Whether an older copy lands last depends on thread timing, so one round could pass by luck.
  // Stale rounds are counted over all rounds and reported together.
  constexpr int kRounds = 100;
  constexpr uint32_t kWriters = 8;
  int stale_rounds = 0;
  for (int round = 0; round < kRounds; ++round) {
    testutil::TempDir app;
    auto sh = make_shared_state(app.path(), platform::ProcessIdentity{900, 7});
    // A starting gate: each thread counts itself in and spins until all eight are there, so that
    // the registrations overlap and do not run one after another.
    std::atomic<uint32_t> ready{0};
    std::vector<std::thread> threads;
    for (uint32_t i = 0; i < kWriters; ++i) {
      threads.emplace_back([&, i] {
        ready.fetch_add(1);
        while (ready.load() < kWriters) std::this_thread::yield();
        // Every writer has its own pid and creation time, from 100/1000 to 107/1007, so none is
        // dropped as a duplicate and the list must end with eight entries.
        register_owned(*sh, "overlay:fuel", "Ombrik.exe", 100 + i, 1000 + i, 7);
      });
    }
    for (auto& t : threads) t.join();
    ASSERT_EQ(sh->owned.entries.size(), kWriters);
    const std::string on_disk = testutil::read_file(owned_json_path(app.path()));
    // The threads register in no fixed order, so the expected text is built from the list itself.
    // After the joins nothing else changes it, and it can be read without the lock.
    if (on_disk != owned_json_text(sh->owned.entries, platform::ProcessIdentity{900, 7})) ++stale_rounds;
  }
  EXPECT_EQ(stale_rounds, 0) << "owned.json lost registrations in " << stale_rounds << " of " << kRounds << " rounds";
}

TEST(OwnedList, SnapshotAndLeftoversGoByIdentity) {
  testutil::TempDir app;
  auto sh = make_shared_state(app.path());
  // Real processes are needed because liveness and ending are checked against the system. They
  // sleep long enough not to end by themselves during the test.
  testutil::Child old_fuel({"sleep", "60"});
  testutil::Child current_fuel({"sleep", "60"});
  testutil::Child reused({"sleep", "60"});
  testutil::Child core({"sleep", "60"});
  const uint32_t me = platform::current_pid();
  register_owned(*sh, "overlay:fuel", "Ombrik.exe", old_fuel.pid(), old_fuel.created(), me);
  register_owned(*sh, "overlay:fuel", "Ombrik.exe", current_fuel.pid(), current_fuel.created(), me);
  // A recorded pid that another process now uses (its creation time differs).
  register_owned(*sh, "overlay:fuel", "Ombrik.exe", reused.pid(), reused.created() - 1, me);
  register_owned(*sh, "overlay:core", "python", core.pid(), core.created(), me);
  // Creation time 1 does not match a running process, so this entry comes out as not alive and no
  // live helper is counted below.
  register_owned(*sh, "helper:sleep", "sleep", 1, 1, 0);

  auto snap = owned_snapshot(*sh);
  ASSERT_EQ(snap.size(), 5u);
  // The snapshot keeps the order of registration: old fuel, current fuel, reused pid, core,
  // helper.
  EXPECT_EQ((std::vector<bool>{snap[0].alive, snap[1].alive, snap[2].alive, snap[3].alive, snap[4].alive}),
            (std::vector<bool>{true, true, false, true, false}));
  // The three are both running fuel instances and the core; the entry with the reused pid is left
  // out.
  EXPECT_EQ(alive_overlay_entries(snap).size(), 3u);
  EXPECT_EQ(alive_helper_entries(snap).size(), 0u);

  // Nothing is named to be kept here, and still the core must survive, as checked below.
  close_leftover_instances(*sh, "core", std::nullopt);
  // The instance to keep is given by identity, since both fuel entries share the role
  // "overlay:fuel".
  close_leftover_instances(*sh, "fuel", current_fuel.identity());
  // Exit code 1 shows that the process was ended from outside; a sleep that runs its full time
  // returns 0.
  EXPECT_EQ(testutil::exit_code_within(old_fuel.proc()), std::optional<uint32_t>(1u));
  EXPECT_FALSE(current_fuel.proc().try_wait()->has_value()) << "the kept instance runs on";
  EXPECT_FALSE(reused.proc().try_wait()->has_value()) << "an unrelated process with a reused id runs on";
  EXPECT_FALSE(core.proc().try_wait()->has_value()) << "the core is never a leftover";
  EXPECT_EQ(sh->owned.entries.size(), 5u) << "the list keeps ended entries";

  const auto lines = log_lines_with(app.path(), "overlay_leftover_closed");
  // The call for the core logs nothing, and the one for fuel counts one instance: the reused pid
  // was not closed, so it is not counted.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(R"("name":"fuel","instances":1)"), std::string::npos) << lines[0];
}

namespace {

// A made-up process table: the shell (100) with an overlay process (200).
ProcessProbe table_probe(std::vector<platform::SnapshotRow> rows, std::map<uint32_t, uint64_t> alive) {
  // Starting from the system probe keeps every function usable; those not replaced below still ask
  // the real system. The lambdas hold copies of the table, so the probe can outlive the arguments.
  ProcessProbe p = system_process_probe();
  p.self_pid = [] { return 100u; };
  p.family = [rows](const std::vector<uint32_t>& roots) { return family_in(rows, roots); };
  p.name = [rows](uint32_t pid) {
    for (const auto& r : rows) {
      if (r.pid == pid) return r.name;
    }
    return std::string();
  };
  // Gives the creation time of the process now using the pid, or nothing if there is none. The
  // caller can thus tell a recorded process from a later one with the same pid.
  p.alive = [alive](uint32_t pid) -> std::optional<uint64_t> {
    auto it = alive.find(pid);
    if (it == alive.end()) return std::nullopt;
    return it->second;
  };
  return p;
}

}  // namespace

TEST(OwnedScan, AdoptsDescendantsOfTheShellAndLiveOverlays) {
  testutil::TempDir app;
  auto sh = make_shared_state(app.path());
  register_owned(*sh, "overlay:relative", "Ombrik.exe", 200, 20, 100);
  register_owned(*sh, "overlay:fuel", "Ombrik.exe", 210, 21, 100);  // no longer running

  const std::vector<platform::SnapshotRow> rows = {
      {"systemd", 1, 1, 0},
      {"ombrik", 10, 100, 1},
      {"Ombrik.exe", 20, 200, 100},             // registered already
      {"QtWebEngineProcess", 30, 320, 200},     // the overlay's renderer
      {"QtWebEngineProcess", 31, 310, 320},     // its child, at depth 2
      {"ombrik-core", 40, 150, 100},            // started by the shell
      {"python3", 0, 160, 150},                 // time unreadable: never adopted
      {"orphan", 50, 400, 999},                 // its parent has gone: not in the tree
      {"fuel-child", 60, 500, 210},             // child of a dead overlay: not a root
      {"selfloop", 70, 600, 600},
  };
  // Pid 210 is in use, but by a process created at 99 where the list says 21. The recorded overlay
  // therefore counts as gone, and its child 500 is not adopted.
  ProcessProbe probe = table_probe(rows, {{200, 20}, {210, 99}});
  EXPECT_EQ(owned_scan_pass(*sh, probe), 3u);

  // New entries follow the registered ones in order of pid, not of depth or table row: 150, 310,
  // 320, although 320 is the parent of 310.
  std::vector<OwnedEntry> expected = {
      {"overlay:relative", "Ombrik.exe", 20, 200, 100},
      {"overlay:fuel", "Ombrik.exe", 21, 210, 100},
      {"helper:ombrik-core", "ombrik-core", 40, 150, 100},
      {"helper:QtWebEngineProcess", "QtWebEngineProcess", 31, 310, 320},
      {"helper:QtWebEngineProcess", "QtWebEngineProcess", 30, 320, 200},
  };
  EXPECT_EQ(sh->owned.entries, expected);
  EXPECT_EQ(testutil::read_file(owned_json_path(app.path())), owned_json_text(expected, std::nullopt));
  auto lines = log_lines_with(app.path(), "\"owned_process\"");
  // Only adopted processes are logged under this event; the two entries made by register_owned add
  // no line.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find(R"("role":"helper:QtWebEngineProcess","pid":310,"created":31,"parent":320)"),
            std::string::npos)
      << lines[1];

  // A second pass finds nothing new and does not rewrite the file.
  fs::remove(owned_json_path(app.path()));
  EXPECT_EQ(owned_scan_pass(*sh, probe), 0u);
  EXPECT_FALSE(fs::exists(owned_json_path(app.path())));
  EXPECT_EQ(log_lines_with(app.path(), "\"owned_process\"").size(), 3u);
}

TEST(OwnedScan, AdoptsARealGrandchildAndStopsAtShutdown) {
  testutil::TempDir app;
  auto sh = make_shared_state(app.path());
  // The & makes sh start sleep as a child of its own, and wait keeps sh running as its parent.
  // Without them sh could turn into sleep, leaving no grandchild to find.
  testutil::Child overlay({"sh", "-c", "sleep 60 & wait"});
  register_owned(*sh, "overlay:test", "Ombrik.exe", overlay.pid(), overlay.created(), platform::current_pid());

  const ProcessProbe probe = system_process_probe();
  // The grandchild may be seen between fork and exec, under its parent's name.
  std::optional<OwnedEntry> adopted;
  // Run repeatedly, since the grandchild may not exist yet at the first pass. The list lock is
  // taken only after the pass has returned.
  auto find_grandchild = [&] {
    owned_scan_pass(*sh, probe);
    std::lock_guard lock(sh->owned.lock);
    for (const auto& e : sh->owned.entries) {
      if (e.parent == overlay.pid()) adopted = e;
    }
    return adopted.has_value();
  };
  ASSERT_TRUE(testutil::wait_until(find_grandchild));
  EXPECT_EQ(adopted->role, "helper:" + adopted->name);
  EXPECT_TRUE(adopted->name == "sleep" || adopted->name == "dash" || adopted->name == "sh") << adopted->name;

  // End the grandchild by its identity.
  const uint32_t sleep_pid = adopted->pid;
  const uint64_t sleep_created = adopted->created;
  EXPECT_TRUE(platform::terminate_if_same_process(sleep_created, sleep_pid));

  // The thread body ends at its first wake-up after the flag is set.
  int sleeps = 0;
  sh->shutting_down = true;
  // The callback stands in for the sleep between passes and returns true to go on, so it is the
  // flag that ends the loop. The body runs on the test's own thread.
  owned_process_scan(sh, probe, [&](std::chrono::milliseconds d) {
    EXPECT_EQ(d, 2000ms);
    ++sleeps;
    return true;
  });
  EXPECT_EQ(sleeps, 1);
}

// A child belongs to the thread that started it, and moves to another thread of the
// process when that thread ends: the scan finds it either way, under its full name.
TEST(OwnedScan, AdoptsAChildStartedByAnotherThread) {
  testutil::TempDir dir;
  const auto exe = dir.path() / "QtWebEngineProcessLongName";  // beyond the kernel's 15 characters
  // A copy of sleep under the long name gives a real process with that name.
  fs::copy_file("/bin/sleep", exe);
  fs::permissions(exe, fs::perms::owner_all);
  const ProcessProbe probe = system_process_probe();

  for (const bool starter_ends : {false, true}) {
    SCOPED_TRACE(starter_ends ? "the starting thread has ended" : "the starting thread runs");
    testutil::TempDir app;
    auto sh = make_shared_state(app.path());
    std::optional<testutil::Child> child;
    std::latch started(1);
    // Holds the starting thread alive after it has made the child; releasing it early gives the
    // second case.
    std::latch release(1);
    std::thread starter([&] {
      child.emplace(std::vector<std::string>{exe.string(), "30"});
      started.count_down();
      release.wait();
    });
    // The child is made on the other thread, so it may be touched only after this latch opens.
    started.wait();
    if (starter_ends) {
      release.count_down();
      starter.join();
    }
    ASSERT_TRUE(child->proc().valid());

    std::optional<OwnedEntry> adopted;
    ASSERT_TRUE(testutil::wait_until([&] {
      owned_scan_pass(*sh, probe);
      std::lock_guard lock(sh->owned.lock);
      for (const auto& e : sh->owned.entries) {
        if (e.pid == child->pid()) adopted = e;
      }
      return adopted.has_value();
    }));
    // The parent is the pid of the whole process, whichever thread started the child, and the name
    // has all its 26 characters.
    EXPECT_EQ(*adopted, (OwnedEntry{"helper:QtWebEngineProcessLongName", "QtWebEngineProcessLongName", child->created(),
                                    child->pid(), platform::current_pid()}));
    if (!starter_ends) {
      release.count_down();
      // The thread uses both latches by reference, so it must be joined before they go out of
      // scope.
      starter.join();
    }
  }
}

TEST(ProcessTree, DescendantsAndSimulator) {
  const std::vector<std::pair<uint32_t, uint32_t>> pairs = {{5, 1}, {3, 2}, {7, 5}, {2, 1}, {9, 9}, {8, 7}, {4, 2}};
  // Pairs are pid and parent. The walk goes level by level, in pair order within a level: 1, then
  // its children 5 and 2, then 7, 3 and 4, then 8.
  EXPECT_EQ(descendant_pids(1, pairs), (std::vector<uint32_t>{1, 5, 2, 7, 3, 4, 8}));
  // A process that is its own parent is listed once and does not loop; a root found in no pair,
  // such as 42 below, yields just itself.
  EXPECT_EQ(descendant_pids(9, pairs), (std::vector<uint32_t>{9}));
  EXPECT_EQ(descendant_pids(42, pairs), (std::vector<uint32_t>{42}));

  // The name is matched from its start and without regard to case, so a prefix before it or a
  // shorter name does not count.
  EXPECT_TRUE(is_sim_program("iRacingSim64DX11.exe"));
  EXPECT_TRUE(is_sim_program("IRACINGSIM"));
  EXPECT_FALSE(is_sim_program("my-iracingsim"));
  EXPECT_FALSE(is_sim_program("iracing"));
  EXPECT_FALSE(is_sim_program(""));
}

// The scan thread leaves a pass out only while no process or thread was made since a pass
// that read every process; a process made since, or one left unread, is still adopted.
TEST(OwnedScan, APassIsLeftOutOnlyWhileNothingWasMade) {
  testutil::TempDir app;
  auto sh = make_shared_state(app.path());
  struct Pass {
    std::optional<uint64_t> newest;
    std::vector<platform::SnapshotRow> rows;  // below the shell (pid 100)
    bool scanned;
    std::vector<uint32_t> owned;  // the pids owned after the pass
  };
  // c_unread and c are the same pid 400; a creation time of 0 means that the time could not be
  // read.
  const platform::SnapshotRow a{"core", 10, 200, 100}, b{"helper", 20, 300, 100}, c_unread{"late", 0, 400, 100},
      c{"late", 40, 400, 100};
  // Each row is one wake-up of the scan. Rows four and five share the newest id 7, yet the fifth
  // must scan because 400 was unread; the sixth may then be left out.
  const std::vector<Pass> passes = {
      {5, {a}, true, {200}},
      {5, {a}, false, {200}},                // nothing made since
      {6, {a, b}, true, {200, 300}},         // b was made
      {7, {a, b, c_unread}, true, {200, 300}},
      {7, {a, b, c}, true, {200, 300, 400}},  // the last pass left c unread
      {7, {a, b, c}, false, {200, 300, 400}},
      {std::nullopt, {a, b, c}, true, {200, 300, 400}},  // unknown: always a pass
      {std::nullopt, {a, b, c}, true, {200, 300, 400}},
  };
  size_t at = 0;
  // Counts calls for the process family since the last wake-up, which shows whether a pass really
  // ran.
  int families = 0;
  ProcessProbe probe = table_probe({}, {});
  probe.newest_id = [&] { return passes[at].newest; };
  probe.family = [&](const std::vector<uint32_t>& roots) {
    ++families;
    std::vector<platform::SnapshotRow> rows = passes[at].rows;
    // The shell's own row is added to each table, so the rows above need to list only what lies
    // below it.
    rows.push_back({"ombrik", 1, 100, 1});
    return family_in(rows, roots);
  };
  probe.name = [&](uint32_t pid) {
    for (const auto& r : passes[at].rows) {
      if (r.pid == pid) return r.name;
    }
    return std::string();
  };
  probe.alive = [](uint32_t) -> std::optional<uint64_t> { return std::nullopt; };
  size_t wakes = 0;
  owned_process_scan(sh, probe, [&](std::chrono::milliseconds) {
    // The callback runs before each pass, so the first call has nothing to check and each later
    // call checks the pass just before it.
    if (wakes > 0) {
      SCOPED_TRACE("pass " + std::to_string(at + 1));
      EXPECT_EQ(families, passes[at].scanned ? 1 : 0);
      std::vector<uint32_t> owned;
      {
        std::lock_guard lock(sh->owned.lock);
        for (const auto& e : sh->owned.entries) owned.push_back(e.pid);
      }
      // The list is in order of adoption, while the expected pids are ascending.
      std::sort(owned.begin(), owned.end());
      EXPECT_EQ(owned, passes[at].owned);
      // Moving on here, before the callback returns, lets the probe answer from the next row in
      // the coming pass.
      ++at;
    }
    families = 0;
    ++wakes;
    // Returning false after the last row ends the scan loop.
    return at < passes.size();
  });
  // Guards against a loop that ended early and left rows unchecked.
  EXPECT_EQ(at, passes.size());
}
