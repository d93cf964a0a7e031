#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "heartrate/heartrate_commands.h"
#include "platform/dialogs.h"
#include "stub_core.h"

using json = nlohmann::json;
using testutil::StubCore;

namespace {

struct CallRun {
  StubCore core;
  applog::Log log;
  HeartrateCallPlace place;

  explicit CallRun(const std::string& tool)
      : core(tool), log(applog::open_log(core.dir / "logs", "shell", 2000000, 5)) {
    place = {core.dir / "app", core.dir.path() / "ombrik", core.place};
  }
  json call(std::string_view op, std::string_view args, int64_t limit = 20) {
    return heartrate_call(op, args, place, limit, log);
  }
  std::string log_text() const { return testutil::read_file(core.dir / "logs" / "shell.log"); }
};

}  // namespace

TEST(HeartrateCall, AnswersAndTheirLogLines) {
  struct Case {
    const char* name;
    std::string tool;  // empty: no core tool at all
    std::string op;
    json answer;
    std::string logged;  // the log line's fields after the event name; empty: nothing logged
  };
  const std::vector<Case> cases = {
      {"unknown op", R"(echo '{"ok":true}')", "token-steal", {{"error", "unknown"}, {"ok", false}}, ""},
      {"no tool", "", "token-status", {{"error", "no_helper"}, {"ok", false}},
       R"("op":"token-status","ok":false,"error":"no_helper")"},
      {"garbage answer", "echo 'hello'", "token-test", {{"error", "no_answer"}, {"ok", false}},
       R"("op":"token-test","ok":false,"error":"no_answer")"},
      {"error word keeps a-z and _", R"(echo '{"ok":false,"error":"Token_Rejected: HTTP 401 from the service!"}')",
       "token-test", {{"error", "oken_ejectedfromtheservi"}, {"ok", false}},
       R"("op":"token-test","ok":false,"error":"oken_ejectedfromtheservi")"},
      {"ok must be exactly true", R"(echo '{"ok":1,"set":true}')", "token-status",
       {{"error", ""}, {"ok", false}, {"set", true}}, R"("op":"token-status","ok":false,"error":"")"},
      {"scan with devices", R"(echo '{"ok":true,"devices":[{"id":"AA:BB:CC:DD:EE:FF","name":"Strap"},{"id":"11:22:33:44:55:66","name":""}]}')",
       "ble-scan",
       {{"ble_built", true},
        {"devices", {{{"id", "AA:BB:CC:DD:EE:FF"}, {"name", "Strap"}}, {{"id", "11:22:33:44:55:66"}, {"name", ""}}}},
        {"ok", true}},
       R"("op":"ble-scan","ok":true,"error":"","devices":2)"},
      {"scan without a tool", "", "ble-scan", {{"ble_built", true}, {"error", "no_helper"}, {"ok", false}},
       R"("op":"ble-scan","ok":false,"error":"no_helper","devices":0)"},
  };
  for (const auto& c : cases) {
    CallRun run(c.tool);
    EXPECT_EQ(run.call(c.op, "{}"), c.answer) << c.name;
    const std::string log = run.log_text();
    if (c.logged.empty()) {
      EXPECT_EQ(log.find("heartrate_call"), std::string::npos) << c.name;
    } else {
      EXPECT_NE(log.find(R"("ev":"heartrate_call",)" + c.logged + "}"), std::string::npos) << c.name << "\n" << log;
    }
  }
}

TEST(HeartrateCall, HandsTheRequestAndPlacesToTheToolAndLogsNoToken) {
  CallRun run("");
  run.core.set_tool(run.core.record() + R"(read -r line; echo "{\"ok\":true,\"got\":$line,\"exe\":\"$OMBRIK_SHELL_EXE\",\"ble\":\"$OMBRIK_BLE_BUILT\"}")");
  const json answer = run.call("token-set", R"({"token":"0f1e2d3c-secret-token"})");
  EXPECT_EQ(answer, json({{"ble", "1"},
                          {"exe", (run.core.dir.path() / "ombrik").string()},
                          {"got", {{"token", "0f1e2d3c-secret-token"}}},
                          {"ok", true}}));
  EXPECT_EQ(testutil::recorded_lines(run.core.calls()), (std::vector<std::string>{"tool", "heartrate", "token-set"}));
  EXPECT_EQ(testutil::read_file(run.core.dir / "env.txt"), (run.core.dir / "app").string() + "\n");
  const std::string log = run.log_text();
  EXPECT_NE(log.find("heartrate_call"), std::string::npos);
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

TEST(HeartrateCall, AHungToolIsEndedAtTheLimit) {
  CallRun run("exec sleep 60");
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(run.call("ble-scan", "{}", 1), json({{"ble_built", true}, {"error", "timeout"}, {"ok", false}}));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
  EXPECT_EQ(heartrate_call_limit_secs("ble-scan"), 60);
  EXPECT_EQ(heartrate_call_limit_secs("connect-poll"), 20);
}

TEST(OpenPulsoid, OpensOnlyTheServicesPagesAndTheLoopback) {
  struct Case {
    const char* name;
    std::string which;
    std::optional<std::string> url;
    bool opener_ok;
    bool answer;
    std::string opened;  // empty: nothing opened
    std::string logged;  // empty: nothing logged
  };
  const std::string sign_in = "https://pulsoid.net/oauth2/device?code=ABCD-1234";
  const std::string loopback = "http://127.0.0.1:8775/ombrik/heartrate/verify?code=ABCD";
  const std::vector<Case> cases = {
      {"token page", "keys", std::nullopt, true, true, kPulsoidTokenPage,
       R"("level":"info","ev":"pulsoid_open","which":"keys","ok":true})"},
      {"sign-in page", "verify", sign_in, true, true, sign_in, R"("ev":"pulsoid_open","which":"verify","ok":true})"},
      {"loopback page", "verify", loopback, true, true, loopback, R"("ev":"pulsoid_open","which":"verify","ok":true})"},
      {"browser did not start", "keys", std::nullopt, false, false, kPulsoidTokenPage,
       R"("ev":"pulsoid_open","which":"keys","ok":false})"},
      {"300 characters", "verify", "https://pulsoid.net/" + std::string(280, 'a'), true, false, "",
       R"("level":"warn","ev":"pulsoid_open_refused","which":"verify"})"},
      {"another domain", "verify", "https://pulsoid.net.example.com/device?code=1", true, false, "",
       R"("ev":"pulsoid_open_refused","which":"verify"})"},
      {"a space inside", "verify", "https://pulsoid.net/device?code=1 --flag", true, false, "",
       R"("ev":"pulsoid_open_refused","which":"verify"})"},
      {"plain http elsewhere", "verify", "http://127.0.0.2:8775/ombrik/heartrate/verify", true, false, "",
       R"("ev":"pulsoid_open_refused","which":"verify"})"},
      {"no address", "verify", std::nullopt, true, false, "", R"("ev":"pulsoid_open_refused","which":"verify"})"},
      {"other", "other", sign_in, true, false, "", ""},
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    const applog::Log log = applog::open_log(dir / "logs", "shell", 2000000, 5);
    std::string opened;
    const bool answer = open_pulsoid(c.which, c.url, log, [&](const std::string& address) {
      opened = address;
      return c.opener_ok;
    });
    EXPECT_EQ(answer, c.answer) << c.name;
    EXPECT_EQ(opened, c.opened) << c.name;
    const std::string text = testutil::read_file(dir / "logs" / "shell.log");
    if (c.logged.empty()) {
      EXPECT_EQ(text.find("pulsoid"), std::string::npos) << c.name;
    } else {
      EXPECT_NE(text.find(c.logged), std::string::npos) << c.name << "\n" << text;
    }
  }
}

// The loopback form names its port and then only a path or a query, so the browser
// cannot be sent to another host through user info.
TEST(PulsoidVerifyAddress, TheLoopbackNamesNoOtherHost) {
  struct Case {
    const char* name;
    std::string url;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"loopback page", "http://127.0.0.1:8775/ombrik/heartrate/verify?code=A", true},
      {"one-digit port, then a query", "http://127.0.0.1:1?code=A", true},
      {"port and nothing else", "http://127.0.0.1:65535", true},
      {"user info after the port", "http://127.0.0.1:1@evil.example/", false},
      {"user info with an empty port", "http://127.0.0.1:@evil.example/", false},
      {"user info after a full port", "http://127.0.0.1:8775@evil.example/verify", false},
      {"no port", "http://127.0.0.1:/verify", false},
      {"six-digit port", "http://127.0.0.1:877500/verify", false},
      {"backslash after the port", "http://127.0.0.1:8775\\evil.example/", false},
      {"fragment after the port", "http://127.0.0.1:8775#@evil.example/", false},
      {"other loopback host", "http://127.0.0.2:8775/verify", false},
      {"host name", "http://localhost:8775/verify", false},
      {"loopback as a subdomain", "http://127.0.0.1.evil.example:8775/verify", false},
      {"https loopback", "https://127.0.0.1:8775/verify", false},
      {"120 characters", "http://127.0.0.1:8775/" + std::string(98, 'a'), false},
      {"service page with @ in its path", "https://pulsoid.net/@evil.example/", true},
      {"service name as user info", "https://pulsoid.net@evil.example/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(pulsoid_verify_address_ok(c.url), c.ok) << c.name << ": " << c.url;
}

// The address goes to the system's opener as its one argument.
TEST(OpenPulsoid, TheBrowserGetsTheAddressAsOneArgument) {
  testutil::TempDir dir;
  const auto seen = dir / "seen.txt";
  testutil::write_recording_opener(dir / "bin", seen);
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  ::setenv("PATH", ((dir / "bin").string() + ":" + saved).c_str(), 1);
  const applog::Log log = applog::open_log(dir / "logs", "shell", 2000000, 5);
  const std::string url = "http://127.0.0.1:8775/ombrik/heartrate/verify?code=A;B&c=$(x)";
  const bool answer = open_pulsoid("verify", url, log, platform::open_in_default_app);
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_TRUE(answer);
  ASSERT_TRUE(testutil::wait_until([&] { return std::filesystem::exists(seen); }));
  EXPECT_EQ(testutil::recorded_lines(seen), (std::vector<std::string>{"1", url}));
}
