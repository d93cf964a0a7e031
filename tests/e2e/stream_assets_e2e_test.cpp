// The stream page's picture store through a running shell's bridge: a picture at the
// store's size limit sent by a page is stored whole and read back whole, and one byte
// more is refused with the store's own text.
#include <gtest/gtest.h>

#include "overlay_fixture.h"
#include "page_test.h"
#include "settings/section_store.h"
#include "shell_fixture.h"
#include "shell_run.h"

using nlohmann::json;

namespace {

// A PNG data URL of `size` bytes, built in the page.
std::string picture_js(size_t size) {
  return "'data:image/png;base64,' + 'A'.repeat(" + std::to_string(size - 22) + ")";
}

std::string invoke_js(const std::string& cmd, const std::string& args) {
  return "window.OmbrikBridge.invoke('" + cmd + "', " + args + ").then(v => v, e => 'rejected: ' + e)";
}

class StreamAssetsE2E : public e2e::OverlayWindowTest {};

}  // namespace

TEST_F(StreamAssetsE2E, APictureAtTheSizeLimitIsStoredAndReadBackWholeAndOneByteMoreIsRefused) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  json shell_keys = others_off();
  shell_keys["panel_at_start"] = false;
  settings_with_core({{"shell", shell_keys}, {"theme", {{"setup_v1_done", true}}}});
  e2e::ShellRun shell(*x_, dir_.path(), {"--no-core"});
  ASSERT_TRUE(shell.started());
  auto home = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
  ASSERT_TRUE(home);
  ASSERT_TRUE(home->wait_eval("document.readyState", "complete"));

  const std::string picture = "data:image/png;base64," + std::string(3000000 - 22, 'A');
  const auto saved = home->eval(invoke_js("stream_asset_save", "{slot: 'sponsor_1', dataUrl: " + picture_js(3000000) + "}"));
  ASSERT_TRUE(saved && saved->is_string()) << (saved ? saved->dump() : "no answer");
  EXPECT_EQ(json::parse(saved->get<std::string>()), json({{"ok", true}, {"ref", sha12_hex(picture)}}));
  EXPECT_EQ(testutil::read_file(dir_.path() / "settings/stream_overlays-assets/sponsor_1.dataurl"), picture);
  const auto line = shell.wait_event("stream_asset_saved");
  ASSERT_TRUE(line);
  EXPECT_EQ(testutil::log_fields(*line), json({{"slot", "sponsor_1"}, {"ref", sha12_hex(picture)}, {"bytes", 3000000}}));

  const std::string read_back = "(" + invoke_js("stream_asset_read", "{slot: 'sponsor_1'}") +
                                ").then(v => typeof v === 'string' ? [v.length, v === " + picture_js(3000000) + "] : v)";
  EXPECT_EQ(home->eval(read_back), json::array({3000000, true}));

  const auto refused = home->eval(invoke_js("stream_asset_save", "{slot: 'sponsor_2', dataUrl: " + picture_js(3000001) + "}"));
  ASSERT_TRUE(refused && refused->is_string()) << (refused ? refused->dump() : "no answer");
  EXPECT_EQ(json::parse(refused->get<std::string>()),
            json({{"ok", false}, {"error", "the image is too big (it is made smaller before saving; try a smaller file)"}}));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "settings/stream_overlays-assets/sponsor_2.dataurl"));
}
