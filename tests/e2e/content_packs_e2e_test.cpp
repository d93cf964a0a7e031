// The core's long jobs in a running shell: the car-logo pack installed at the start and
// drawn by the Relative without a restart, and an installer that the updater's own check
// offered, signed with this build's own update key, started through the control window's
// bridge, which ends the shell.
#include <gtest/gtest.h>

#include <cstdlib>

#include "build_info.h"
#include "common/sha256.h"
#include "overlay_fixture.h"
#include "overlay_run.h"
#include "page_test.h"
#include "shell_fixture.h"
#include "shell_run.h"
#include "stub_core.h"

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

// The stand-in core's demo installer, signed by the stand-in with the private half of this
// build folder's own update key pair (the build's publisher key) and offered by a local
// feed that beta.json names: the page starts the check, then a download whose address and
// digest it names itself (ignored), then the install.
TEST_F(ContentPacksE2E, ACheckedDownloadIsStartedAndTheShellEndsForIt) {
  const fs::path demo = e2e::source_dir() / "core-sim/demo/update";
  const std::string key = OMBRIK_UPDATE_SIGNING_KEY;
  if (key.empty()) {
    GTEST_SKIP() << "this build has no update key pair of its own (it was given OMBRIK_UPDATE_PUBLIC_KEY, or "
                    "OMBRIK_UPDATE_KEY_PAIR is off): nothing here can sign an update it installs";
  }
  write_settings(dir_.path(), 0);
  const fs::path core = fs::path(OMBRIK_EXE).parent_path() / "core/ombrik-core";
  const fs::path feed = dir_.path() / "offered/manifest.json";
  fs::create_directories(feed.parent_path());
  ASSERT_EQ(std::system(("'" + core.string() + "' tool sign-update --file='" + (demo / "Ombrik-Beta-Setup").string() +
                         "' --version=" + build_info::version + ".1 --key='" + key + "' --out='" + feed.string() +
                         "' >/dev/null")
                            .c_str()),
            0);

  testutil::StubCore program;
  const fs::path exe = program.copy_program();
  program.set_tool("exec '" + core.string() + "' \"$@\"");
  testutil::write_file(program.dir.path() / "beta.json",
                       json{{"inapp_updates", false}, {"update_url", "file://" + feed.string()}}.dump());

  e2e::ShellRun shell(*x_, dir_.path(), {"--no-core"}, {}, exe);
  ASSERT_TRUE(shell.started());
  auto home = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
  ASSERT_TRUE(home);
  ASSERT_TRUE(home->wait_eval("document.readyState", "complete"));

  auto finished = [&](const std::string& kind, const std::string& test) {
    return home->wait_eval("(" + invoke("tool_status", {{"kind", kind}}) +
                               ").then(function (t) { var s = t ? JSON.parse(t) : {}; return s.done === true && " +
                               test + "; })",
                           true);
  };
  // Home's Beta card runs the check by itself while the in-app updater is off; a check
  // asked for here as well ends the same.
  EXPECT_EQ(home->eval(invoke("tool_start", {{"kind", "update"}, {"opts", "{}"}})), json(true));
  ASSERT_TRUE(finished("update", "s.available === true"));
  const json page = {{"url", "file:///bin/false"}, {"sha256", std::string(64, '0')}};
  EXPECT_EQ(home->eval(invoke("tool_start", {{"kind", "getupdate"}, {"opts", page.dump()}})), json(true));
  ASSERT_TRUE(finished("getupdate", "s.ok === true"));
  EXPECT_EQ(home->eval(invoke("run_update", json::object())), json(true));

  // The installer ran as the checked copy, in a folder of its own beside the download.
  auto ran_copy = [&] {
    std::error_code ec;
    for (fs::directory_iterator it(dir_.path() / "updates", ec), end; !ec && it != end; it.increment(ec)) {
      if (fs::exists(it->path() / "installer-ran")) return it->path().filename().string().rfind("install-", 0) == 0;
    }
    return false;
  };
  EXPECT_TRUE(testutil::wait_until(ran_copy));
  const auto code = shell.exit_code_within(e2e::kWait);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0u);
  const auto begin = shell.events("shutdown_begin");
  ASSERT_EQ(begin.size(), 1u);
  EXPECT_EQ(begin[0]["why"], "update");
  EXPECT_EQ(testutil::log_fields(shell.events("update_installer_started").at(0)), json({{"ok", true}}));
}
