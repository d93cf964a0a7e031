// The real ombrik-core program on loopback: its port file, its feed, its
// scripted replay, who may read it, and how it ends.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QHostAddress>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "support.h"

namespace fs = std::filesystem;

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// A settings document whose core section asks for `port` (0: any free port).
void settings_with_port(const fs::path& app, int port, const std::string& extra = "") {
  test::write_text(app / "settings" / "settings.json",
                   "{\"core\":{\"port\":" + std::to_string(port) + "}" + extra + "}");
}

json port_file(const fs::path& app) { return json::parse(test::read_text(app / "run" / "core-port.json")); }

// The kind of a message as the pages read it: `"type"`, a colon and a quoted run
// of lower-case letters and '_' within the first 120 characters, here at the start.
std::string kind_at_start(const std::string& text) {
  static const std::regex first(R"re(^\{"type":"([a-z_]+)")re");
  std::smatch m;
  const std::string head = text.substr(0, 120);
  return std::regex_search(head, m, first) ? m[1].str() : std::string();
}

// The supervisor's crash rule for the core (exit code as the shell reads it and
// the log's last 6000 characters).
bool shell_counts_crash(uint32_t code, const std::string& core_log) {
  if (code == 101) return true;
  if (code >= 0xC0000000u && code != 0xC000013Au) return true;
  if (code == 1) {
    const std::string tail = core_log.size() > 6000 ? core_log.substr(core_log.size() - 6000) : core_log;
    return tail.find("EXCEPTION") != std::string::npos || tail.find("Traceback") != std::string::npos;
  }
  return false;
}

// The feed's messages between its frames: for each pair of frames in a row, how many of
// `kind` came between them and how far the session time moved (0 between two frames of
// a new session, whose time starts again).
struct Gap {
  int count = 0;
  double dt = 0;
};
std::vector<Gap> gaps_between_frames(const std::vector<std::string>& texts, const std::string& kind) {
  std::vector<Gap> out;
  std::optional<double> last_t;
  int count = 0;
  for (const auto& t : texts) {
    const std::string k = kind_at_start(t);
    if (k == kind) ++count;
    if (k != "frame") continue;
    const double ft = json::parse(t)["t"].get<double>();
    if (last_t) out.push_back({count, ft - *last_t});
    last_t = ft;
    count = 0;
  }
  return out;
}

}  // namespace

TEST(CoreProcess, WritesThePortFileAndServesTheSectionRoute) {
  test::TempDir app;
  settings_with_port(app.path(), 0, R"(,"theme":{"accent":"#FF0000"})");
  test::CoreProcess core(app.path(), {"--live", "--supervised"});
  const auto port = core.wait_port();
  ASSERT_TRUE(port.has_value());
  const json pf = port_file(app.path());
  EXPECT_EQ(pf["port"], *port);
  EXPECT_FALSE(pf.contains("wanted"));  // 0 is no port the shell could connect to
  EXPECT_FALSE(pf.contains("busy_by"));
  EXPECT_NE(pf.value("engine", ""), "failed");

  const auto theme = test::http_get(*port, "/ombrik/section/theme");
  EXPECT_EQ(theme.status, 200);
  EXPECT_EQ(json::parse(theme.body), json::parse(R"({"accent":"#FF0000"})"));
  EXPECT_EQ(test::http_get(*port, "/ombrik/section/the%20me").status, 400);
  EXPECT_EQ(test::http_get(*port, "/ombrik/section/shell").status, 404);

  core.signal(SIGTERM);
  const auto st = core.wait_exit();
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(test::shell_exit_code(*st), 0u);
  // The port file is the shell's to move aside; the core leaves it.
  EXPECT_TRUE(fs::exists(app.path() / "run" / "core-port.json"));
}

TEST(CoreProcess, TakesAnotherPortWhenTheWantedOneIsBusyAndSaysWho) {
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
  const int busy = holder.serverPort();
  test::TempDir app;
  settings_with_port(app.path(), busy);
  test::CoreProcess core(app.path(), {"--supervised"});
  const auto port = core.wait_port();
  ASSERT_TRUE(port.has_value());
  EXPECT_NE(*port, busy);
  const json pf = port_file(app.path());
  EXPECT_EQ(pf["wanted"], busy);
  ASSERT_TRUE(pf["busy_by"].is_string());
  const std::string by = pf["busy_by"];
  EXPECT_NE(by.find("(pid " + std::to_string(getpid()) + ")"), std::string::npos) << by;
  EXPECT_LE(by.size(), 80u);
  EXPECT_EQ(test::http_get(*port, "/ombrik/overlay/gforce/state").status, 200);
}

TEST(CoreProcess, FeedSendsTypedMessagesAtTheirRates) {
  test::TempDir app;
  settings_with_port(app.path(), 0);
  test::CoreProcess core(app.path(), {"--live", "--supervised", "--seed=7"});
  const auto port = core.wait_port();
  ASSERT_TRUE(port.has_value());

  const auto plain = test::read_feed(*port, 3s);
  ASSERT_TRUE(plain.opened);
  std::map<std::string, int> count;
  for (const auto& t : plain.texts) {
    const std::string kind = kind_at_start(t);
    ASSERT_FALSE(kind.empty()) << t.substr(0, 120);
    ++count[kind];
    ASSERT_FALSE(json::parse(t, nullptr, false).is_discarded());
  }
  // Ten frames and sixty input samples a second of the simulation: 0.1 s and six samples
  // from frame to frame, counted on the frames' own clock (a loaded machine only delays
  // them, and the simulation catches up with the wall clock after a late timer, never
  // running ahead of it); nothing on demand unasked.
  const auto inputs = gaps_between_frames(plain.texts, "inputs");
  ASSERT_GE(inputs.size(), 1u);
  double span = 0;
  for (const Gap& g : inputs) {
    EXPECT_EQ(g.count, 6);
    EXPECT_NEAR(g.dt, 0.1, 0.0015);
    span += g.dt;
  }
  EXPECT_LE(span, 3.0 + 1.0) << "no faster than the wall clock, less its catch-up of a second";
  EXPECT_EQ(count["cars"], 0);
  EXPECT_EQ(count["spotter"], 0);
  const json frame = json::parse(*std::find_if(plain.texts.begin(), plain.texts.end(),
                                               [](const std::string& t) { return kind_at_start(t) == "frame"; }));
  EXPECT_EQ(frame["contract_version"], 1);
  // The session key of the pages' feed client: id, number and type.
  EXPECT_TRUE(frame["session"]["session_id"].is_number_integer());
  EXPECT_TRUE(frame["session"]["session_num"].is_number_integer());
  EXPECT_TRUE(frame["session"]["session_type"].is_string());
  EXPECT_GE(frame["cars"].size(), 21u);  // 20 to 40 cars and the pace car

  // Asking for the track map and the blind spot starts the fast car and spotter samples.
  const auto asked = test::read_feed(*port, 2s, "", [&] {
    EXPECT_EQ(test::http_get(*port, "/ombrik/trackmap/state").status, 200);
    EXPECT_EQ(test::http_get(*port, "/ombrik/blindspot/want").status, 200);
  });
  // Then sixty of each a second too: six from frame to frame once they flow.
  for (const char* kind : {"cars", "spotter"}) {
    const auto gaps = gaps_between_frames(asked.texts, kind);
    const auto flowing = std::find_if(gaps.begin(), gaps.end(), [](const Gap& g) { return g.count == 6; });
    ASSERT_NE(flowing, gaps.end()) << kind;
    for (auto g = flowing; g != gaps.end(); ++g) EXPECT_EQ(g->count, 6) << kind;
  }
}

TEST(CoreProcess, ScriptedReplayGivesTheSameBytesForTheSameFile) {
  test::TempDir app;
  settings_with_port(app.path(), 0);
  // Members out of order, a type that is not first and spacing: all made canonical.
  test::write_text(app.path() / "script.jsonl",
                   "{\"t\": 1.5, \"type\": \"frame\", \"session\": {\"session_num\": 0, \"session_id\": 7}, \"delay_ms\": 300}\n"
                   "\n"
                   "{\"type\":\"inputs\",\"t\":1.55,\"delay_ms\":20}\r\n"
                   "{\"zeta\":[1,2.50,3],\"alpha\":\"\\u00e9\",\"type\":\"frame\",\"delay_ms\":30}\n");
  std::vector<std::vector<std::string>> runs;
  for (int run = 0; run < 2; ++run) {
    test::CoreProcess core(app.path(), {"--supervised", "--script=" + (app.path() / "script.jsonl").string()});
    const auto port = core.wait_port();
    ASSERT_TRUE(port.has_value());
    const auto got = test::read_feed(*port, 1500ms);
    runs.push_back(got.texts);
    core.signal(SIGTERM);
    ASSERT_TRUE(core.wait_exit().has_value());
    fs::remove(app.path() / "run" / "core-port.json");  // as the shell moves it aside
  }
  const std::vector<std::string> expected = {
      R"({"type":"frame","session":{"session_id":7,"session_num":0},"t":1.5})",
      R"({"type":"inputs","t":1.55})",
      "{\"type\":\"frame\",\"alpha\":\"\xc3\xa9\",\"zeta\":[1,2.5,3]}",
  };
  EXPECT_EQ(runs[0], expected);
  EXPECT_EQ(runs[1], runs[0]);
}

// A telemetry_refs line is never sent: it has the reference routes fail until the next one.
TEST(CoreProcess, AScriptLineHasTheReferenceRoutesFailAndAnswerAgain) {
  test::TempDir app;
  settings_with_port(app.path(), 0);
  test::write_text(app.path() / "settings" / "telemetry-refs" / "a.json", R"({"meta":{"id":"a"},"data":{}})");
  test::write_text(app.path() / "script.jsonl",
                   "{\"type\":\"frame\",\"t\":1,\"delay_ms\":0}\n"
                   "{\"type\":\"telemetry_refs\",\"fail\":true,\"delay_ms\":0}\n"
                   "{\"type\":\"frame\",\"t\":2,\"delay_ms\":0}\n"
                   "{\"type\":\"telemetry_refs\",\"fail\":false,\"delay_ms\":1000}\n"
                   "{\"type\":\"frame\",\"t\":3,\"delay_ms\":0}\n");
  test::CoreProcess core(app.path(), {"--supervised", "--script=" + (app.path() / "script.jsonl").string()});
  const auto port = core.wait_port();
  ASSERT_TRUE(port.has_value());
  EXPECT_EQ(test::http_get(*port, "/ombrik/telemetry/refs").status, 200);
  // A reader gone before the line that ends the failure leaves the routes failing.
  const auto first = test::read_feed(*port, 400ms);
  EXPECT_EQ(first.texts, (std::vector<std::string>{R"({"type":"frame","t":1})", R"({"type":"frame","t":2})"}));
  EXPECT_EQ(test::http_get(*port, "/ombrik/telemetry/refs").status, 503);
  EXPECT_EQ(test::http_get(*port, "/ombrik/telemetry/ref/a").status, 503);
  const auto whole = test::read_feed(*port, 3000ms);
  EXPECT_EQ(whole.texts.size(), 3u);
  EXPECT_EQ(test::http_get(*port, "/ombrik/telemetry/ref/a").status, 200);
  core.signal(SIGTERM);
  EXPECT_TRUE(core.wait_exit().has_value());
}

TEST(CoreProcess, ABrokenScriptFailsTheStartAndMarksTheEngine) {
  test::TempDir app;
  settings_with_port(app.path(), 0);
  test::write_text(app.path() / "bad.jsonl", "{\"type\":\"frame\"}\n{\"t\":1}\n");
  test::CoreProcess core(app.path(), {"--script=" + (app.path() / "bad.jsonl").string()});
  const auto st = core.wait_exit();
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(test::shell_exit_code(*st), 2u);
  const json pf = port_file(app.path());
  EXPECT_EQ(pf["engine"], "failed");
  EXPECT_NE(pf["error"].get<std::string>().find("script line 2"), std::string::npos);
}

// The demo's chat script (scripts/run) is served from the start; a broken one fails the
// start like a broken feed script.
TEST(CoreProcess, ServesTheDemoChatScriptAndRefusesABrokenOne) {
  test::TempDir app;
  settings_with_port(app.path(), 0, R"(,"chat":{"twitch":{"handle":"ombrik_demo"}})");
  const fs::path demo = fs::path(CORE_SIM_DEMO_DIR) / "chat-script.jsonl";
  {
    test::CoreProcess core(app.path(), {"--supervised", "--chat-script=" + demo.string()});
    const auto port = core.wait_port();
    ASSERT_TRUE(port.has_value());
    const json chat = json::parse(test::http_get(*port, "/ombrik/chat?since=0").body);
    std::set<std::string> platforms;
    for (const json& m : chat["messages"]) platforms.insert(m["platform"].get<std::string>());
    EXPECT_EQ(platforms, (std::set<std::string>{"kick", "tiktok", "twitch", "youtube"}));
    EXPECT_EQ(chat["status"]["twitch"]["state"], "connected");
    EXPECT_EQ(chat["status"]["kick"]["auth"], "signed_in");
  }
  test::write_text(app.path() / "bad.jsonl", "{\"at_s\":1,\"restart\":true}\n{\"at_s\":0,\"restart\":true}\n");
  test::CoreProcess core(app.path(), {"--chat-script=" + (app.path() / "bad.jsonl").string()});
  const auto st = core.wait_exit();
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(test::shell_exit_code(*st), 2u);
  EXPECT_NE(port_file(app.path())["error"].get<std::string>().find("chat script line 2"), std::string::npos);
}

TEST(CoreProcess, RefusesReadersFromAnotherOrigin) {
  test::TempDir app;
  settings_with_port(app.path(), 0);
  test::CoreProcess core(app.path(), {"--supervised"});
  const auto port = core.wait_port();
  ASSERT_TRUE(port.has_value());

  const auto foreign = test::read_feed(*port, 1500ms, "http://evil.example");
  EXPECT_FALSE(foreign.opened);
  EXPECT_TRUE(foreign.texts.empty());
  const auto own = test::read_feed(*port, 600ms, "ombrik://localhost");
  EXPECT_FALSE(own.texts.empty());

  // A foreign page's request changes nothing and gets no cross-origin answer.
  const auto refused = test::http_get(*port, "/ombrik/overlay/gforce/reset_peaks", {{"Origin", "http://evil.example"}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.headers.count("access-control-allow-origin"), 0u);
  EXPECT_EQ(json::parse(test::http_get(*port, "/ombrik/overlay/gforce/state").body)["resets"], 0);
  auto mine = test::http_get(*port, "/ombrik/overlay/gforce/state", {{"Origin", "ombrik://localhost"}});
  EXPECT_EQ(mine.status, 200);
  EXPECT_EQ(mine.headers["access-control-allow-origin"], "ombrik://localhost");
}

TEST(CoreProcess, ToolEntryAnswersOneJsonLine) {
  test::TempDir app;
  const std::string cmd = std::string(OMBRIK_CORE_EXE) + " tool updater startup --app-dir=" + app.path().string() +
                          " --current=0.0.167 --busy= </dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  const int st = pclose(p);
  EXPECT_EQ(WEXITSTATUS(st), 0);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  EXPECT_EQ(json::parse(out), json::parse(R"({"applying":false,"error":"","ok":true,"restored":false})"));
}

// How the shell's crash rule reads each way the core can end.
TEST(CoreProcess, ShellCrashRuleSeesTheExitsAsIntended) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int signal;            // sent once the core listens; 0 for none
    uint32_t want_code;
    bool want_crash;
  };
  const std::vector<Case> cases = {
      {"stopped with SIGTERM", {"--supervised"}, SIGTERM, 0, false},
      {"stopped with SIGINT", {"--supervised"}, SIGINT, 0, false},
      {"fatal error", {"--supervised", "--crash-after=0.3"}, 0, 1, true},
      {"unknown option", {"--supervised", "--bogus"}, 0, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir app;
    settings_with_port(app.path(), 0);
    test::CoreProcess core(app.path(), c.args);
    if (c.signal) {
      ASSERT_TRUE(core.wait_port().has_value());
      core.signal(c.signal);
    }
    const auto st = core.wait_exit();
    ASSERT_TRUE(st.has_value());
    const uint32_t code = test::shell_exit_code(*st);
    EXPECT_EQ(code, c.want_code);
    EXPECT_EQ(shell_counts_crash(code, test::read_text(app.path() / "logs" / "core.log")), c.want_crash);
  }
}

TEST(CoreProcess, EndsWhenItsParentIsGone) {
  test::TempDir app;
  settings_with_port(app.path(), 0);
  // A stand-in shell that starts the core and is then killed.
  const std::string pid_file = (app.path() / "core.pid").string();
  const std::string script = "OMBRIK_APP_DIR='" + app.path().string() + "' '" + OMBRIK_CORE_EXE +
                             "' --supervised >/dev/null 2>&1 & echo $! > '" + pid_file + "'; wait";
  pid_t shell = fork();
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  pid_t core = 0;
  ASSERT_TRUE(test::wait_for(
      [&] {
        const std::string text = test::read_text(pid_file);
        core = text.empty() ? 0 : std::stoi(text);
        return core > 0 && fs::exists(app.path() / "run" / "core-port.json");
      },
      20s));
  kill(shell, SIGKILL);
  int st = 0;
  waitpid(shell, &st, 0);
  const bool ended = test::wait_for(
      [&] {
        const std::string stat = test::read_text("/proc/" + std::to_string(core) + "/stat");
        if (stat.empty()) return true;
        const auto close = stat.rfind(')');
        return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
      },
      20s);
  if (!ended) kill(core, SIGKILL);
  EXPECT_TRUE(ended);
  const std::string log = test::read_text(app.path() / "logs" / "core.log");
  EXPECT_NE(log.find("\"ev\":\"parent_gone\""), std::string::npos);
  EXPECT_NE(log.find("\"why\":\"parent_gone\""), std::string::npos);
}

TEST(CoreProcess, EndsOnTheShellsQuitLine) {
  test::TempDir app;
  settings_with_port(app.path(), 0);
  const std::string cmd = "OMBRIK_APP_DIR='" + app.path().string() + "' " + OMBRIK_CORE_EXE +
                          " --live --supervised >/dev/null 2>&1";
  FILE* in = popen(cmd.c_str(), "w");
  ASSERT_NE(in, nullptr);
  const auto port_file = app.path() / "run" / "core-port.json";
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!fs::exists(port_file) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(fs::exists(port_file));
  fputs("hello\nquit\n", in);
  fflush(in);
  const int status = pclose(in);  // returns once the core has ended
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(test::read_text(app.path() / "logs" / "core.log").find("\"quit_line\""), std::string::npos);
}
