// An overlay whose web engine runs in its own process (OMBRIK_SINGLE_PROCESS=1): a page
// that crashes the engine ends the overlay with a crash code, and the supervisor starts
// it again as it does any crashed overlay.
#include <gtest/gtest.h>

#include "overlay_run.h"
#include "scoped_env.h"
#include "shell/shell_tick.h"
#include "shell_fixture.h"
#include "supervisor/child_table.h"
#include "supervisor/supervisor_tick.h"
#include "x_session.h"

using nlohmann::json;

TEST(EngineCrashE2E, CrashedPageEndsTheOverlayWithACrashCodeAndItIsRestarted) {
  std::string error;
  auto x = e2e::XSession::start({.compositor = true}, error);
  ASSERT_TRUE(x) << error;
  // The supervisor runs in this process; its child inherits this environment, with a
  // DevTools port of its own.
  const uint16_t port = e2e::free_tcp_port();
  e2e::Env env = x->env();
  env.emplace_back("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "--remote-debugging-port=" + std::to_string(port));
  env.emplace_back("OMBRIK_SINGLE_PROCESS", "1");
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

  auto page = e2e::CdpPage::connect(port, "ombrik://localhost/", std::chrono::seconds(60));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->eval("typeof window.OmbrikBridge.invoke"), json("function"));
  // The engine answers no more: the whole process is gone with it.
  page->call("Page.navigate", {{"url", "chrome://crash"}}, std::chrono::seconds(2));

  ASSERT_TRUE(e2e::wait_for(
      [&] {
        supervise_children(*f.sh, ctx);
        return !f.events("restart_scheduled").empty();
      },
      std::chrono::seconds(60)));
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
      },
      std::chrono::seconds(60)));
  page = e2e::CdpPage::connect(port, "ombrik://localhost/", std::chrono::seconds(60));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->eval("typeof window.OmbrikBridge.invoke"), json("function"));
  page.reset();

  set_overlay_wanted(*f.sh, "test", false, ctx.env);
  EXPECT_TRUE(e2e::wait_for(
      [&] {
        supervise_children(*f.sh, ctx);
        return !pid_of_child();
      },
      std::chrono::seconds(30)));
}
