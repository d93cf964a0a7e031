// The TikTok page end to end: its window drawing the stand-in core's scripted race at
// half size, fitted to the page, and the same page as an OBS browser source at its full
// 1080 x 1920.
#include <gtest/gtest.h>

#include <string>

#include "chromium_run.h"
#include "core_run.h"
#include "overlay_fixture.h"
#include "page_test.h"
#include "test_util.h"

using nlohmann::json;

namespace {

constexpr const char* kTitle = "Ombrik TikTok Stream";
constexpr const char* kUrl = "ombrik://localhost/tiktok.html";

// What the page shows: the strip's state and texts, the side list's rows and the page's
// drawn size (at zoom 1: a zoomed page reports its size before the zoom).
constexpr const char* kShown = R"JS((function () {
  var p = document.getElementById('page');
  var s = p.querySelector('.tt-strip');
  var text = function (sel) { var n = s && s.querySelector(sel); return n ? n.textContent : ''; };
  var r = p.getBoundingClientRect();
  return {
    strip: !s ? 'none' : s.querySelector('.so-card') ? 'promo' : s.querySelector('.so-wait') ? 'waiting' : 'live',
    pos: text('.tt-spos'), cls: text('.tt-scls'),
    you: (function () { var c = s && s.querySelectorAll('.tt-mid .tt-cell')[1]; return c ? c.querySelector('.tt-cname').textContent : ''; })(),
    title: (p.querySelector('.tt-side .so-btitle') || {}).textContent || '',
    rows: p.querySelectorAll('.tt-side .tt-copy:first-child .tt-row').length,
    width: Math.round(r.width), height: Math.round(r.height)
  };
})())JS";

std::filesystem::path scenario(const char* name) { return e2e::source_dir() / "tests/e2e/scenarios" / name; }

// The driver of the scripted race: Bruno Fink, 13th of the 30 GT3 cars.
json live_race() {
  return {{"strip", "live"}, {"pos", "P13 / 30"}, {"cls", "GT3"}, {"you", "Bruno Fink"}, {"title", "Top 10"}, {"rows", 10}};
}

class TikTokE2E : public e2e::OverlayWindowTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true})); }

  void write_settings(const json& section) {
    const auto file = dir_.path() / "settings/settings.json";
    json doc = std::filesystem::exists(file) ? json::parse(testutil::read_file(file), nullptr, false) : json::object();
    if (!doc.is_object()) doc = json::object();
    doc["shell"]["tiktok_x"] = 20;
    doc["shell"]["tiktok_y"] = 20;
    doc["tiktok"] = section;
    testutil::write_file(file, doc.dump());
  }

  static bool wait_shown(e2e::CdpPage& page, const json& want, json* last) {
    json seen;
    const bool ok = e2e::wait_for([&] {
      seen = page.eval(kShown).value_or(json());
      if (!seen.is_object()) return false;
      for (const auto& [k, v] : want.items()) {
        if (seen[k] != v) return false;
      }
      return true;
    });
    *last = seen;
    return ok;
  }

  uint64_t window_ = 0;
};

TEST_F(TikTokE2E, DrawsTheRaceAtHalfSizeInAWindowFittedToIt) {
  write_settings(json::object());
  e2e::CoreRun core(dir_.path(), 0, scenario("race60.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  auto run = start_overlay("tiktok", {}, kTitle, &window_);
  auto page = e2e::CdpPage::connect(run->devtools_port(), kUrl);
  ASSERT_TRUE(page);
  json shown;
  EXPECT_TRUE(wait_shown(*page, live_race(), &shown)) << shown.dump();
  // The page asks for 1080 x 1920 at 50 %; the test display (1280 x 800) leaves the
  // window its width and as much of the height as it has.
  const auto fit = run->wait_log("overlay_fit", {{"want_w", 540}, {"want_h", 960}});
  ASSERT_TRUE(fit);
  std::optional<e2e::Rect> r;
  EXPECT_TRUE(e2e::wait_for([&] {
    r = probe_->rect(window_);
    return r && r->w == 540 && r->h == (*fit)["height"].get<int>();
  })) << "window " << (r ? r->w : 0) << " x " << (r ? r->h : 0) << " after " << fit->dump();
  EXPECT_TRUE(run->wait_log("relative_view", {{"notice", "tiktok: side live"}}));
}

// The content box in the Classic look's band (boxes allowed over the gameplay): the
// Relative's own rows with the driver among them, in the vertical form.
constexpr const char* kBox = R"JS((function () {
  var p = document.getElementById('page');
  var box = p.querySelector('.tt-cbox[data-cbox="tt:cbox1"]');
  var rel = box && box.querySelector('.cbx-relative');
  var rows = rel ? Array.prototype.map.call(rel.querySelectorAll('.rv-body .rv-row:not(.rv-sizer)'), function (r) {
    return r.textContent;
  }) : [];
  var r = box ? box.getBoundingClientRect() : null;
  var z = Number(p.style.zoom) || 1;
  return {
    box: !!box, title: box ? box.querySelector('.so-btitle').textContent : '', rows: rows.length,
    me: rows.some(function (t) { return t.indexOf('Fink') >= 0; }),
    top: r ? Math.round(r.top / z - p.getBoundingClientRect().top / z) : 0
  };
})())JS";

TEST_F(TikTokE2E, AContentBoxDrawsTheRelativeFromTheRace) {
  write_settings({{"content_boxes", 1}, {"cboxes", {{{"kind", "relative"}}}}, {"features", {{"allow_over_gameplay", true}}}});
  e2e::CoreRun core(dir_.path(), 0, scenario("race60.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  auto run = start_overlay("tiktok", {}, kTitle, &window_);
  auto page = e2e::CdpPage::connect(run->devtools_port(), kUrl);
  ASSERT_TRUE(page);
  json seen;
  EXPECT_TRUE(e2e::wait_for([&] {
    seen = page->eval(kBox).value_or(json());
    return seen.is_object() && seen["box"] == true && seen["rows"].get<int>() >= 3 && seen["me"] == true;
  })) << seen.dump();
  EXPECT_EQ(seen["title"], "Relative");
  // In the band over the gameplay window, below its top (864).
  EXPECT_GE(seen["top"].get<int>(), 864) << seen.dump();
  EXPECT_TRUE(run->wait_log("relative_view", {{"notice", "tiktok: side live"}}));
}

// As an OBS browser source from the core's port: always 1080 x 1920 and shown, though
// the window's Visible switch is off and its size is 40 %.
TEST_F(TikTokE2E, AsABrowserSourceItShowsAtFullSizeWithVisibleOff) {
  write_settings({{"size_pct", 40}, {"features", {{"visible", false}}}});
  e2e::CoreRun core(dir_.path(), 0, scenario("race60.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  const std::string url = "http://127.0.0.1:" + std::to_string(core.port()) + "/tiktok.html";
  e2e::ChromiumRun browser(dir_.path() / "chromium", url);
  ASSERT_TRUE(browser.started());
  auto page = e2e::CdpPage::connect(browser.devtools_port(), url);
  ASSERT_TRUE(page);
  json shown;
  json want = live_race();
  want["width"] = 1080;
  want["height"] = 1920;
  EXPECT_TRUE(wait_shown(*page, want, &shown)) << shown.dump();
  EXPECT_EQ(page->eval("document.getElementById('wrap').style.display"), "");
}

}  // namespace
