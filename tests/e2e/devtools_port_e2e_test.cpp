// A DevTools port given to the shell (as a test or the demo's pictures give it) stays the
// shell's: the overlays it starts, the alert box's process among them, listen on nothing,
// and once its driver asks, the port closes for the rest of the run and the shell then
// listens on nothing at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "overlay_fixture.h"
#include "platform/net.h"
#include "platform/process.h"
#include "shell_run.h"
#include "webview/devtools_relay.h"

using nlohmann::json;

namespace {

// The TCP ports a process listens on: its sockets' inodes found in the listening rows
// (state 0A) of its network namespace's tables.
std::set<uint16_t> listening_ports(uint32_t pid) {
  const std::filesystem::path proc = "/proc/" + std::to_string(pid);
  std::set<std::string> inodes;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator(proc / "fd", ec)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (!ec && target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  std::set<uint16_t> ports;
  for (const char* table : {"net/tcp", "net/tcp6"}) {
    std::ifstream in(proc / table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream row(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      row >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      if (state != "0A" || !inodes.count(inode)) continue;
      ports.insert(static_cast<uint16_t>(std::stoul(local.substr(local.rfind(':') + 1), nullptr, 16)));
    }
  }
  return ports;
}

class DevToolsPortE2E : public e2e::OverlayWindowTest {};

}  // namespace

TEST_F(DevToolsPortE2E, OnlyTheShellListensAndOnlyUntilItsDriverClosesThePort) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  json shell = others_off();
  shell["panel_at_start"] = false;
  shell["chat_enabled"] = false;
  shell["test_overlay_enabled"] = true;
  shell["alerts_enabled"] = true;
  settings_with_core({{"shell", shell},
                      {"chat", {{"twitch", {{"handle", "ombrik"}}}}},
                      {"theme", {{"language", "en"}, {"setup_v1_done", true}}}});
  e2e::ShellRun run(*x_, dir_.path(), {"--no-core"});
  ASSERT_TRUE(run.started());
  auto home = e2e::CdpPage::connect(run.devtools_port(), "ombrik://localhost/index.html");
  ASSERT_TRUE(home);

  std::set<uint32_t> children;
  for (const char* name : {"test", "alerts"}) {
    ASSERT_TRUE(e2e::wait_overlay_line(dir_.path(), name, "overlay_ready", json::object())) << name;
    for (const json& spawn : run.events("spawn")) {
      if (spawn.value("name", "") == name) children.insert(spawn["pid"].get<uint32_t>());
    }
  }
  ASSERT_EQ(children.size(), 2u);
  for (uint32_t pid : children) EXPECT_EQ(listening_ports(pid), std::set<uint16_t>{}) << pid;
  // The relay and the engine's own server behind it.
  const std::set<uint16_t> before = listening_ports(run.pid());
  EXPECT_EQ(before.size(), 2u);
  EXPECT_TRUE(before.count(run.devtools_port()));

  // A page's `no-cors` fetch of the close route (no Origin, its site in Sec-Fetch-Site) is
  // refused and closes nothing.
  const auto refused = platform::loopback_http_get_whole(run.devtools_port(), webview::kDevToolsClosePath,
                                                         {"Sec-Fetch-Site: cross-site", "Sec-Fetch-Mode: no-cors"},
                                                         std::chrono::seconds(5), std::chrono::seconds(30), 4096);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->substr(0, 12), "HTTP/1.1 403");
  EXPECT_EQ(listening_ports(run.pid()), before);

  const auto answer = platform::loopback_http_get_whole(run.devtools_port(), webview::kDevToolsClosePath, {},
                                                        std::chrono::seconds(5), std::chrono::seconds(30), 4096);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_TRUE(e2e::wait_for([&] { return listening_ports(run.pid()).empty(); }))
      << json(listening_ports(run.pid())).dump();
  for (uint16_t port : before) {
    EXPECT_FALSE(platform::loopback_http_get(port, "/json/list", std::chrono::seconds(5), std::chrono::seconds(5), 4096))
        << port;
  }
  // The shell runs on; its children still listen on nothing.
  EXPECT_TRUE(platform::process_alive(run.pid()));
  for (uint32_t pid : children) EXPECT_EQ(listening_ports(pid), std::set<uint16_t>{}) << pid;
}
