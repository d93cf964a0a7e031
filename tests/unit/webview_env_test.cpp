// What the web engine gets from the environment, and which URL paths reach the
// embedded pages.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "webview/asset_scheme.h"
#include "webview/engine_env.h"

TEST(EngineEnvironment, SandboxSoftwareRenderingAndProcessesFollowTheEnvironment) {
  using webview::EngineUser;
  const EngineUser shell;
  const EngineUser own_pages{.overlay = true};
  const EngineUser outside{.overlay = true, .outside_content = true};
  const EngineUser keeps_storage{.overlay = true, .own_profile = true};
  struct Case {
    std::map<std::string, std::string> env;
    bool root;
    bool gpu;
    bool sandbox_off;
    std::string flags;
    EngineUser user = EngineUser{};
  };
  const std::string args = "--disable-renderer-backgrounding";
  const Case cases[] = {
      {{}, true, false, true, args + " --disable-gpu"},
      {{}, false, true, false, args},
      {{{"QTWEBENGINE_DISABLE_SANDBOX", "0"}}, true, true, false, args},
      {{{"QTWEBENGINE_DISABLE_SANDBOX", "1"}}, false, true, true, args},
      {{{"OMBRIK_SOFTWARE_RENDERING", "1"}}, false, true, false, args + " --disable-gpu"},
      {{{"OMBRIK_SOFTWARE_RENDERING", "0"}}, false, false, false, args},
      {{{"QT_QUICK_BACKEND", "rhi"}}, false, false, false, args + " --disable-gpu"},
      // Flags already in the environment do not get past the browser-argument filter.
      {{{"QTWEBENGINE_CHROMIUM_FLAGS", "--remote-debugging-port=9000"}}, false, true, false, args},
      // An overlay of our own pages runs in one process unless asked not to; one showing
      // outside content keeps separate processes and the sandbox as the shell does, off
      // only as root.
      {{}, false, true, false, args + " --single-process", own_pages},
      {{{"OMBRIK_SINGLE_PROCESS", "1"}}, false, true, false, args + " --single-process", own_pages},
      {{{"OMBRIK_SINGLE_PROCESS", "1"}}, true, false, true, args + " --disable-gpu --single-process", own_pages},
      {{{"OMBRIK_SINGLE_PROCESS", "0"}}, false, true, false, args, own_pages},
      {{{"OMBRIK_SINGLE_PROCESS", "yes"}}, false, true, false, args + " --single-process", own_pages},
      {{}, false, true, false, args, outside},
      {{{"OMBRIK_SINGLE_PROCESS", "1"}}, false, true, false, args, outside},
      {{{"OMBRIK_SINGLE_PROCESS", "1"}}, true, true, true, args, outside},
      {{{"OMBRIK_SINGLE_PROCESS", "1"}}, false, true, false, args, shell},
      // A page with a persistent profile, its process's only one, runs in one process too.
      {{}, false, true, false, args + " --single-process", keeps_storage},
      {{{"OMBRIK_SINGLE_PROCESS", "0"}}, false, true, false, args, keeps_storage},
      // Without the sandbox no outside page is shown, unless a test running as root says so.
      {{{"OMBRIK_TEST_UNSANDBOXED_OUTSIDE", "1"}}, true, true, true, args, outside},
      {{{"OMBRIK_TEST_UNSANDBOXED_OUTSIDE", "yes"}}, true, true, true, args, outside},
      {{{"OMBRIK_TEST_UNSANDBOXED_OUTSIDE", "1"}, {"QTWEBENGINE_DISABLE_SANDBOX", "1"}}, false, true, true, args, outside},
  };
  for (const Case& c : cases) {
    const platform::EnvLookup env = [&](const char* name) -> std::optional<std::string> {
      const auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    const auto e = webview::engine_environment(env, c.root, c.gpu, args, c.user);
    EXPECT_EQ(e.disable_sandbox, c.sandbox_off) << c.flags;
    const auto knob = c.env.find("OMBRIK_TEST_UNSANDBOXED_OUTSIDE");
    EXPECT_EQ(e.outside_pages, !c.sandbox_off || (knob != c.env.end() && knob->second == "1")) << c.flags;
    // The shell's pages speak: its engine, never an overlay's, asks for the speech service.
    EXPECT_EQ(e.chromium_flags, c.flags + (c.user.overlay ? "" : " --enable-speech-dispatcher"));
    EXPECT_EQ(e.processes == webview::EngineProcesses::single, c.flags.ends_with("--single-process")) << c.flags;
    // Qt's scene graph follows the engine onto the CPU, unless the user chose its backend.
    EXPECT_EQ(e.software_scene_graph, c.flags.find("--disable-gpu") != std::string::npos && !c.env.contains("QT_QUICK_BACKEND")) << c.flags;
  }
}

// The DevTools port of the browser arguments is the relay's; the engine's own server
// listens on the port it is given behind it, or nowhere.
TEST(EngineEnvironment, TheDevToolsPortIsTheRelaysAndTheEngineListensBehindIt) {
  const platform::EnvLookup env = [](const char*) { return std::optional<std::string>(); };
  const std::string args = "--disable-renderer-backgrounding --remote-debugging-port=9222 --remote-allow-origins=*";
  EXPECT_EQ(webview::browser_args_devtools_port(args), 9222);
  EXPECT_EQ(webview::browser_args_devtools_port("--disable-renderer-backgrounding"), 0);

  const auto relayed = webview::engine_environment(env, false, true, args, {}, 40111);
  EXPECT_EQ(relayed.chromium_flags,
            "--disable-renderer-backgrounding --remote-debugging-port=40111 --remote-allow-origins=* "
            "--enable-speech-dispatcher");
  EXPECT_EQ(relayed.devtools_port, 9222);
  EXPECT_EQ(relayed.engine_devtools_port, 40111);

  const auto closed = webview::engine_environment(env, false, true, args, {}, 0);
  EXPECT_EQ(closed.chromium_flags,
            "--disable-renderer-backgrounding --remote-allow-origins=* --enable-speech-dispatcher");
  EXPECT_EQ(closed.devtools_port, 0);

  // A process that may show a page from the internet opens no DevTools server, whatever it
  // is given (one showing outside text only, as the chat, may); a port token that names no
  // port never reaches the engine, which would open it unrelayed.
  const webview::EngineUser outside{.overlay = true, .outside_content = true, .outside_page = true};
  const webview::EngineUser chat{.overlay = true, .outside_content = true};
  struct Case {
    std::string args;
    webview::EngineUser user;
    std::string flags;
    uint16_t relay;
  };
  const Case cases[] = {
      {args, outside, "--disable-renderer-backgrounding --remote-allow-origins=*", 0},
      {"--remote-debugging-port=70000 --remote-debugging-port=9333", {}, "--remote-debugging-port=40111 --enable-speech-dispatcher", 9333},
      {"--remote-debugging-port=70000", {}, "--enable-speech-dispatcher", 0},
      {"--remote-debugging-port=9222", outside, "", 0},
      {"--remote-debugging-port=9222", chat, "--remote-debugging-port=40111", 9222},
  };
  for (const Case& c : cases) {
    const auto e = webview::engine_environment(env, false, true, c.args, c.user, 40111);
    EXPECT_EQ(e.chromium_flags, c.flags) << c.args;
    EXPECT_EQ(e.devtools_port, c.relay) << c.args;
  }
  EXPECT_EQ(webview::without_devtools_port(" --a --remote-debugging-port=9222\t--b --remote-debugging-port=x"), "--a --b");
}

TEST(AssetScheme, OnlyPlainPathsInsideUiReachTheResources) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/test_overlay.html", ":/ui/test_overlay.html"},
      {"/i18n/es.json", ":/ui/i18n/es.json"},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"/fonts/", std::nullopt},
      {"/../settings.json", std::nullopt},
      {"/a/../b.js", std::nullopt},
      {"/./a.js", std::nullopt},
      {"//a.js", std::nullopt},
      {"/a\\b.js", std::nullopt},
      {"/a\nb.js", std::nullopt},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(webview::asset_resource_path(path), want) << path;
  EXPECT_EQ(webview::asset_mime_type("a/b.HTML"), "text/html");
  EXPECT_EQ(webview::asset_mime_type("x.js"), "text/javascript");
  EXPECT_EQ(webview::asset_mime_type("noext"), "application/octet-stream");
}
