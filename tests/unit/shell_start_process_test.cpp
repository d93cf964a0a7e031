// The shell's start as a real process over a temporary application folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "process_test_util.h"
#include "shell/crash_records.h"
#include "shell_fixture.h"
#include "stub_core.h"
#include "supervisor/owned.h"

using json = nlohmann::json;
using testutil::finish_program;
using testutil::log_events;
using testutil::log_fields;
using testutil::read_file;
using testutil::start_program;
using testutil::StubCore;
using testutil::TempDir;
using testutil::write_file;
namespace fs = std::filesystem;

namespace {

// The events of shell.log in file order, keeping only those named.
std::vector<std::string> events_among(const fs::path& app, const std::set<std::string>& names) {
  std::vector<std::string> out;
  std::istringstream lines(read_file(app / "logs/shell.log"));
  for (std::string line; std::getline(lines, line);) {
    // With exceptions switched off a broken line yields a discarded value, which is no object, so
    // it is skipped instead of ending the test.
    const json j = json::parse(line, nullptr, false);
    if (j.is_object() && names.count(j.value("ev", ""))) out.push_back(j["ev"]);
  }
  return out;
}

// Stricter than events_among: a line that isn't a JSON object throws and fails the test, and an
// object without "ev" shows up as an empty name, so nothing in the log goes unnoticed.
std::vector<std::string> all_events(const fs::path& app) {
  std::vector<std::string> out;
  std::istringstream lines(read_file(app / "logs/shell.log"));
  for (std::string line; std::getline(lines, line);) out.push_back(json::parse(line).value("ev", ""));
  return out;
}

// What every process test hands the program: its folder, a logos folder of its own and
// a display of no screen, so the shell runs its windows without an X server.
std::vector<std::pair<std::string, std::string>> test_env(const TempDir& dir) {
  return {{"OMBRIK_LOGOS_DIR", (dir / "logos").string()},
          {"OMBRIK_LOGO_PACK_URL", ""},
          {"QT_QPA_PLATFORM", "offscreen"}};
}

// A shell that runs without the core and ends itself a few seconds after its setup.
std::vector<std::string> shell_args(const fs::path& app) {
  return {"--app-dir", app.string(), "--no-core", "--auto", "3"};
}

// What the run folder held while the shell ran, taken once this run's flag was written.
struct RunFiles {
  std::string owned;
  std::string running_flag;
};

// Starts the program, waits for its end and returns its exit code, or none if there is no code to
// give. The two pointers are optional; asking for the files adds a look into the run folder while
// the shell is still up.
std::optional<uint32_t> run_shell_in(const fs::path& exe, const TempDir& dir, uint32_t* pid = nullptr,
                                     RunFiles* files = nullptr) {
  const fs::path app = dir / "app";
  auto run = start_program(exe, shell_args(app), test_env(dir));
  if (pid) *pid = run.pid;
  if (files) {
    // The flag is written once the window exists; the run lasts seconds beyond it.
    const std::string flag_text = std::to_string(run.pid);
    // A shell started on a loaded machine can take a minute to get there.
    testutil::wait_until(
        [&] {
          // Compares the content, not just the existence, because a test may have left the flag of
          // an earlier run there. EndsLeftoversOfAKilledRun writes "1", which must not end the
          // wait.
          files->running_flag = read_file(running_flag_path(app));
          return files->running_flag == flag_text;
        },
        std::chrono::minutes(3));
    // Read only after the flag carries this run's id, and before the process is awaited, since an
    // orderly end removes the file.
    files->owned = read_file(owned_json_path(app));
  }
  return finish_program(run);
}
}  // namespace

TEST(ShellStartProcess, LogLinesInOrder) {
  // Holds more names than the cases expect. Those that appear in no row, such as
  // leftover_scan_done and previous_run_crashed, make a case fail if they are logged after all.
  const std::set<std::string> watched = {"updater_startup", "updater_apply_at_start", "start", "settings_attention",
                                         "leftover_scan_done", "previous_run_not_closed", "previous_run_crashed"};
  struct Case {
    const char* name;
    std::function<void(const fs::path& app)> prepare;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"clean first start", [](const fs::path&) {}, {"updater_startup", "start"}},
      {"damaged settings file",
       [](const fs::path& app) { write_file(app / "settings/settings.json", "{\"shell\": "); },
       {"updater_startup", "start", "settings_attention"}},
      {"an update just installed",
       [](const fs::path& app) {
         // A pending update record and a port file from before must not add a watched event: the
         // expected list is the same as for a clean first start.
         write_file(app / "updater/pending.json", R"({"version":"0.0.168"})");
         write_file(app / "run/core-port.json", R"({"port":8775})");
       },
       {"updater_startup", "start"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path app = dir / "app";
    c.prepare(app);
    uint32_t pid = 0;
    RunFiles files;
    EXPECT_EQ(run_shell_in(OMBRIK_EXE, dir, &pid, &files), 0u);
    EXPECT_EQ(events_among(app, watched), c.events) << read_file(app / "logs/shell.log");

    const auto start = log_events(app, "start");
    // Needed before start[0] is used, and it also proves that one run logs its start once.
    ASSERT_EQ(start.size(), 1u);
    // The id from starting the program has to turn up in the log, in the owned record and in the
    // running flag, which ties all three to this very process.
    EXPECT_EQ(start[0]["pid"], pid);
    EXPECT_GT(start[0]["created"].get<uint64_t>(), 0u);
    EXPECT_EQ(log_fields(log_events(app, "updater_startup").at(0)),
              json({{"restored", false}, {"applying", false}, {"error", ""}}));
    const json owned = json::parse(files.owned);
    EXPECT_EQ(owned["shell"]["pid"], pid);
    // The id alone could be given to a later process, so the record also holds the creation time,
    // and it must be the same one the log names.
    EXPECT_EQ(owned["shell"]["created"], start[0]["created"]);
    EXPECT_EQ(files.running_flag, std::to_string(pid));
    // An orderly end leaves neither behind.
    EXPECT_FALSE(fs::exists(running_flag_path(app)));
    EXPECT_FALSE(fs::exists(owned_json_path(app)));
  }
}

// Both rows exit with 0, so the exit code can't tell them apart; the log and the run folder show
// how far each start got.
TEST(ShellStartProcess, UpdaterDecidesAtStart) {
  struct Case {
    const char* name;
    std::string beta;    // beta.json beside the program; empty: none
    std::string answer;  // the stub updater's answer line
    // Whether the stub's record of calls must exist, that is, whether the shell ran the tool for
    // its updater at all.
    bool asked;
    bool started;
  };
  const std::vector<Case> cases = {
      {"applying ends the start", "", R"({"applying":true,"ok":true,"restored":false})", true, false},
      {"switched off by a text", R"({"inapp_updates":"off"})", R"({"applying":true,"ok":true})", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StubCore core;
    // Only the updater's call counts: Home's cards run other roles of the tool.
    core.set_tool("if [ \"$2\" = updater ]; then\n" + core.record() + "fi\necho '" + c.answer + "'");
    // The program is run from a copy in the stub's folder, which is also where beta.json goes, so
    // the settings beside the real program play no part.
    const fs::path exe = core.copy_program();
    if (!c.beta.empty()) write_file(core.dir / "beta.json", c.beta);
    TempDir dir;
    const fs::path app = dir / "app";
    // A record without a running shell: it doesn't refuse the start, and its exact text shows
    // later whether the start got as far as replacing it.
    const std::string earlier = R"({"owned":[],"shell":null,"version":1})";
    write_file(owned_json_path(app), earlier);

    EXPECT_EQ(run_shell_in(exe, dir), 0u);
    EXPECT_EQ(fs::exists(core.calls()), c.asked);
    const std::vector<std::string> events = all_events(app);
    if (c.started) {
      // With in-app updates off the updater leaves no event, and the start goes on although the
      // stub would have answered "applying".
      EXPECT_EQ(std::count(events.begin(), events.end(), "updater_startup"), 0);
      EXPECT_EQ(std::count(events.begin(), events.end(), "start"), 1);
    } else {
      // When the updater is applying, these two events are the whole log. The shell ends before it
      // records itself, so the earlier record keeps its text and no running flag appears.
      EXPECT_EQ(events, (std::vector<std::string>{"updater_startup", "updater_apply_at_start"}));
      EXPECT_EQ(read_file(owned_json_path(app)), earlier);
      EXPECT_FALSE(fs::exists(running_flag_path(app)));
    }
  }
}

TEST(ShellStartProcess, TwoShellsAtOnceOnlyOneRuns) {
  // The updater call holds both starts for a while, so they overlap.
  StubCore core;
  core.set_tool("sleep 2\necho '{\"applying\":false,\"ok\":true}'");
  const fs::path exe = core.copy_program();
  TempDir dir;
  const fs::path app = dir / "app";
  auto a = start_program(exe, shell_args(app), test_env(dir));
  auto b = start_program(exe, shell_args(app), test_env(dir));
  const auto code_a = finish_program(a);
  const auto code_b = finish_program(b);
  // Both codes must be there before they are dereferenced below.
  ASSERT_TRUE(code_a && code_b);
  // Either process may win, so the codes are compared without regard to order: 0 for the shell
  // that ran and 4 for the refused one.
  ASSERT_EQ(std::multiset<uint32_t>({*code_a, *code_b}), (std::multiset<uint32_t>{0, 4}));
  // Works out the winner from the exit codes. If a ended with 0 and b with 4, a.pid is the running
  // shell and b.pid the refused one.
  const uint32_t ran = *code_a == 0 ? a.pid : b.pid;
  const uint32_t refused = *code_a == 0 ? b.pid : a.pid;

  // The refused shell's show request was answered by the running one.
  EXPECT_EQ(log_events(app, "shown_for_second_start").size(), 1u) << refused;
  // The running shell removes the request once it has answered it; one left behind would still be
  // waiting to be answered.
  EXPECT_FALSE(fs::exists(show_request_path(app)));
  const auto starts = log_events(app, "start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]["pid"], ran);
  const auto already = log_events(app, "already_running");
  ASSERT_EQ(already.size(), 1u);
  // This line names the shell that is already there, not the one that was refused.
  EXPECT_EQ(already[0]["pid"], ran);
  EXPECT_EQ(log_events(app, "second_start").size(), 1u);
  EXPECT_EQ(log_events(app, "updater_startup").size(), 1u) << "the refused shell asked the updater";
  EXPECT_EQ(log_events(app, "shutdown_end").size(), 1u) << "the running shell ended in order";
}

// The test process itself plays the running shell: its id is alive and the recorded creation time
// is its own, so the record describes a live shell and the start is refused with code 4.
TEST(ShellStartProcess, RecordedRunningShellRefusesTheStart) {
  TempDir dir;
  const fs::path app = dir / "app";
  const uint32_t me = platform::current_pid();
  // Kept as text so that the file can be compared byte for byte afterwards; a refused start must
  // not even reformat the record of the running shell.
  const std::string owned = json{{"owned", json::array()},
                                 {"shell", {{"created", *platform::process_alive(me)}, {"pid", me}}},
                                 {"version", 1}}
                                .dump(2);
  write_file(owned_json_path(app), owned);
  uint32_t pid = 0;
  EXPECT_EQ(run_shell_in(OMBRIK_EXE, dir, &pid), 4u);
  EXPECT_EQ(read_file(owned_json_path(app)), owned);
  // Nothing answers here, because the recorded process is this test and no shell, so the request
  // stays and can be read: it holds the id of the refused process.
  EXPECT_EQ(read_file(show_request_path(app)), std::to_string(pid));
  const std::vector<std::string> events = all_events(app);
  ASSERT_GE(events.size(), 2u);
  // Only the last two events are fixed; whatever the start logs before it finds the other shell is
  // left open.
  EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
            (std::vector<std::string>{"already_running", "second_start"}));
  EXPECT_EQ(log_events(app, "already_running").at(0)["pid"], me);
}

// Two live processes stand in the record of a shell that is gone. One matches its entry and must
// be ended; the other has the recorded id but another creation time, so it has to be taken for a
// stranger and left running.
TEST(ShellStartProcess, EndsLeftoversOfAKilledRun) {
  testutil::Child overlay({"/bin/sleep", "3600"});
  testutil::Child reused({"/bin/sleep", "3600"});
  TempDir dir;
  const fs::path app = dir / "app";
  const uint32_t me = platform::current_pid();
  // Adding 1 to a creation time makes an entry that looks like a reused id. The same is done to
  // the shell's entry, so this test process isn't taken for a running shell, as it is in
  // RecordedRunningShellRefusesTheStart.
  const json owned = {
      {"owned",
       {{{"created", overlay.created()}, {"name", "Ombrik.exe"}, {"parent", 1}, {"pid", overlay.pid()},
         {"role", "overlay:relative"}},
        {{"created", reused.created() + 1}, {"name", "Ombrik.exe"}, {"parent", 1}, {"pid", reused.pid()},
         {"role", "overlay:fuel"}}}},
      // The earlier shell is gone: its id is alive only with another creation time.
      {"shell", {{"created", *platform::process_alive(me) + 1}, {"pid", me}}},
      {"version", 1}};
  write_file(owned_json_path(app), owned.dump());
  // The flag a killed run leaves behind; it leads to the previous_run_not_closed event checked
  // below.
  write_file(running_flag_path(app), "1");

  RunFiles files;
  EXPECT_EQ(run_shell_in(OMBRIK_EXE, dir, nullptr, &files), 0u);
  EXPECT_FALSE(platform::process_alive(overlay.pid()).has_value());
  // Guards against ending by id alone, which could hit a process that has nothing to do with the
  // shell.
  EXPECT_TRUE(platform::process_alive(reused.pid()).has_value());
  const auto done = log_events(app, "leftover_scan_done");
  ASSERT_EQ(done.size(), 1u);
  // Two entries were listed but found is 1: the one with the wrong creation time isn't counted as
  // a leftover at all.
  EXPECT_EQ(log_fields(done[0]), json({{"found", 1}, {"overlays_ended", 1}, {"overlays_still_running", 0}}));
  EXPECT_EQ(log_events(app, "leftover_found").at(0)["pid"], overlay.pid());
  EXPECT_EQ(log_events(app, "previous_run_not_closed").size(), 1u);
  // Neither leftover is listed any more; what the shell lists is its own.
  const json now = json::parse(files.owned);
  // The first entry is read next, so an empty list must stop the test here.
  ASSERT_FALSE(now["owned"].empty());
  EXPECT_EQ(now["owned"][0]["role"], "shell");
  for (const json& e : now["owned"]) {
    EXPECT_NE(e["pid"], overlay.pid());
    EXPECT_NE(e["pid"], reused.pid());
  }
}

TEST(ShellStartProcess, CrashOfThePreviousRunIsReportedAndKept) {
  TempDir dir;
  const fs::path app = dir / "app";
  // In a raw string \n stays two characters, so the marker is one line of valid JSON. The log and
  // the report are both expected to carry this text unchanged.
  const std::string marker = R"({"at":1700000000,"detail":"panicked at src/x.cpp:1:2:\nboom","what":"panic"})";
  write_file(crash_marker_path(app), marker);
  // Marker and flag are both present, and the crash takes precedence: previous_run_crashed is
  // logged and previous_run_not_closed is not.
  write_file(running_flag_path(app), "12");
  std::string core_log;
  // Numbered lines show where the report cuts the log. Of 1000 lines the last 300 are kept, 701 to
  // 1000.
  for (int i = 1; i <= 1000; ++i) core_log += "core " + std::to_string(i) + "\n";
  write_file(app / "logs/core.log", core_log);

  EXPECT_EQ(run_shell_in(OMBRIK_EXE, dir), 0u);
  EXPECT_FALSE(fs::exists(crash_marker_path(app)));
  EXPECT_TRUE(log_events(app, "previous_run_not_closed").empty());
  const auto crashed = log_events(app, "previous_run_crashed");
  ASSERT_EQ(crashed.size(), 1u);
  EXPECT_EQ(crashed[0]["level"], "warn");
  EXPECT_EQ(log_fields(crashed[0]), json({{"kept", crash_last_log_path(app).string()}, {"why", marker}}));
  const std::string report = read_file(crash_last_log_path(app));
  // The report opens with the marker, and the shell log follows it directly.
  EXPECT_EQ(report.rfind("===== crash\n" + marker + "\n===== shell.log\n", 0), 0u) << report;
  // Searching for the heading together with "core 701" proves that the kept part starts exactly
  // there.
  const size_t core_at = report.find("===== core.log\ncore 701\n");
  ASSERT_NE(core_at, std::string::npos) << report;
  // "core 1000" and its line break are 10 characters, so this checks that the core log comes last
  // and is complete to its end.
  EXPECT_EQ(report.substr(report.size() - 10), "core 1000\n");
  EXPECT_EQ(report.find("core 700\n"), std::string::npos);
}

// The install role does its one job and ends: the log holds two events and none of a normal start,
// and the --overlay argument given with it has no effect.
TEST(ShellStartProcess, InstallLogosRole) {
  struct Case {
    const char* name;
    std::string url;
    const char* last_event;
  };
  const std::vector<Case> cases = {
      {"with an address", "https://packs.example/logos.json", "setup_logo_pack"},
      {"without an address", "", "logo_pack_skipped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path app = dir / "app";
    auto run = start_program(OMBRIK_EXE, {"--install-logos", "--overlay", "fuel", "--app-dir", app.string()},
                             {{"OMBRIK_LOGOS_DIR", (dir / "logos").string()}, {"OMBRIK_LOGO_PACK_URL", c.url}});
    // A failed download isn't a failed run: the exit code is 0 in both rows, even though the first
    // ends with an error in its result.
    EXPECT_EQ(finish_program(run), 0u);
    const std::vector<std::string> events = all_events(app);
    EXPECT_EQ(events, (std::vector<std::string>{"setup_logo_pack_start", c.last_event}));
    // The log says whether an address was given as a yes or no, and that must agree with the row.
    EXPECT_EQ(log_events(app, "setup_logo_pack_start").at(0)["url_set"], !c.url.empty());
    if (!c.url.empty()) {
      const json line = log_fields(log_events(app, "setup_logo_pack").at(0));
      EXPECT_EQ(line["count"], 0);
      // The stand-in core cannot download; its last object line is the result.
      const json result = json::parse(line["result"].get<std::string>());
      // "done" says that the work has ended, not that it succeeded; the error stands beside it,
      // and the count of 0 above fits that.
      EXPECT_EQ(result["done"], true);
      EXPECT_EQ(result["error"], "this core cannot download packs");
    }
    // An overlay log here would mean that the program had started the fuel overlay instead of just
    // installing.
    EXPECT_FALSE(fs::exists(app / "logs/overlay-fuel.log"));
  }
}
