#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "process_test_util.h"

using namespace std::chrono_literals;
using testutil::Child;

namespace {

uint64_t file_time_now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return platform::kFileTimeUnixEpoch + static_cast<uint64_t>(ts.tv_sec) * 10000000ULL +
         static_cast<uint64_t>(ts.tv_nsec) / 100;
}

std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  return out;
}

platform::SpawnSpec captured() {
  platform::SpawnSpec spec;
  spec.output = platform::SpawnSpec::Output::capture;
  return spec;
}

}  // namespace

TEST(ProcessIdentity, CreationTimeIsWallClockInWindowsUnits) {
  Child c({"sleep", "30"});
  ASSERT_TRUE(c.proc().valid());
  const auto created = platform::process_alive(c.pid());
  ASSERT_TRUE(created.has_value());
  // Within a minute of now (the boot time in /proc/stat has whole-second precision).
  const uint64_t now = file_time_now();
  EXPECT_LT(*created, now + 600000000ULL);
  EXPECT_GT(*created, now - 600000000ULL);
  EXPECT_EQ(platform::process_alive(c.pid()), created) << "stable between reads";
  EXPECT_EQ(platform::process_alive(platform::current_pid()).has_value(), true);
  EXPECT_FALSE(platform::process_alive(0).has_value());
}

TEST(ProcessIdentity, EndsOnlyTheProcessWithTheRecordedCreationTime) {
  Child c({"sleep", "30"});
  ASSERT_NE(c.created(), 0u);

  // The id now belongs to a process other than the one recorded: it must survive.
  EXPECT_FALSE(platform::terminate_if_same_process(c.created() - 10000000ULL, c.pid()));
  EXPECT_FALSE(platform::terminate_if_same_process(c.created() + 1, c.pid()));
  auto still = c.proc().try_wait();
  ASSERT_TRUE(still);
  EXPECT_FALSE(still->has_value()) << "the unrelated process was ended";
  EXPECT_EQ(platform::process_alive(c.pid()), c.created());

  EXPECT_TRUE(platform::terminate_if_same_process(c.created(), c.pid()));
  EXPECT_EQ(testutil::exit_code_within(c.proc()), std::optional<uint32_t>(1u))
      << "a process the shell ended reports exit code 1";
  EXPECT_FALSE(platform::process_alive(c.pid()).has_value());
  EXPECT_FALSE(platform::terminate_if_same_process(c.created(), c.pid()));
}

TEST(ProcessIdentity, ExitCodes) {
  struct Case {
    const char* script;
    uint32_t code;
  };
  const Case cases[] = {
      {"exit 0", 0},
      {"exit 7", 7},
      {"exit 255", 255},
      {"kill -SEGV $$", 0xC000000BU},
      {"kill -TERM $$", 0xC000000FU},
      {"kill -KILL $$", 0xC0000009U},  // killed, but not by us
      {"kill -INT $$", 0xC000013AU},
  };
  for (const auto& c : cases) {
    Child child({"sh", "-c", c.script});
    ASSERT_TRUE(child.proc().valid()) << c.script;
    EXPECT_EQ(testutil::exit_code_within(child.proc()), std::optional<uint32_t>(c.code)) << c.script;
  }
}

TEST(ProcessIdentity, AnEndedButUnreapedChildIsNotAliveAndKeepsItsCode) {
  Child c({"sh", "-c", "exit 3"});
  ASSERT_TRUE(c.proc().valid());
  const uint32_t pid = c.pid();
  // It stays a zombie until we reap it; by then it no longer counts as alive.
  ASSERT_TRUE(testutil::wait_until([&] { return !platform::process_alive(pid).has_value(); }));
  EXPECT_FALSE(platform::terminate_if_same_process(c.created(), pid));
  EXPECT_FALSE(c.proc().terminate());
  EXPECT_FALSE(platform::process_times_memory(pid).has_value());
  EXPECT_EQ(testutil::exit_code_within(c.proc()), std::optional<uint32_t>(3u));
}

TEST(ProcessSpawn, StreamsWorkingFolderAndEnvironment) {
  testutil::TempDir dir;
  platform::SpawnSpec spec = captured();
  spec.input = platform::SpawnSpec::Input::pipe;
  spec.cwd = dir.path();
  spec.env = {{"OMBRIK_TEST_VALUE", "forty two"}, {"HOME", "/nowhere"}};
  Child c({"sh", "-c", "read line; pwd; echo \"$line|$OMBRIK_TEST_VALUE|$HOME\""}, spec);
  ASSERT_TRUE(c.proc().valid());
  ASSERT_TRUE(c.proc().write_stdin("hello\n").ok());
  c.proc().close_stdin();
  const int out = c.proc().take_stdout();
  const std::string text = read_all(out);
  ::close(out);
  EXPECT_EQ(text, dir.path().string() + "\nhello|forty two|/nowhere\n");
  EXPECT_EQ(testutil::exit_code_within(c.proc()), std::optional<uint32_t>(0u));
}

TEST(ProcessSpawn, InheritsOnlyTheStandardStreams) {
  // A descriptor opened without close-on-exec must still not reach the child.
  const int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  platform::SpawnSpec spec = captured();
  spec.input = platform::SpawnSpec::Input::pipe;
  Child c({"sleep", "30"}, spec);
  ::close(leaky);
  ASSERT_TRUE(c.proc().valid());
  // The loader opens and closes files while the program starts; a leaked
  // descriptor stays for good.
  std::vector<std::string> fds;
  auto only_standard_streams = [&] {
    fds.clear();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(c.pid()) + "/fd", ec)) {
      fds.push_back(e.path().filename().string());
    }
    std::sort(fds.begin(), fds.end());
    return fds == std::vector<std::string>{"0", "1", "2"};
  };
  testutil::wait_until(only_standard_streams);
  EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
}

TEST(ProcessSpawn, WritesToAChildNeverBlockOrKillUs) {
  platform::SpawnSpec spec;
  spec.input = platform::SpawnSpec::Input::pipe;
  Child reader_gone({"sh", "-c", "exec 0<&-; exec sleep 30"}, spec);
  Child not_reading({"sleep", "30"}, spec);

  // A child that does not read: the pipe fills and the write fails at once.
  const std::string big(1 << 20, 'x');
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(not_reading.proc().write_stdin(big).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);

  // A child that closed its input: the write fails instead of raising SIGPIPE.
  ASSERT_TRUE(testutil::wait_until([&] { return !reader_gone.proc().write_stdin("line\n").ok(); }));
}

TEST(ProcessSpawn, MissingProgramFailsToStart) {
  platform::SpawnSpec spec;
  spec.program = "/nonexistent/ombrik-nothing";
  EXPECT_FALSE(platform::spawn_process(spec).ok());
  spec.program = "ombrik-no-such-program-on-path";
  EXPECT_FALSE(platform::spawn_process(spec).ok());
  spec.program = "sleep";
  spec.cwd = "/nonexistent/folder";
  EXPECT_FALSE(platform::spawn_process(spec).ok());
}

TEST(ProcessSnapshot, ListsChildrenWithTheirFullExecutableName) {
  testutil::TempDir dir;
  // Longer than the kernel's 15-character process name.
  const auto exe = dir.path() / "QtWebEngineProcessLongName";
  std::filesystem::copy_file("/bin/sleep", exe);
  std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
  Child c({exe.string(), "30"});
  ASSERT_TRUE(c.proc().valid());

  const auto rows = platform::process_snapshot();
  ASSERT_FALSE(rows.empty());
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.pid < b.pid; }));
  auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.pid == c.pid(); });
  ASSERT_NE(it, rows.end());
  EXPECT_EQ(it->name, "QtWebEngineProcessLongName");
  EXPECT_EQ(it->parent, platform::current_pid());
  EXPECT_EQ(it->created, c.created());
}

// A program is found by its executable's file name, or by the program its command line
// starts with, a Windows path included (a Windows program run through a compatibility
// layer looks so); a name only further on in the command line is no match.
TEST(ProcessSnapshot, FindsProgramsByExecutableOrByTheProgramTheirCommandLineNames) {
  testutil::TempDir dir;
  const auto exe = dir.path() / "OmbrikProbeExe";
  std::filesystem::copy_file("/bin/sleep", exe);
  std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
  Child by_exe({exe.string(), "30"});
  Child by_windows_path({"bash", "-c", R"(exec -a 'C:\Games\Sim\OmbrikProbe.EXE' sleep 30)"});
  Child by_unix_path({"bash", "-c", "exec -a /opt/sim/OmbrikProbe.exe sleep 30"});
  Child named_later({"bash", "-c", "exec sleep 30 OmbrikProbe.exe"});
  for (Child* c : {&by_exe, &by_windows_path, &by_unix_path, &named_later}) ASSERT_TRUE(c->proc().valid());

  const auto probe = [](std::string_view name) { return name == "OmbrikProbeExe" || name == "OmbrikProbe.EXE" ||
                                                        name == "OmbrikProbe.exe"; };
  std::vector<uint32_t> found;
  // The shells replace themselves with sleep a moment after they start.
  ASSERT_TRUE(testutil::wait_until([&] {
    found = platform::processes_named(probe);
    return found.size() >= 3;
  }));
  std::sort(found.begin(), found.end());
  std::vector<uint32_t> want = {by_exe.pid(), by_windows_path.pid(), by_unix_path.pid()};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(found, want);
  EXPECT_EQ(platform::processes_named(probe, true).size(), 1u);
  EXPECT_TRUE(platform::processes_named([](std::string_view) { return false; }).empty());
}

TEST(ProcessTimes, MeasuresALiveProcess) {
  const auto self = platform::process_times_memory(platform::current_pid());
  ASSERT_TRUE(self.has_value());
  EXPECT_EQ(self->created, platform::process_alive(platform::current_pid()).value_or(0));
  EXPECT_GT(self->working_set, 1u << 20);
  EXPECT_FALSE(platform::process_times_memory(0).has_value());
  EXPECT_GE(platform::logical_processor_count(), 1u);
}
