// A page whose renderer dies never leaves a dead window: an overlay ends with a crash
// code whether its engine runs in its own process (the engine goes with the page) or
// in several (the overlay sees its renderer end), and the supervisor starts it again as
// it does any crashed overlay; the control window loads its page again.
#include <gtest/gtest.h>

#include "desktop_test.h"
#include "overlay_run.h"
#include "scoped_env.h"
#include "shell_run.h"
#include "shell/shell_tick.h"
#include "shell_fixture.h"
#include "supervisor/child_table.h"
#include "supervisor/supervisor_tick.h"
#include "x_session.h"

using nlohmann::json;

class EngineCrashE2E : public ::testing::TestWithParam<const char*> {};

// The parameter is OMBRIK_SINGLE_PROCESS.
TEST_P(EngineCrashE2E, CrashedPageEndsTheOverlayWithACrashCodeAndItIsRestarted) {
  std::string error;
  auto x = e2e::XSession::start({.compositor = true}, error);
  ASSERT_TRUE(x) << error;
  // The supervisor runs in this process; its child inherits this environment, with a
  // DevTools port of its own.
  const uint16_t port = e2e::free_tcp_port();
  e2e::Env env = x->env();
  env.emplace_back("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "--remote-debugging-port=" + std::to_string(port));
  env.emplace_back("OMBRIK_SINGLE_PROCESS", GetParam());
  const e2e::ScopedEnv child_env_vars(env);

  testutil::ShellFixture f;
  TickContext ctx;
  ctx.env = system_child_env();
  ctx.env.shell_exe = [] { return std::optional<std::filesystem::path>(OMBRIK_EXE); };
  CrashNotice notice;
  ctx.notice = &notice;
  auto pid_of_child = [&]() -> std::optional<uint32_t> {
    std::lock_guard lock(f.sh->children_lock);
    const ChildRecord& r = f.sh->children.at(0);
    return r.process ? std::optional<uint32_t>(r.process->pid()) : std::nullopt;
  };
  {
    std::lock_guard lock(f.sh->children_lock);
    f.sh->children.push_back(new_child_record("test", false, f.sh->settings));
  }
  ASSERT_TRUE(set_overlay_wanted(*f.sh, "test", true, ctx.env));
  const auto first = pid_of_child();
  ASSERT_TRUE(first);

  auto page = e2e::CdpPage::connect(port, "ombrik://localhost/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->eval("typeof window.OmbrikBridge.invoke"), json("function"));
  // The page's renderer dies (in one process, the whole engine with it).
  page->call("Page.navigate", {{"url", "chrome://crash"}}, std::chrono::seconds(2));

  ASSERT_TRUE(e2e::wait_for(
      [&] {
        supervise_children(*f.sh, ctx);
        return !f.events("restart_scheduled").empty();
      }));
  const auto exits = f.events("child_exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0]["name"], "test");
  EXPECT_EQ(exits[0]["pid"], *first);
  EXPECT_EQ(exits[0]["expected"], false);
  const uint32_t code = static_cast<uint32_t>(exits[0]["code"].get<int32_t>());
  EXPECT_TRUE(exit_is_crash("test", code, [] { return std::string(); })) << exits[0].dump();
  EXPECT_EQ(f.events("restart_scheduled")[0]["name"], "test");

  // Started again after its delay, with a working page.
  std::optional<uint32_t> second;
  ASSERT_TRUE(e2e::wait_for(
      [&] {
        supervise_children(*f.sh, ctx);
        second = pid_of_child();
        return second && *second != *first;
      }));
  page = e2e::CdpPage::connect(port, "ombrik://localhost/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->eval("typeof window.OmbrikBridge.invoke"), json("function"));
  page.reset();

  set_overlay_wanted(*f.sh, "test", false, ctx.env);
  EXPECT_TRUE(e2e::wait_for(
      [&] {
        supervise_children(*f.sh, ctx);
        return !pid_of_child();
      }));
}

INSTANTIATE_TEST_SUITE_P(EngineModes, EngineCrashE2E, ::testing::Values("1", "0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "1" ? "OneProcess" : "SeveralProcesses";
                         });

class ControlPageCrashE2E : public e2e::DesktopTest {};

TEST_F(ControlPageCrashE2E, TheControlWindowLoadsItsPageAgain) {
  write_settings(nlohmann::json::object());
  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  ASSERT_TRUE(shell.started());
  auto page = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
  ASSERT_TRUE(page);
  page->call("Page.navigate", {{"url", "chrome://crash"}}, std::chrono::seconds(2));
  const auto gone = shell.wait_event("control_page_gone");
  ASSERT_TRUE(gone);
  EXPECT_EQ(testutil::log_fields(*gone).value("then", ""), "reload");
  // Home answers again, with its bridge, in the same shell.
  page = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->wait_eval("typeof window.OmbrikBridge.invoke", "function"));
  EXPECT_FALSE(shell.exit_code_within(std::chrono::milliseconds(500)));
}
