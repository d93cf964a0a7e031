// The calls that used to crash the shell and an overlay with deeply nested JSON: each
// is answered with an error, the process answers the next call, and settings.json is
// as it was.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "overlay_fixture.h"
#include "overlay_run.h"
#include "shell_run.h"
#include "test_util.h"
#include "x_session.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kHomeUrl = "ombrik://localhost/index.html";

// `levels` nested arrays, as a page script builds them.
std::string js_nest(int levels) {
  return "'['.repeat(" + std::to_string(levels) + ") + ']'.repeat(" + std::to_string(levels) + ")";
}

// A call through the bridge whose arguments are a text the page wrote itself.
std::string invoke_text(const std::string& cmd, const std::string& text_member, const std::string& text_js) {
  return "window.OmbrikBridge.invoke('" + cmd + "', {name: 'relative', " + text_member + ": " + text_js +
         "}).then(v => v, e => 'rejected: ' + e)";
}

class PageInputE2E : public e2e::OverlayWindowTest {};

}  // namespace

TEST_F(PageInputE2E, TheShellAnswersTheDeepSavesWithAnErrorAndKeepsItsSettings) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  const fs::path app = dir_ / "app";
  const fs::path settings = app / "settings/settings.json";
  testutil::write_file(settings, json({{"shell",
                                        {{"relative_enabled", false},
                                         {"standings_enabled", false},
                                         {"fuel_enabled", false},
                                         {"flag_enabled", false},
                                         {"trackmap_enabled", false},
                                         {"test_overlay_enabled", false},
                                         {"panel_at_start", false}}}})
                                     .dump());
  e2e::ShellRun shell(*x_, app, {"--no-core"});
  ASSERT_TRUE(shell.started());
  auto page = e2e::CdpPage::connect(shell.devtools_port(), kHomeUrl, std::chrono::seconds(60));
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->wait_eval("document.readyState", "complete"));
  ASSERT_TRUE(shell.wait_event("control_window_ready"));
  const std::string stored = testutil::read_file(settings);
  const std::string status = "window.OmbrikBridge.invoke('get_state').then(s => JSON.parse(s).settings_status)";
  const auto status_before = page->eval(status);
  ASSERT_TRUE(status_before && status_before->is_string());

  const std::string too_deep = R"({"error":"nested deeper than 64 levels","ok":false})";
  struct Case {
    const char* what;
    std::string call;
  };
  const std::vector<Case> cases = {
      {"a section 100,000 levels deep", invoke_text("save_section", "json", "'{\"zz\":' + " + js_nest(100000) + " + '}'")},
      {"a section 10,000 levels deep, under the size cap",
       invoke_text("save_section", "json", "'{\"zz_deep\":' + " + js_nest(10000) + " + '}'")},
      {"the shell's record 300,000 levels deep",
       invoke_text("save_settings", "json", "'{\"shell\":' + " + js_nest(300000) + " + '}'")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page->eval(c.call, std::chrono::seconds(60)), json(too_deep)) << c.what;
    // Still there: the next call is answered.
    EXPECT_EQ(page->eval(status), status_before) << c.what;
    EXPECT_EQ(testutil::read_file(settings), stored) << c.what;
  }
}

TEST_F(PageInputE2E, AnOverlayAnswersADeepArgumentWithAnErrorAndRunsOn) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  testutil::write_file(dir_ / "settings/settings.json", R"({"theme":{"text_scale":1.5}})");
  const std::string stored = testutil::read_file(dir_ / "settings/settings.json");
  uint64_t win = 0;
  auto run = start_overlay("test", {"--x", "40", "--y", "40"}, "Ombrik test overlay", &win);
  auto page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/");
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->wait_eval("document.readyState", "complete"));

  // The same path carries a shallow call as the bridge's own wrapper would.
  const auto shallow = page->eval(e2e::raw_bridge_call("overlay_pos", "'{}'"));
  ASSERT_TRUE(shallow);
  EXPECT_EQ(json::parse(shallow->get<std::string>()), json({{"ok", true}, {"value", {40, 40}}}));

  const std::string deep_args = "'{\"cssW\":300,\"cssH\":150,\"inset\":' + " + js_nest(200000) + " + '}'";
  const auto deep = page->eval(e2e::raw_bridge_call("overlay_fit", deep_args), std::chrono::seconds(60));
  ASSERT_TRUE(deep);
  EXPECT_EQ(json::parse(deep->get<std::string>()),
            json({{"ok", false}, {"error", "invalid args for command `overlay_fit`: nested deeper than 64 levels"}}));

  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_pos')"), json::array({40, 40}));
  EXPECT_EQ(testutil::read_file(dir_ / "settings/settings.json"), stored);
  run->close_input();
  EXPECT_EQ(run->exit_code_within(std::chrono::seconds(30)), 0u);
}
