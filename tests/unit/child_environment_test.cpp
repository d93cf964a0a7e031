// What the children of a shell inherit of its web engine's setup: started after the
// shell prepared its engine (a DevTools port and the sandbox switch given to it), each
// way the shell starts a process is run with the stand-in child, which records the
// engine's variables it saw.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "overlay/browser_args.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "supervisor/tool_call.h"
#include "supervisor_fixture.h"
#include "webview/engine_env.h"

namespace fs = std::filesystem;
using json = nlohmann::json;
using testutil::SupervisorFixture;

namespace {

// Sets variables of this process for the test and gives the old values back after it.
class EnvGuard {
 public:
  void set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
  }
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      it->second ? setenv(it->first.c_str(), it->second->c_str(), 1) : unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ChildEnvironment, NoChildInheritsTheEnginesPortOrSandboxSwitch) {
  SupervisorFixture f;
  const fs::path bin = f.app() / "bin";
  fs::create_directories(bin / "core");
  for (const char* name : {"xdg-open", "installer", "core/ombrik-core"}) fs::create_symlink(testutil::kChildStub, bin / name);

  EnvGuard env;
  // A shell started for a DevTools client, as root, with flags of its own in the variable.
  env.set("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "--remote-debugging-port=9333");
  env.set("QTWEBENGINE_CHROMIUM_FLAGS", "--remote-debugging-port=9334 --enable-logging");
  env.set("QTWEBENGINE_DISABLE_SANDBOX", "1");
  env.set("QT_QUICK_BACKEND", std::nullopt);
  env.set("OMBRIK_APP_DIR", f.app().string());
  env.set("PATH", bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
  // The shell's own start, in its order.
  const std::string browser_args = build_browser_args();
  keep_devtools_port_to_this_process();
  const webview::EngineEnvironment engine = webview::prepare_engine_environment(browser_args, webview::EngineUser{});
  ASSERT_TRUE(engine.disable_sandbox);
  ASSERT_EQ(engine.devtools_port, 9333);

  f.add_child("relative");
  f.add_child("fuel");
  f.add_child("core");
  ChildEnv sandboxed = f.env;
  sandboxed.engine_sandbox_off = [] { return false; };
  ChildEnv unsandboxed = f.env;
  unsandboxed.engine_sandbox_off = [] { return true; };

  struct Way {
    const char* what;
    std::function<bool()> start;
    std::string recorded_as;
    json sandbox;  // QTWEBENGINE_DISABLE_SANDBOX as the child sees it
  };
  const std::vector<Way> ways = {
      {"an overlay beside a sandboxed engine",
       [&] { return f.with("relative", [&](ChildRecord& r) { spawn_child(*f.sh, r, settings_default(), sandboxed); return true; }); },
       "relative", nullptr},
      // Its engine runs where the shell's does: without the sandbox as root.
      {"an overlay beside an engine without its sandbox",
       [&] { return f.with("fuel", [&](ChildRecord& r) { spawn_child(*f.sh, r, settings_default(), unsandboxed); return true; }); },
       "fuel", "1"},
      {"the core",
       [&] { return f.with("core", [&](ChildRecord& r) { spawn_child(*f.sh, r, settings_default(), unsandboxed); return true; }); },
       "core", nullptr},
      {"a core tool",
       [&] { return start_tool_child({"status"}, {}, false, ToolPlace{bin / "ombrik", ""}).ok(); },
       "ombrik-core", nullptr},
      {"a link opened in the desktop's browser",
       [&] { return platform::open_in_default_app("https://example.invalid/"); },
       "xdg-open", nullptr},
      {"a downloaded installer",
       [&] {
         const int fd = ::open((bin / "installer").c_str(), O_RDONLY | O_CLOEXEC);
         const bool started = fd >= 0 && platform::start_detached(fd, bin / "installer").ok();
         if (fd >= 0) ::close(fd);
         return started;
       },
       "installer", nullptr},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    ASSERT_TRUE(way.start());
    ASSERT_TRUE(testutil::wait_until([&] { return f.starts(way.recorded_as).size() == 1; }));
    const json seen = f.starts(way.recorded_as)[0]["engine_env"];
    EXPECT_EQ(seen["QTWEBENGINE_CHROMIUM_FLAGS"], nullptr);
    EXPECT_EQ(seen["QTWEBENGINE_DISABLE_SANDBOX"], way.sandbox);
    EXPECT_EQ(seen["WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"], "");
  }
  // What the engine itself starts (its speech service) inherits the shell's environment.
  EXPECT_EQ(std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"), nullptr);
  EXPECT_EQ(std::getenv("QTWEBENGINE_DISABLE_SANDBOX"), nullptr);
}

}  // namespace
