// The core's long jobs in a running shell: the car-logo pack installed at the start and
// drawn by the Relative without a restart, and a checked installer started through the
// control window's bridge, which ends the shell.
#include <gtest/gtest.h>

#include "common/sha256.h"
#include "overlay_fixture.h"
#include "overlay_run.h"
#include "page_test.h"
#include "shell_fixture.h"
#include "shell_run.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::string invoke(const std::string& cmd, const json& args) {
  return "window.OmbrikBridge.invoke(" + json(cmd).dump() + ", " + args.dump() + ")";
}

// The shell without overlays of its own, its core on `core_port` (0: not started).
void write_settings(const fs::path& app, uint16_t core_port) {
  json doc = {{"shell",
               {{"relative_enabled", false},
                {"standings_enabled", false},
                {"fuel_enabled", false},
                {"flag_enabled", false},
                {"trackmap_enabled", false},
                {"relative_x", 200},
                {"relative_y", 60}}},
              {"relative", json::object()}};
  if (core_port) doc["core"] = {{"port", core_port}};
  testutil::write_file(app / "settings/settings.json", doc.dump());
}

class ContentPacksE2E : public e2e::OverlayWindowTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true})); }
};

}  // namespace

TEST_F(ContentPacksE2E, TheDemoPackInstalledAtTheStartShowsInTheRelative) {
  write_settings(dir_.path(), e2e::free_tcp_port());
  // The Relative is open before the pack arrives: its logos must come without a restart.
  uint64_t window = 0;
  auto relative = start_overlay("relative", {}, "Ombrik Relative", &window);
  auto page = e2e::CdpPage::connect(relative->devtools_port(), "ombrik://localhost/relative.html");
  ASSERT_TRUE(page);

  const std::string pack = "file://" + (e2e::source_dir() / "core-sim/demo/logo-pack/manifest.json").string();
  e2e::ShellRun shell(*x_, dir_.path(), {}, {{"OMBRIK_LOGO_PACK_URL", pack}});
  ASSERT_TRUE(shell.started());
  const auto done = shell.wait_event("beta_tool_done");
  ASSERT_TRUE(done);
  EXPECT_EQ(testutil::log_fields(*done), json({{"kind", "logo"}, {"answered", true}, {"exit", 0}}));
  EXPECT_TRUE(fs::exists(dir_.path() / "logos/acme_motors.svg"));

  EXPECT_TRUE(page->wait_eval("Array.prototype.some.call(document.querySelectorAll('#panel img.rv-logo'), "
                              "function (i) { return i.src.indexOf('data:image/svg+xml;base64,') === 0; })",
                              true));
}

TEST_F(ContentPacksE2E, ACheckedDownloadIsStartedAndTheShellEndsForIt) {
  write_settings(dir_.path(), 0);
  // The "installer": it leaves a marker.
  const fs::path marker = dir_.path() / "installer-ran";
  const std::string installer = "#!/bin/sh\necho ran > '" + marker.string() + "'\n";
  testutil::write_file(dir_.path() / "offered/setup", installer);

  e2e::ShellRun shell(*x_, dir_.path(), {"--no-core"});
  ASSERT_TRUE(shell.started());
  auto home = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
  ASSERT_TRUE(home);
  ASSERT_TRUE(home->wait_eval("document.readyState", "complete"));

  const json opts = {{"url", "file://" + (dir_.path() / "offered/setup").string()}, {"sha256", sha256_hex(installer)}};
  EXPECT_EQ(home->eval(invoke("tool_start", {{"kind", "getupdate"}, {"opts", opts.dump()}})), json(true));
  ASSERT_TRUE(home->wait_eval("(" + invoke("tool_status", {{"kind", "getupdate"}}) +
                                  ").then(function (t) { var s = JSON.parse(t); return s.done === true && s.ok; })",
                              true));
  EXPECT_EQ(home->eval(invoke("run_update", json::object())), json(true));

  EXPECT_TRUE(testutil::wait_until([&] { return fs::exists(marker); }));
  const auto code = shell.exit_code_within(e2e::kWait);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0u);
  const auto begin = shell.events("shutdown_begin");
  ASSERT_EQ(begin.size(), 1u);
  EXPECT_EQ(begin[0]["why"], "update");
  EXPECT_EQ(testutil::log_fields(shell.events("update_installer_started").at(0)), json({{"ok", true}}));
}
