// What the web engine gets from the environment, and which URL paths reach the
// embedded pages.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "webview/asset_scheme.h"
#include "webview/engine_env.h"

TEST(EngineEnvironment, SandboxAndSoftwareRenderingFollowTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> env;
    bool root;
    bool gpu;
    bool sandbox_off;
    std::string flags;
  };
  const std::string args = "--disable-renderer-backgrounding";
  const Case cases[] = {
      {{}, true, false, true, args + " --disable-gpu"},
      {{}, false, true, false, args},
      {{{"QTWEBENGINE_DISABLE_SANDBOX", "0"}}, true, true, false, args},
      {{{"QTWEBENGINE_DISABLE_SANDBOX", "1"}}, false, true, true, args},
      {{{"OMBRIK_SOFTWARE_RENDERING", "1"}}, false, true, false, args + " --disable-gpu"},
      {{{"OMBRIK_SOFTWARE_RENDERING", "0"}}, false, false, false, args},
      // Flags already in the environment do not get past the browser-argument filter.
      {{{"QTWEBENGINE_CHROMIUM_FLAGS", "--remote-debugging-port=9000"}}, false, true, false, args},
  };
  for (const Case& c : cases) {
    const platform::EnvLookup env = [&](const char* name) -> std::optional<std::string> {
      const auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    const auto e = webview::engine_environment(env, c.root, c.gpu, args);
    EXPECT_EQ(e.disable_sandbox, c.sandbox_off);
    EXPECT_EQ(e.chromium_flags, c.flags);
  }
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
