// The alert box in a real overlay process: a page from a loopback server of the test's
// own opens in the hidden window, gets nothing of the program, and reports its audio
// through its title, which the process turns into its state.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixture_pages.h"
#include "overlay_fixture.h"
#include "overlay_run.h"
#include "pulse_sink.h"
#include "test_util.h"
#include "x_session.h"

using nlohmann::json;

namespace {

// Tenth of a second of silence as a WAV file, played from a blob.
constexpr const char* kPlaySilence = R"((() => {
  const n = 4410, b = new DataView(new ArrayBuffer(44 + n * 2));
  const s = (o, t) => { for (let i = 0; i < t.length; i++) b.setUint8(o + i, t.charCodeAt(i)); };
  s(0, 'RIFF'); b.setUint32(4, 36 + n * 2, true); s(8, 'WAVEfmt '); b.setUint32(16, 16, true);
  b.setUint16(20, 1, true); b.setUint16(22, 1, true); b.setUint32(24, 44100, true); b.setUint32(28, 88200, true);
  b.setUint16(32, 2, true); b.setUint16(34, 16, true); s(36, 'data'); b.setUint32(40, n * 2, true);
  const a = new Audio(URL.createObjectURL(new Blob([b.buffer], {type: 'audio/wav'})));
  return a.play().then(() => 'started', (e) => e.name);
})())";

// The events of the box's title messages so far, in order, with their counts checked;
// one event said twice in a row counts once (an element that ends says "pause" first).
constexpr const char* kTitleEvents = R"((() => window.__seen.map((t, i) => {
  const p = t.split('|');
  return p[2] === String(i + 1) ? p[1] : 'miscounted ' + t;
}).filter((e, i, all) => i === 0 || e !== all[i - 1]).join(' '))())";

class AlertBoxE2E : public e2e::OverlayWindowTest {};

}  // namespace

TEST_F(AlertBoxE2E, TheOutsidePageReportsItsAudioThroughItsTitleAndGetsNoBridge) {
  e2e::PulseNullSink sink;
  ASSERT_TRUE(sink.ready());
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  e2e::FixturePages pages;
  ASSERT_TRUE(pages.listening());
  // Separate engine processes, as the `alerts` kind has: an engine inside the calling
  // process holds one profile only, and the box needs one of its own. Tests run as root,
  // where the engine has no sandbox.
  auto run = std::make_unique<e2e::OverlayRun>(
      *x_, dir_.path(), "test", std::vector<std::string>{},
      e2e::Env{{"OMBRIK_SINGLE_PROCESS", "0"}, {"OMBRIK_TEST_UNSANDBOXED_OUTSIDE", "1"}});
  ASSERT_TRUE(run->wait_log("overlay_ready", {{"name", "test"}}));
  auto page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/");
  ASSERT_TRUE(page);
  const auto dump = [&] {
    std::string all;
    for (const json& line : run->log()) all += line.dump() + "\n";
    return all;
  };

  const std::string url = pages.origin() + "box-secret-token";
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('alert_box_open', {url: '" + url + "'})"), true);
  ASSERT_TRUE(run->wait_log("alert_box", {{"state", "connected"}, {"why", "page loaded"}})) << dump();
  const auto box_win = probe_->find_window("Ombrik Alert Box");
  ASSERT_TRUE(box_win);
  const auto rect = probe_->rect(*box_win);
  ASSERT_TRUE(rect);
  EXPECT_LE(rect->x + rect->w, -1000) << "parked left of the screen";
  // Parked where asked, it is never judged near a monitor (not even before its first map).
  EXPECT_EQ(run->count_log("alert_box_pos", {{"on_monitor", true}}), 0u) << dump();
  // The first check reads the rectangle asked of the window before it is shown.
  const auto before = run->wait_log("alert_box_pos", {{"why", "before show"}});
  ASSERT_TRUE(before) << dump();
  EXPECT_EQ(json::array({(*before)["x"], (*before)["y"], (*before)["w"], (*before)["h"]}),
            json::array({(*before)["want_x"], (*before)["want_y"], rect->w, rect->h}))
      << *before;

  auto box = e2e::CdpPage::connect(run->devtools_port(), pages.origin());
  ASSERT_TRUE(box);
  EXPECT_EQ(box->eval("typeof window.OmbrikBridge + ' ' + typeof window.qt"), "undefined undefined");
  // Every title the script sets, seen as it is set.
  ASSERT_TRUE(box->eval("window.__seen = []; new MutationObserver(() => window.__seen.push(document.title))"
                        ".observe(document.head, {childList: true, subtree: true, characterData: true}); true"));

  EXPECT_EQ(box->eval(kPlaySilence), "started");
  EXPECT_TRUE(run->wait_log("alert_box", {{"state", "playing"}, {"why", "page audio"}}));
  EXPECT_TRUE(box->wait_eval(kTitleEvents, "playing stopped"));

  EXPECT_EQ(box->eval("new Audio('data:audio/wav;base64,AAAA').play().then(() => 'played', (e) => e.name)"),
            "NotSupportedError");
  EXPECT_TRUE(box->wait_eval(kTitleEvents, "playing stopped blocked:NotSupportedError"));
  EXPECT_TRUE(run->wait_log("alert_box", {{"state", "blocked"}, {"why", "page audio"}}));

  EXPECT_EQ(box->eval("(async () => { const c = new AudioContext(); await c.suspend();"
                      " const o = c.createOscillator(); o.connect(c.destination); o.start(); return c.state; })()"),
            "suspended");
  EXPECT_TRUE(box->wait_eval(kTitleEvents, "playing stopped blocked:NotSupportedError blocked:suspended"));

  EXPECT_EQ(page->eval("OmbrikBridge.invoke('alert_box_test')"), true);
  EXPECT_TRUE(box->wait_eval(kTitleEvents,
                             "playing stopped blocked:NotSupportedError blocked:suspended playing stopped"));
  EXPECT_TRUE(run->wait_log("alert_box", {{"state", "connected"}, {"why", "page audio"}}));
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('alert_box_state')"), "connected");

  EXPECT_EQ(page->eval("OmbrikBridge.invoke('alert_box_close')"), true);
  EXPECT_TRUE(run->wait_log("alert_box", {{"state", "off"}, {"why", "closed"}}));
  EXPECT_TRUE(e2e::wait_for([&] { return !probe_->find_window("Ombrik Alert Box"); }));
  for (const json& line : run->log()) EXPECT_EQ(line.dump().find("secret-token"), std::string::npos) << line;
}
