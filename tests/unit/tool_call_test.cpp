/*
 * Runs shell scripts in place of the core tool and checks the JSON that the untimed and the timed
 * helper calls return. StubCore writes a script to core/ombrik-core in a temporary folder and
 * fills the ToolPlace that leads the calls to it. Scripts that are meant to outlast a limit first
 * write a process id beside themselves, so the test can look afterwards whether that process is
 * gone. The command test builds its own ToolPlace and changes the folder step by step to show
 * which program is chosen.
 */
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "common/text.h"
#include "supervisor/tool_call.h"
#include "test_util.h"

using json = nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A line counts when, with the blanks around it trimmed, the whole of it is one JSON object. For
// "{"ok":true} done" followed by "{"ok":1}" the first line is passed over because of its tail, and
// the answer is {"ok":1}. Arrays do not count, while an empty object does.
TEST(ParseHelperAnswer, FirstWholeObjectLineWins) {
  struct Case {
    const char* name;
    std::string text;
    json answer;
  };
  const json no_answer = {{"error", "no_answer"}, {"ok", false}};
  const std::vector<Case> cases = {
      {"progress then two objects", "working...\n{\"ok\":true,\"n\":1}\n{\"ok\":false}\n", {{"n", 1}, {"ok", true}}},
      {"spaces around", "   {\"ok\":true}  \t\n", {{"ok", true}}},
      {"text after the object", "{\"ok\":true} done\n", no_answer},
      {"text after, later line ok", "{\"ok\":true} done\n{\"ok\":1}", {{"ok", 1}}},
      {"broken off", "{\"ok\":tr", no_answer},
      {"windows line ends", "log\r\n{\"ok\":true}\r\n", {{"ok", true}}},
      {"final line without feed", "a\n{\"x\":[1,2]}", {{"x", {1, 2}}}},
      {"blank and array lines", "\n\n[1,2]\n{}\n", json::object()},
      {"unicode spaces", "\xC2\xA0\xE3\x80\x80{\"ok\":true}\xE2\x80\xA8", {{"ok", true}}},
      {"nothing", "", no_answer},
      {"only text", "hello\nworld", no_answer},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_helper_answer(c.text), c.answer) << c.name;
  }
  // The JSON library keeps object keys sorted, so the dumped text has "error" before "ok" whatever
  // order they were set in.
  EXPECT_EQ(helper_error_answer("timeout").dump(), R"({"error":"timeout","ok":false})");
}

namespace {

void write_script(const fs::path& p, const std::string& body) {
  testutil::write_file(p, "#!/bin/sh\n" + body + "\n");
  // Replaces the mode with 0750. Without the execute bits the script could not be started as a
  // program.
  fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// A shell folder with a stub core tool in core/ beside the executable.
struct StubCore {
  testutil::TempDir dir;
  ToolPlace place;

  explicit StubCore(const std::string& body) {
    place.exe_path = dir.path() / "ombrik";
    place.search_path = "";
    write_script(dir.path() / "core" / "ombrik-core", body);
  }
};

// The pid a stub wrote down; none when it was ended before it got that far.
std::optional<uint32_t> stub_pid(const StubCore& core) {
  // The shell's echo ends the number with a line feed, which is stripped before parsing. Text that
  // is still no number, such as that of a file not yet filled, gives nullopt.
  std::string s = testutil::read_file(core.dir.path() / "core" / "pid");
  while (!s.empty() && s.back() == '\n') s.pop_back();
  uint64_t pid = 0;
  if (!parse_u64(s, pid)) return std::nullopt;
  return static_cast<uint32_t>(pid);
}

}  // namespace

// Each script runs twice, once without a limit and once with 20 seconds, and both calls must give
// the same answer. The first script echoes its own words, which shows that "tool" is put before
// the caller's three.
TEST(ToolCall, StubAnswers) {
  struct Case {
    const char* name;
    std::string script;
    json answer;
  };
  const json no_answer = {{"error", "no_answer"}, {"ok", false}};
  const std::vector<Case> cases = {
      {"answers with its words", R"(echo "starting"; echo "{\"ok\":true,\"args\":\"$*\"}"; echo '{"ok":false}')",
       {{"args", "tool updater status --x=1"}, {"ok", true}}},
      {"answers late", R"(sleep 1; echo '{"ok":true,"late":true}')", {{"late", true}, {"ok", true}}},
      {"garbage", R"(echo 'hello {not json'; echo '{"cut":')", no_answer},
      {"nothing at all", "exit 4", no_answer},
      {"windows line ends", R"(printf 'x\r\n{"ok":true}\r\n')", {{"ok", true}}},
  };
  const ToolWords words = {"updater", "status", "--x=1"};
  for (const auto& c : cases) {
    StubCore core(c.script);
    EXPECT_EQ(run_helper_json(words, core.place), c.answer) << "untimed: " << c.name;
    EXPECT_EQ(run_helper_timed(words, {}, 20, core.place), c.answer) << "timed: " << c.name;
  }
}

// The byte 0xFF can occur in no UTF-8 text. The untimed call passes over that line and takes the
// object on the next one, while the timed call gives no_answer for the same output.
TEST(ToolCall, InvalidUtf8OutputIsReadOnlyWithoutALimit) {
  StubCore core(R"(printf '\377\n{"ok":true}\n')");
  EXPECT_EQ(run_helper_json({"x"}, core.place), json({{"ok", true}}));
  EXPECT_EQ(run_helper_timed({"x"}, {}, 20, core.place), json({{"error", "no_answer"}, {"ok", false}}));
}

// The request has no line feed at its end, so the script's read returns only once standard input
// is closed; a call that kept the pipe open would hang here. The script puts the text into its
// answer unquoted, which is why "got" comes back as an object and not as a string.
TEST(ToolCall, RequestTextAndEnvironmentReachTheChild) {
  StubCore core(R"(read -r line; echo "{\"got\":$line,\"app\":\"$OMBRIK_APP_DIR\"}")");
  const json answer =
      run_helper_with_input({"engineer", "ask"}, R"({"q":"fuel?"})", {{"OMBRIK_APP_DIR", "/tmp/app"}}, core.place);
  EXPECT_EQ(answer, json({{"app", "/tmp/app"}, {"got", {{"q", "fuel?"}}}}));
  EXPECT_EQ(run_helper_timed_with_input({"engineer", "ask"}, R"({"q":"fuel?"})", {{"OMBRIK_APP_DIR", "/tmp/app"}},
                                        20, core.place),
            answer);
}

TEST(ToolCall, LargeRequestAndAnswerDoNotDeadlock) {
  // The child echoes as it reads, so both pipes fill up unless the call feeds and
  // collects at the same time.
  StubCore core("cat");
  // 1 << 20 is 1,048,576 letters, far more than a pipe holds by default on Linux (64 KiB).
  std::string big = "{\"pad\":\"" + std::string(1 << 20, 'a') + "\"}\n";
  const json answer = run_helper_with_input({"x"}, big, {}, core.place);
  ASSERT_TRUE(answer.contains("pad"));
  EXPECT_EQ(answer["pad"].get<std::string>().size(), 1u << 20);
}

TEST(ToolCall, TimedCallEndsAChildThatNeverAnswers) {
  // exec replaces the shell but keeps its process id, so the number written by echo $$ is also
  // that of the sleep that has to be ended.
  StubCore core("echo $$ > \"$(dirname \"$0\")/pid\"; exec sleep 60");
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(run_helper_timed({"updater", "on-close"}, {}, 1, core.place),
            json({{"error", "timeout"}, {"ok", false}}));
  const auto took = std::chrono::steady_clock::now() - t0;
  // At least the 1 second limit must pass, and 15 seconds leaves room for a slow machine while
  // staying well under the child's 60 second sleep.
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 15s);
  if (auto pid = stub_pid(core)) {
    EXPECT_FALSE(platform::process_alive(*pid).has_value()) << "the tool child is gone";
  }
}

TEST(ToolCall, TimedCallEndsAChildThatAnsweredButLingers) {
  // The sleep closes its standard output with >&-, so the output ends while the process lives on.
  // The limit then has to end the process without losing the answer already read.
  StubCore core(R"(echo $$ > "$(dirname "$0")/pid"; echo '{"ok":true}'; exec sleep 60 >&-)");
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(run_helper_timed({"updater", "on-close"}, {}, 1, core.place), json({{"ok", true}}));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 15s);
  const auto pid = stub_pid(core);
  // The script writes its id before it answers, so once an answer came the id must be there.
  ASSERT_TRUE(pid.has_value());
  EXPECT_FALSE(platform::process_alive(*pid).has_value());
}

TEST(ToolCall, TimedCallIsNotHeldByAGrandchildKeepingTheOutputOpen) {
  // The grandchild inherits the output pipe and outlives the tool child.
  StubCore core(R"((sleep 60 & echo $! > "$(dirname "$0")/pid"); exec sleep 60)");
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(run_helper_timed({"x"}, {}, 1, core.place), json({{"error", "timeout"}, {"ok", false}}));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 15s);
  // Clean up the grandchild (it was started before the limit, so its pid is on its way).
  testutil::wait_until([&] { return stub_pid(core).has_value(); }, 10s);
  if (auto pid = stub_pid(core)) {
    // The creation value goes along with the id, so that a new process which was given the same
    // number is not ended by mistake.
    if (auto created = platform::process_alive(*pid)) platform::terminate_if_same_process(*created, *pid);
  }
}

// The steps build on one another in a single folder: first no program at all, then python3 on the
// search path, then a folder named like the core, and last the core itself.
TEST(ToolCall, HelperCommandForms) {
  testutil::TempDir dir;
  ToolPlace place;
  place.exe_path = dir.path() / "ombrik";
  place.search_path = (dir.path() / "bin").string();

  // Neither the core nor the interpreter: no helper, at once.
  EXPECT_FALSE(helper_command({"a"}, place).ok());
  EXPECT_EQ(run_helper_json({"a"}, place), json({{"error", "no_helper"}, {"ok", false}}));
  EXPECT_EQ(run_helper_timed({"a"}, {}, 5, place), json({{"error", "no_helper"}, {"ok", false}}));

  // The interpreter on the search path, run in the shell's folder.
  write_script(dir.path() / "bin" / "python3", R"(echo "{\"args\":\"$*\",\"cwd\":\"$(pwd)\"}")");
  auto spec = helper_command({"voices", "refresh"}, place);
  ASSERT_TRUE(spec.ok());
  EXPECT_EQ(spec->program, dir.path() / "bin" / "python3");
  EXPECT_EQ(spec->args, (std::vector<std::string>{"-m", "ombrik.beta.tool", "voices", "refresh"}));
  EXPECT_EQ(run_helper_json({"voices", "refresh"}, place),
            json({{"args", "-m ombrik.beta.tool voices refresh"}, {"cwd", dir.path().string()}}));

  // A folder of the core's name is no core.
  fs::create_directories(dir.path() / "core" / "ombrik-core");
  EXPECT_FALSE(core_exe_path(place.exe_path).has_value());
  EXPECT_EQ(helper_command({"x"}, place)->program, dir.path() / "bin" / "python3");
  // The folder has to go first, since the script is written as a file under the same name.
  fs::remove(dir.path() / "core" / "ombrik-core");

  // The core executable beside the shell wins, without a working folder of its own.
  write_script(dir.path() / "core" / "ombrik-core", "echo '{\"core\":true}'");
  spec = helper_command({"voices", "refresh"}, place);
  ASSERT_TRUE(spec.ok());
  EXPECT_EQ(spec->program, dir.path() / "core" / "ombrik-core");
  EXPECT_EQ(spec->args, (std::vector<std::string>{"tool", "voices", "refresh"}));
  // Only the interpreter form is given the shell's folder to run in; for the core the field stays
  // unset.
  EXPECT_FALSE(spec->cwd.has_value());
  EXPECT_EQ(run_helper_json({"x"}, place), json({{"core", true}}));
}

TEST(ToolCall, CorePortPath) {
  EXPECT_EQ(core_port_path("/a/app"), fs::path("/a/app/run/core-port.json"));
}
