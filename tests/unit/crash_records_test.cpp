/*
 * Checks how a crash is recorded and how the next start picks it up. The crash side writes a
 * marker, a small JSON text, through the installed hook or through shell_panic. The start side
 * joins that marker with the tails of the logs into a report, which stays until the dismiss
 * command deletes it. Both sides meet in files under one application folder, so each test that
 * touches files makes its own temporary one. The last tests crash a forked child and read its
 * marker from the parent.
 */
#include <signal.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "shell/crash_records.h"
#include "shell_fixture.h"
#include "webview/commands.h"

using json = nlohmann::json;
using testutil::log_events;
using testutil::log_fields;
using testutil::read_file;
using testutil::TempDir;
using testutil::write_file;
namespace fs = std::filesystem;

namespace {

std::string numbered_lines(int n, const char* end = "\n") {
  std::string out;
  for (int i = 1; i <= n; ++i) out += "line " + std::to_string(i) + end;
  return out;
}

}  // namespace

TEST(CrashRecords, MarkerKeepsTheFirst300Characters) {
  // Two-byte characters: a byte cut would split one.
  const std::string long_detail = std::string(299, 'a') + "\xC3\xA9\xC3\xA9" + "tail";
  // The detail has 299 + 2 + 4 = 305 characters. The cut at 300 keeps one of the two-byte
  // characters whole, which makes 301 bytes.
  const json marker = json::parse(crash_marker_text(1700000000, "panic", long_detail));
  EXPECT_EQ(marker["detail"], std::string(299, 'a') + "\xC3\xA9");
  // A negative time is written as 0. The keys come out in alphabetical order because
  // nlohmann::json stores an object that way.
  EXPECT_EQ(crash_marker_text(-5, "child", "x"), R"({"at":0,"detail":"x","what":"child"})");
  EXPECT_EQ(panic_description("src/a.cpp:3:7", "boom"), "panicked at src/a.cpp:3:7:\nboom");
  EXPECT_EQ(panic_description("src/a.cpp:3:7", ""), "panicked at src/a.cpp:3:7:");
}

TEST(CrashRecords, ReportKeepsTheTailOfEachReadableLog) {
  TempDir dir;
  const fs::path logs = dir / "logs";
  write_file(logs / "shell.log", numbered_lines(10));
  write_file(logs / "core.log", numbered_lines(1000, "\r\n"));
  write_file(logs / "overlay-fuel.log", "ok\n\xff\xfe broken\n");  // not UTF-8: no section
  // The carriage returns before the line feeds of core.log are dropped. This one has no line feed
  // after it and stays, and the report adds the feed itself.
  write_file(logs / "overlay-trackmap.log", "no final feed\r");
  write_file(logs / "overlay-unknown.log", "not in the list\n");

  std::string core_tail;
  // Of the 1000 lines the last 300 are kept, 701 to 1000.
  for (int i = 701; i <= 1000; ++i) core_tail += (i > 701 ? "\n" : "") + std::string("line ") + std::to_string(i);
  const std::string expected = "===== crash\nnot json {\n"
                               "===== shell.log\n" + numbered_lines(10) +
                               "===== core.log\n" + core_tail + "\n"
                               "===== overlay-trackmap.log\nno final feed\r\n";
  EXPECT_EQ(build_crash_report("not json {", logs), expected);
}

TEST(CrashRecords, StartCheckForEachStateOfThePreviousRun) {
  struct Case {
    const char* name;
    bool flag;
    std::optional<std::string> marker;
    bool not_closed;
    bool crashed;
  };
  const std::vector<Case> cases = {
      {"clean end", false, std::nullopt, false, false},
      {"ended from outside", true, std::nullopt, true, false},
      {"crash with flag", true, R"({"at":1,"detail":"panicked at x:1:1:","what":"panic"})", false, true},
      {"child crash after a clean end", false, "child text, not JSON", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const applog::Log log = applog::open_shell_log(dir.path());
    write_file(dir / "logs/core.log", "core says hi\n");
    if (c.flag) write_file(running_flag_path(dir.path()), "999");
    if (c.marker) write_file(crash_marker_path(dir.path()), *c.marker);
    check_previous_run(dir.path(), log, 4242);

    // A marker outranks the flag: with both present the run counts as crashed and not also as not
    // closed.
    EXPECT_EQ(log_events(dir.path(), "previous_run_not_closed").size(), c.not_closed ? 1u : 0u);
    const auto crashed = log_events(dir.path(), "previous_run_crashed");
    ASSERT_EQ(crashed.size(), c.crashed ? 1u : 0u);
    // The marker is consumed at this start, so one crash is not reported again at the next.
    EXPECT_FALSE(fs::exists(crash_marker_path(dir.path())));
    EXPECT_EQ(fs::exists(crash_last_log_path(dir.path())), c.crashed);
    if (c.crashed) {
      // The marker text is passed on raw, so one that is not JSON still gives a report.
      EXPECT_EQ(log_fields(crashed[0]), json({{"kept", crash_last_log_path(dir.path()).string()}, {"why", *c.marker}}));
      const std::string report = read_file(crash_last_log_path(dir.path()));
      EXPECT_EQ(report.rfind("===== crash\n" + *c.marker + "\n", 0), 0u) << report;
      EXPECT_NE(report.find("===== core.log\ncore says hi\n"), std::string::npos) << report;
    }
    // The old 999 is replaced, or the flag is made, for the run that starts now.
    EXPECT_EQ(read_file(running_flag_path(dir.path())), "4242");
  }
}

TEST(CrashRecords, DismissDeletesTheKeptReport) {
  TempDir dir;
  webview::CommandTable table;
  add_crash_commands(table, dir.path());
  auto dismiss = [&] { return webview::dispatch_command(table, "crash_dismiss", ""); };
  // With no report kept the command still succeeds and answers false.
  ASSERT_TRUE(dismiss().ok());
  EXPECT_EQ(*dismiss(), json(false));
  write_file(crash_last_log_path(dir.path()), "report");
  EXPECT_EQ(*dismiss(), json(true));
  EXPECT_FALSE(fs::exists(crash_last_log_path(dir.path())));
}

TEST(CrashRecords, ShowRequestHoldsThePid) {
  TempDir dir;
  write_show_request(dir.path(), 77);
  EXPECT_EQ(read_file(show_request_path(dir.path())), "77");
  remove_stale_show_request(dir.path());
  EXPECT_FALSE(fs::exists(show_request_path(dir.path())));
}

// The hook runs in a forked child of the test (which shares the folder below): each case
// crashes it a different way.
class CrashHookDeathTest : public ::testing::Test {
 protected:
  // The fast style forks without starting the test program again, so the child writes into the
  // same TempDir that the parent reads afterwards.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
  json marker() const {
    const std::string text = read_file(crash_marker_path(dir / "app"));
    return json::parse(text, nullptr, false);
  }
  TempDir dir;
};

TEST_F(CrashHookDeathTest, UncaughtExceptionOnAnotherThread) {
  const fs::path app = dir / "app";
  EXPECT_DEATH(
      {
        install_shell_crash_hook(app);
        std::thread([] { throw std::runtime_error("boom in a worker"); }).join();
      },
      "boom in a worker");
  const json m = marker();
  EXPECT_EQ(m["what"], "panic");
  EXPECT_EQ(m["detail"], "panicked at uncaught exception:\nboom in a worker");
  EXPECT_GT(m["at"].get<int64_t>(), 0);
}

TEST_F(CrashHookDeathTest, FatalSignal) {
  const fs::path app = dir / "app";
  // The child must still die of SIGSEGV itself after the hook has written the marker. The empty
  // pattern accepts any error output.
  EXPECT_EXIT(
      {
        install_shell_crash_hook(app);
        ::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EQ(marker()["detail"], "panicked at fatal signal SIGSEGV:");
}

TEST_F(CrashHookDeathTest, ShellPanicEndsWith101) {
  const fs::path app = dir / "app";
  EXPECT_EXIT(
      {
        install_shell_crash_hook(app);
        shell_panic("shell failed to run: no display");
      },
      ::testing::ExitedWithCode(101), "shell failed to run: no display");
  const std::string detail = marker()["detail"];
  EXPECT_EQ(detail.rfind("panicked at ", 0), 0u) << detail;
  // The place in the text is that of the caller of shell_panic, here this test file.
  EXPECT_NE(detail.find("crash_records_test.cpp:"), std::string::npos) << detail;
  EXPECT_NE(detail.find(":\nshell failed to run: no display"), std::string::npos) << detail;
}
