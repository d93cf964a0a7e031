// The change signal of an overlay process: its page hears of the move mode and of a
// settings file written by anyone as they happen, with the sections it changed, and its
// loop takes them up.
#include <gtest/gtest.h>

#include "overlay_fixture.h"

using nlohmann::json;

namespace {

class PageSignalE2E : public e2e::OverlayWindowTest {};

TEST_F(PageSignalE2E, MoveModeAndARewrittenSettingsFileReachThePageAsTheyHappen) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  const uint16_t port = settings_with_core({{"relative", {{"rows_ahead", 2}}}});
  uint64_t win = 0;
  auto run = start_overlay("relative", {}, "Ombrik Relative", &win);
  auto page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/");
  ASSERT_TRUE(page);
  ASSERT_TRUE(run->wait_log("settings_applied", {{"source", "overlay"}}));
  ASSERT_TRUE(page->eval("window.__heard = []; OmbrikBridge.onChange((t, s, n) => __heard.push(t + ':' + s + ':' + JSON.stringify(n))); true"));

  ASSERT_TRUE(run->send("edit on"));
  EXPECT_TRUE(page->wait_eval("__heard.includes('edit:1:null')", true));
  EXPECT_TRUE(page->wait_eval("document.body.classList.contains('editing')", true));
  ASSERT_TRUE(run->send("edit off"));
  EXPECT_TRUE(page->wait_eval("__heard.includes('edit:0:null') && !document.body.classList.contains('editing')", true));

  // Written in place, as an editor or another program might: the signal names the section
  // it changed (a write caught half done names every section, and is read again whole).
  testutil::write_file(dir_ / "settings/settings.json",
                       json{{"relative", {{"rows_ahead", 1}}}, {"core", {{"port", port}}}}.dump());
  EXPECT_TRUE(page->wait_eval("__heard.some((h) => h.startsWith('settings:') && h.endsWith(':[\"relative\"]'))", true));
  EXPECT_TRUE(e2e::wait_for([&] { return run->count_log("settings_applied", {{"source", "overlay"}}) >= 2; }));
}

}  // namespace
