#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "overlay_fixture.h"
#include "overlay_run.h"
#include "shell_run.h"
#include "stub_core.h"
#include "test_util.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr const char* kHomeUrl = "ombrik://localhost/index.html";

class UpdaterE2E : public e2e::OverlayWindowTest {};

}  // namespace

// A download that runs for minutes must not hold Home's other calls: the shell runs a
// copy of the program beside a core whose `updater download` waits for the test's
// word, and everything else goes to the stand-in core.
TEST_F(UpdaterE2E, ARunningDownloadLeavesTheNextGetStateAnswering) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  testutil::StubCore core;
  const fs::path exe = core.copy_program();
  const fs::path started = core.dir / "download-started";
  const fs::path release = core.dir / "download-release";
  const fs::path real_core = fs::path(OMBRIK_EXE).parent_path() / "core" / "ombrik-core";
  core.set_tool("if [ \"$1\" = tool ] && [ \"$2\" = updater ] && [ \"$3\" = download ]; then\n"
                "  : > '" + started.string() + "'\n"
                "  i=0\n"
                "  while [ ! -e '" + release.string() + "' ] && [ $i -lt 6000 ]; do sleep 0.1; i=$((i+1)); done\n"
                "  echo '{\"ok\":true,\"state\":\"ready\"}'\n"
                "  exit 0\n"
                "fi\n"
                "exec '" + real_core.string() + "' \"$@\"");
  const fs::path app = dir_.path() / "app";
  settings_with_core({{"shell", others_off()}, {"theme", {{"setup_v1_done", true}}}}, app);
  e2e::ShellRun run(*x_, app, {}, {}, exe);
  ASSERT_TRUE(run.started());
  auto home = e2e::CdpPage::connect(run.devtools_port(), kHomeUrl);
  ASSERT_TRUE(home);
  ASSERT_TRUE(home->eval("window.OmbrikBridge.invoke('updater_call', {op: 'download', args: '{}'})"
                         ".then(function (a) { window.dlAnswer = a; }), window.dlAnswer = '', true"));
  ASSERT_TRUE(e2e::wait_for([&] { return fs::exists(started); }));

  // Home's status call comes back while the download still runs.
  EXPECT_TRUE(home->wait_eval("window.OmbrikBridge.invoke('get_state', {}).then(function (raw) {"
                              "  return typeof JSON.parse(raw).overlays === 'object' && window.dlAnswer === '';"
                              "})",
                              true));
  testutil::write_file(release, "");
  EXPECT_TRUE(home->wait_eval("window.dlAnswer", R"({"ok":true,"state":"ready"})"));
}
