/*
 * Checks how engineer calls are run, answered and logged, and how the shell follows a flag-set.
 * Stub scripts stand in for the core's tool: the call hands them its arguments, returns their JSON
 * answer and, for a known op, writes a reduced line to shell.log. On a supervisor fixture, a
 * flag-set also brings the setting, child process, hotkey and panel revision in line with
 * flag.json. An off then sends one HTTP request to the port named in the core's port file, so that
 * file must be written before the call. The port reading and the HTTP request are also tested
 * alone.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "shell/engineer_call.h"
#include "hotkeys/action_names.h"
#include "hotkeys/hotkey_state.h"
#include "platform/net.h"
#include "loopback_listener.h"
#include "stub_core.h"
#include "supervisor/tick_duties.h"
#include "supervisor_fixture.h"

using json = nlohmann::json;
using testutil::StubCore;

namespace {

// Compared byte for byte, and its size tells the test servers how much to read before they answer
// or close.
constexpr const char* kStateRequest = "GET /ombrik/engineer/state HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";

using testutil::Listener;

// Binding ids follow the order of action_names(): the action at index 3 has the first id plus 3.
// Looking the name up keeps the tests right when actions are added or moved.
uint32_t ask_key_id() {
  const auto& names = action_names();
  const auto it = std::find(names.begin(), names.end(), "ask_engineer");
  return static_cast<uint32_t>(kFirstActionBindingId + (it - names.begin()));
}

}  // namespace

TEST(EngineerCall, AnswersAndTheirLogLines) {
  struct Case {
    const char* name;
    std::string tool;  // empty: no core tool and no interpreter
    std::string op;
    json answer;
    std::string logged;  // the log line's fields after the event name; empty: nothing logged
  };
  // Only the logged error is reduced; the returned answer keeps its text. `Network Error: 503`
  // loses its capitals, spaces, colon and digits and becomes `etworkrror`. The voice pack error is
  // cut after 24 characters, at `voice_pack_download_inte`. An `ok` of `"yes"` is logged as false,
  // since only the boolean true counts.
  const std::vector<Case> cases = {
      {"unknown op", R"(echo '{"ok":true}')", "flags", {{"error", "unknown"}, {"ok", false}}, ""},
      {"no tool", "", "flag", {{"error", "no_helper"}, {"ok", false}}, R"("op":"flag","ok":false,"error":"no_helper")"},
      {"the tool's answer passes unchanged", R"(echo '{"ok":true,"on":true,"wanted":false}')", "flag",
       {{"ok", true}, {"on", true}, {"wanted", false}}, R"("op":"flag","ok":true,"error":"")"},
      {"error kept to a-z and _", R"(echo '{"ok":false,"error":"Network Error: 503"}')", "key-test",
       {{"ok", false}, {"error", "Network Error: 503"}}, R"("op":"key-test","ok":false,"error":"etworkrror")"},
      {"error cut to 24", R"(echo '{"ok":false,"error":"voice_pack_download_interrupted"}')", "voices-get",
       {{"ok", false}, {"error", "voice_pack_download_interrupted"}},
       R"("op":"voices-get","ok":false,"error":"voice_pack_download_inte")"},
      {"error that is not text", R"(echo '{"ok":false,"error":{"code":7}}')", "preview",
       {{"ok", false}, {"error", {{"code", 7}}}}, R"("op":"preview","ok":false,"error":"")"},
      {"ok must be exactly true", R"(echo '{"ok":"yes","has":true}')", "key-status", {{"ok", "yes"}, {"has", true}},
       R"("op":"key-status","ok":false,"error":"")"},
      {"no JSON line", "echo 'Traceback'", "speech-check", {{"error", "no_answer"}, {"ok", false}},
       R"("op":"speech-check","ok":false,"error":"no_answer")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StubCore core;
    // record() goes ahead of the case's script, so a started tool leaves the calls() file. The
    // unknown op has a working tool as well, and the missing file shows that it was never run.
    if (!c.tool.empty()) core.set_tool(core.record() + c.tool);
    const applog::Log log = applog::open_log(core.dir / "logs", "shell", 2000000, 5);
    EXPECT_EQ(engineer_tool_call(c.op, "{}", core.dir / "app", core.place, 20, log), c.answer);
    const std::string text = testutil::read_file(core.dir / "logs" / "shell.log");
    if (c.logged.empty()) {
      EXPECT_EQ(text.find("engineer_call"), std::string::npos) << text;
      EXPECT_FALSE(std::filesystem::exists(core.calls()));  // nothing started
    } else {
      // The closing brace is part of the text looked for, so a further field after the error would
      // fail the test.
      EXPECT_NE(text.find(R"("ev":"engineer_call",)" + c.logged + "}"), std::string::npos) << text;
    }
  }
}

TEST(EngineerCall, HandsArgsOnStandardInputAndNeverLogsThem) {
  StubCore core;
  // The script puts the line it reads from standard input into `got`, so an equal value there
  // proves how the arguments arrived. The exact list of recorded words below shows that they are
  // not on the command line, where other processes could see them.
  core.set_tool(core.record() + R"(read -r line; echo "{\"ok\":false,\"error\":\"key\",\"got\":$line}")");
  const applog::Log log = applog::open_log(core.dir / "logs", "shell", 2000000, 5);
  const std::string args = R"({"provider":"openai","key":"sk-secret-cloud-key-4711"})";
  const json answer = engineer_tool_call("key-set", args, core.dir / "app", core.place, 20, log);
  EXPECT_EQ(answer["got"], json::parse(args));
  EXPECT_EQ(testutil::recorded_lines(core.calls()),
            (std::vector<std::string>{"tool", "engineer", "key-set", "--app-dir=" + (core.dir / "app").string()}));
  EXPECT_EQ(testutil::read_file(core.dir / "env.txt"), (core.dir / "app").string() + "\n");
  const std::string text = testutil::read_file(core.dir / "logs" / "shell.log");
  EXPECT_NE(text.find(R"("op":"key-set","ok":false,"error":"key")"), std::string::npos) << text;
  // The end of the key and the provider's name are looked for, since the word `key` itself rightly
  // appears in the logged op and error.
  EXPECT_EQ(text.find("4711"), std::string::npos) << text;
  EXPECT_EQ(text.find("openai"), std::string::npos) << text;
}

TEST(EngineerCall, ALimitPerOpAndAHungToolEndedAtIt) {
  struct Limit {
    const char* op;
    int64_t secs;
  };
  for (const Limit& l : {Limit{"voices-get", 600}, Limit{"key-test", 60}, Limit{"preview", 60},
                         Limit{"speech-check", 60}, Limit{"voices-status", 60}, Limit{"flag", 20},
                         Limit{"flag-set", 20}, Limit{"key-set", 20}}) {
    EXPECT_EQ(engineer_call_limit_secs(l.op), l.secs) << l.op;
  }

  // A hung flag-set still leaves the shell following the switch file.
  ShellSettings settings = settings_default();
  settings.ask_engineer_enabled = false;
  testutil::SupervisorFixture f(settings);
  StubCore core("exec sleep 60");
  // The test writes the switch itself because the hung tool never will. The setting starts as
  // false, so finding it true shows that the shell read this file even though the call timed out.
  testutil::write_file(f.app() / "engineer/flag.json", R"({"on":true})");
  // The third member replaces the limit for any op with one second, so the tool's 60-second sleep
  // is cut short without the real 20-second wait.
  const EngineerCallEnv env{core.place, f.env, [](std::string_view) -> int64_t { return 1; }};
  EXPECT_EQ(engineer_call(*f.sh, "flag-set", R"({"on":true})", env), json({{"error", "timeout"}, {"ok", false}}));
  EXPECT_TRUE(copy_settings(*f.sh).ask_engineer_enabled);
  EXPECT_NE(testutil::read_file(f.app() / "logs/shell.log").find(R"("op":"flag-set","ok":false,"error":"timeout")"),
            std::string::npos);
}

TEST(EngineerCall, FlagSetOnAndOffBringTheShellInLine) {
  ShellSettings settings = settings_default();
  settings.ask_engineer_enabled = false;
  settings.action_keys["ask_engineer"] = "Ctrl+Shift+E";
  testutil::SupervisorFixture f(settings);
  f.add_child("ask_engineer");
  Listener core_port;
  ASSERT_NE(core_port.port, 0);
  // The tool writes the switch as the request asks.
  StubCore core(R"(read -r line
mkdir -p "$OMBRIK_APP_DIR/engineer"
case "$line" in *true*) on=true ;; *) on=false ;; esac
echo "{\"on\":$on}" > "$OMBRIK_APP_DIR/engineer/flag.json"
echo '{"ok":true}')");
  const EngineerCallEnv env{core.place, f.env};

  // Later checks are relative to this value: the on and the off must each raise the revision by
  // exactly one.
  const uint64_t revision = panel_revision(f.sh->tick);
  EXPECT_EQ(engineer_call(*f.sh, "flag-set", R"({"on":true})", env), json({{"ok", true}}));
  EXPECT_TRUE(copy_settings(*f.sh).ask_engineer_enabled);
  EXPECT_EQ(json::parse(testutil::read_file(f.app() / "settings/settings.json"))["shell"]["ask_engineer_enabled"], true);
  EXPECT_EQ(f.state("ask_engineer"), ChildState::running);
  EXPECT_EQ(panel_revision(f.sh->tick), revision + 1);
  // Any state but off will do, so the test does not rest on which one the binding reaches.
  EXPECT_NE(hotkey_state(f.sh->hotkeys, ask_key_id()), BindingState::off);
  EXPECT_EQ(core_port.accept_within(std::chrono::milliseconds(0)), -1);  // the core is told only of an off

  // The off finds the listener through this file, so it must be in place before the call.
  testutil::write_file(core_port_path(f.app()), json{{"port", core_port.port}}.dump());
  EXPECT_EQ(engineer_call(*f.sh, "flag-set", R"({"on":false})", env), json({{"ok", true}}));
  // The quit line is written by another process, so it may appear only after the call has
  // returned. The child is then still `stopping`: the call asks it to quit and does not wait for
  // its end.
  EXPECT_TRUE(testutil::wait_until([&] {
    const auto lines = f.lines("ask_engineer");
    return std::find(lines.begin(), lines.end(), "quit") != lines.end();
  }));
  EXPECT_EQ(f.state("ask_engineer"), ChildState::stopping);
  EXPECT_EQ(panel_revision(f.sh->tick), revision + 2);
  // The key is off although ask_engineer_enabled is still true, so the binding follows the switch
  // file as well as the setting.
  EXPECT_EQ(hotkey_state(f.sh->hotkeys, ask_key_id()), BindingState::off);
  EXPECT_TRUE(copy_settings(*f.sh).ask_engineer_enabled);  // an off keeps the overlay's own setting
  // The 60 seconds are only an upper bound for a slow machine; a waiting connection is taken at
  // once.
  const int conn = core_port.accept_within(std::chrono::seconds(60));
  ASSERT_GE(conn, 0);
  EXPECT_EQ(Listener::read_request(conn, std::string(kStateRequest).size()), kStateRequest);
  ::close(conn);
  EXPECT_EQ(core_port.accept_within(std::chrono::milliseconds(0)), -1);  // exactly one request

  // Without a usable port file nothing is sent.
  for (const char* port_file : {"", R"({"port":0})"}) {
    SCOPED_TRACE(port_file);
    std::filesystem::remove(core_port_path(f.app()));
    // The empty string stands for no file: the old one has been removed and none is written. In
    // both cases the call still answers ok, so an unreachable core does not change the tool's
    // answer.
    if (*port_file) testutil::write_file(core_port_path(f.app()), port_file);
    EXPECT_EQ(engineer_call(*f.sh, "flag-set", R"({"on":false})", env), json({{"ok", true}}));
    EXPECT_EQ(core_port.accept_within(std::chrono::milliseconds(0)), -1);
  }
}

TEST(EngineerCall, CorePortOnlyFromAWholeNumberInRange) {
  struct Case {
    const char* file;  // nullptr: no file
    std::optional<uint16_t> port;
  };
  // A byte order mark before the JSON is accepted. The range has to be checked before narrowing to
  // 16 bits: 65536 would wrap to 0 and -1 to 65535, which looks like a valid port. Fractions,
  // numbers in quotes, a bare array and broken JSON give no port.
  const std::vector<Case> cases = {
      {nullptr, std::nullopt},           {R"({"port":8775})", 8775},     {"\xEF\xBB\xBF{\"port\":1}", 1},
      {R"({"port":65535})", 65535},      {R"({"port":0})", std::nullopt}, {R"({"port":65536})", std::nullopt},
      {R"({"port":-1})", std::nullopt},  {R"({"port":8775.5})", std::nullopt}, {R"({"port":"8775"})", std::nullopt},
      {R"([8775])", std::nullopt},       {"{port", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(none)");
    testutil::TempDir dir;
    if (c.file) testutil::write_file(core_port_path(dir.path()), c.file);
    EXPECT_EQ(engineer_core_port(dir.path()), c.port);
  }
}

TEST(LoopbackHttpGet, SendsOneRequestAndReadsABoundedReply) {
  struct Case {
    const char* name;
    std::string reply;  // what the server writes back before closing
    bool answers;       // false: the server reads and stays silent
    std::optional<std::string> got;
  };
  const std::string long_reply = "HTTP/1.0 200 OK\r\n\r\n" + std::string(400, 'x');
  // The reply is returned raw, status line included: of 419 bytes the first 256 are kept, 19 of
  // head and 237 of x. A server that closes without writing gives an empty string, while one that
  // stays silent gives no value.
  const std::vector<Case> cases = {
      {"a reply longer than the limit", long_reply, true, long_reply.substr(0, 256)},
      {"closed without a word", "", true, std::string()},
      {"a silent server", "", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Listener server;
    std::string request;
    // The request blocks its caller, so the server needs its own thread. `request` is written
    // there and read only after join(), which keeps the two threads from touching it at once.
    std::thread serve([&] {
      const int conn = server.accept_within(std::chrono::seconds(60));
      if (conn < 0) return;
      request = Listener::read_request(conn, std::string(kStateRequest).size());
      // MSG_NOSIGNAL matters when the caller has closed after its 256 bytes: a plain send could
      // then end the test process with SIGPIPE.
      if (c.answers) {
        (void)::send(conn, c.reply.data(), c.reply.size(), MSG_NOSIGNAL);
      } else {
        // Waiting for the peer to hang up keeps the connection open, so the caller's own time
        // limit must end the request.
        pollfd p{conn, POLLRDHUP, 0};
        (void)::poll(&p, 1, 60000);  // until the caller gives up
      }
      ::close(conn);
    });
    const auto t0 = std::chrono::steady_clock::now();
    const auto got = platform::loopback_http_get(server.port, "/ombrik/engineer/state", std::chrono::milliseconds(500),
                                                 std::chrono::milliseconds(1500), 256);
    const auto took = std::chrono::steady_clock::now() - t0;
    serve.join();
    EXPECT_EQ(got, c.got);
    EXPECT_EQ(request, kStateRequest);
    // The two limits passed add up to 2000 ms, which leaves 500 ms of slack for scheduling.
    if (!c.answers) EXPECT_LT(took, std::chrono::milliseconds(2500));
  }
}

TEST(LoopbackHttpGet, NoServerOrNoPortIsNoReply) {
  // A port that was just free has no listener, so the connection fails; port 0 cannot be connected
  // to at all. Both must give no value rather than an empty reply.
  const auto unused = platform::free_loopback_port();
  ASSERT_TRUE(unused);
  for (const uint16_t port : {*unused, uint16_t(0)}) {
    EXPECT_EQ(platform::loopback_http_get(port, "/", std::chrono::milliseconds(500), std::chrono::milliseconds(1500), 256),
              std::nullopt)
        << port;
  }
}
