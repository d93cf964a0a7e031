// The shell's test commands read its own pages with no DevTools server open: an `eval`
// line of run/cmd.txt is answered in run/eval-<id>.json.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell_run.h"
#include "test_util.h"
#include "x_session.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class TestCommandsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    x_ = e2e::XSession::start({}, error);
    ASSERT_TRUE(x_) << error;
  }

  fs::path app() const { return dir_.path() / "app"; }
  fs::path run() const { return app() / "run"; }

  // A shell with test commands and no overlay but the test one (when `test_overlay`),
  // once its control window's page answers them.
  void start(std::optional<e2e::ShellRun>& shell, bool test_overlay) {
    testutil::write_file(app() / "settings/settings.json",
                         json{{"shell", {{"test_overlay_enabled", test_overlay}, {"relative_enabled", false},
                                         {"standings_enabled", false}, {"fuel_enabled", false},
                                         {"flag_enabled", false}, {"trackmap_enabled", false},
                                         {"panel_at_start", false}}}}
                             .dump());
    shell.emplace(*x_, app(), std::vector<std::string>{"--no-core", "--test-cmds"},
                  e2e::Env{{"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", ""}});
    ASSERT_TRUE(shell->started());
    ASSERT_TRUE(e2e::wait_for([&] {
      return fs::is_directory(run()) && answers("eval ready index.html document.readyState\n", {"ready"})[0] ==
                                            json{{"ok", true}, {"value", "complete"}};
    }));
  }

  // Sends the lines and waits for each named answer.
  std::vector<json> answers(const std::string& lines, const std::vector<std::string>& ids) {
    testutil::write_file(run() / "cmd.txt", lines);
    std::vector<json> out;
    for (const std::string& id : ids) {
      const fs::path file = run() / ("eval-" + id + ".json");
      if (!e2e::wait_for([&] { return fs::exists(file) && !testutil::read_file(file).empty(); })) {
        out.push_back(json("no answer"));
        continue;
      }
      out.push_back(json::parse(testutil::read_file(file), nullptr, false));
      fs::remove(file);
    }
    return out;
  }

  testutil::TempDir dir_;
  std::unique_ptr<e2e::XSession> x_;
};

TEST_F(TestCommandsE2E, EvalAnswersFromTheShellsPagesWithoutADevToolsPort) {
  std::optional<e2e::ShellRun> shell;
  ASSERT_NO_FATAL_FAILURE(start(shell, false));

  struct Case {
    const char* line;
    const char* id;
    json answer;  // an "error" given as "" is checked for being there and not empty
  };
  const std::vector<Case> cases = {
      {"eval value index.html ({ n: 1 + 1, s: document.title.length > 0 })", "value",
       {{"ok", true}, {"value", {{"n", 2}, {"s", true}}}}},
      {"eval nothing - undefined", "nothing", {{"ok", true}, {"value", nullptr}}},
      // Settles after the first look: waited for.
      {"eval later - new Promise(function (r) { setTimeout(function () { r('late'); }, 300); })", "later",
       {{"ok", true}, {"value", "late"}}},
      {"eval refused index.html window.OmbrikBridge.invoke('no_such_command', {})", "refused",
       {{"ok", false}, {"error", "Command no_such_command not found"}}},
      {"eval thrown index.html null.x", "thrown", {{"ok", false}, {"error", ""}}},
      {"eval comment index.html 7 // a closing comment", "comment", {{"ok", true}, {"value", 7}}},
      {"eval broken index.html (", "broken", {{"ok", false}, {"error", "the expression does not compile"}}},
      {"eval elsewhere panel.html 1", "elsewhere", {{"ok", false}, {"error", "no page panel.html is shown"}}},
  };
  std::string lines;
  std::vector<std::string> ids;
  for (const Case& c : cases) {
    lines += std::string(c.line) + "\n";
    ids.emplace_back(c.id);
  }
  // Refused before anything runs: an answer's name that would leave the run folder, a page
  // that is not a page name, a line without an expression.
  lines += "eval ../out index.html 1\neval out ../index.html 1\neval out index.html\n";
  const std::vector<json> got = answers(lines, ids);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].line);
    const json& want = cases[i].answer;
    if (want.contains("error") && want["error"] == "") {
      ASSERT_TRUE(got[i].is_object());
      EXPECT_EQ(got[i]["ok"], false);
      EXPECT_FALSE(got[i].value("error", "").empty());
    } else {
      EXPECT_EQ(got[i], want);
    }
  }
  EXPECT_EQ(shell->events("test_cmd_refused").size(), 3u);
  EXPECT_FALSE(fs::exists(app() / "out.json"));
  EXPECT_FALSE(fs::exists(run() / "eval-out.json"));
}

// An eval that waits on its page holds neither the supervisor nor the shell's end: the
// test commands run on a thread of their own.
TEST_F(TestCommandsE2E, AWaitingEvalHoldsNeitherARestartNorTheEnd) {
  std::optional<e2e::ShellRun> opened;
  ASSERT_NO_FATAL_FAILURE(start(opened, true));
  e2e::ShellRun& shell = *opened;
  const auto first = shell.wait_event("spawn");
  ASSERT_TRUE(first);
  ASSERT_EQ((*first)["name"], "test");

  // Never settles: answered only when its ten seconds are up. The next one ends the shell
  // from its page while it waits.
  testutil::write_file(run() / "cmd.txt",
                       "eval hold - new Promise(function () {})\n"
                       "eval bye index.html (setTimeout(function () { window.OmbrikBridge.invoke('quit_all', {}); }, 0),"
                       " new Promise(function () {}))\n");
  ASSERT_TRUE(e2e::wait_for([&] { return !fs::exists(run() / "cmd.txt"); }));
  ASSERT_EQ(::kill(static_cast<pid_t>((*first)["pid"].get<int64_t>()), SIGKILL), 0);
  const auto again = shell.wait_event("spawn", 1);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)["name"], "test");
  EXPECT_FALSE(fs::exists(run() / "eval-hold.json"));  // restarted while the eval still waits

  const auto code = shell.exit_code_within(e2e::kWait);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0u);
  EXPECT_EQ(json::parse(testutil::read_file(run() / "eval-hold.json"), nullptr, false),
            (json{{"ok", false}, {"error", "no answer in time"}}));
  // The end stopped the waiting eval rather than waiting its time out.
  EXPECT_EQ(json::parse(testutil::read_file(run() / "eval-bye.json"), nullptr, false),
            (json{{"ok", false}, {"error", "the shell is closing"}}));
  EXPECT_TRUE(shell.events("force_exit").empty());
}

}  // namespace
