// The Stream Overlays page end to end: its window drawing the stand-in core's scripted
// race (read through the DevTools port) and fitted to the page, content boxes in the
// column and in layout slots over the dock, a feed that stops and comes back, a session
// change, a saved setting, a corner drag in move mode, its page
// storage over a restart of the window, and the same page as an OBS browser source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include "chromium_run.h"
#include "core_run.h"
#include "corner_drag.h"
#include "overlay_fixture.h"
#include "page_test.h"
#include "shell_run.h"
#include "test_util.h"

using nlohmann::json;

namespace {

constexpr const char* kTitle = "Ombrik Stream Overlays";
constexpr const char* kUrl = "ombrik://localhost/stream_overlays.html";

// The driver of the scripted races: Bruno Fink, 13th of the 30 GT3 cars.
constexpr const char* kPos = "P13 / 30";
constexpr const char* kDriver = "Bruno Fink";

// What the page shows: the dock's state and texts, the right column's boxes, and how
// many elements hold live data (standings rows, car cells, places, pills).
constexpr const char* kShown = R"JS((function () {
  var p = document.getElementById('page');
  var d = p.querySelector('.so-dock');
  var text = function (sel) { var n = d && d.querySelector(sel); return n ? n.textContent : ''; };
  var me = d && d.querySelector('.so-car-me .so-cname');
  var flag = d && d.querySelector('.so-dp-flag');
  return {
    dock: !d ? 'none' : d.querySelector('.so-card') ? 'promo' : d.querySelector('.so-wait') ? 'waiting' : 'live',
    pos: text('.so-dpos'), cls: text('.so-dcls'), label: text('.so-dlabel'),
    me: me && me.firstChild ? me.firstChild.nodeValue : '',
    flag: flag ? (/so-flag-([a-z_]+)/.exec(flag.className) || ['', ''])[1] : '',
    boxes: Array.prototype.map.call(p.querySelectorAll('.so-box'), function (b) {
      return b.querySelector('.so-wait') ? 'waiting' : 'shown';
    }).join(','),
    promo: !!p.querySelector('.so-promopanel'),
    live: p.querySelectorAll('.so-srow, .so-car:not(.so-car-empty), .so-dpos, .so-dpill, .so-item').length
  };
})())JS";

// The page's view as last drawn: the size the window is fitted to comes from it.
constexpr const char* kView = R"JS((function () {
  var g = StreamView.page.state().lastGood;
  var v = g && g.view;
  return v ? { W: v.geom.W, H: v.geom.H, zoom: v.geom.zoom, scale: v.scale, aspect: v.geom.aspect, visible: v.visible } : null;
})())JS";

// The move-mode grips and the page's rect, told when a drag fails.
constexpr const char* kGrips = R"JS((function () {
  var r = function (n) { var b = n.getBoundingClientRect(); return [n.className, Math.round(b.left), Math.round(b.top), Math.round(b.width), Math.round(b.height)]; };
  return { grips: Array.prototype.map.call(document.querySelectorAll('.ombrik-grip'), r), page: r(document.getElementById('page')),
    zoom: document.getElementById('page').style.zoom, presses: window.__presses, inner: [innerWidth, innerHeight] };
})())JS";

// Notes when the last feed message came and when, after live data was shown, the page
// first showed none. Set before the feed's socket is made: it stamps every message.
constexpr const char* kGapClock = R"JS((function () {
  var gap = window.__gap = { lastMsg: null, live: false, emptyAt: null };
  var d = Object.getOwnPropertyDescriptor(WebSocket.prototype, 'onmessage');
  Object.defineProperty(WebSocket.prototype, 'onmessage', { configurable: true, get: d.get, set: function (fn) {
    d.set.call(this, fn && function () { gap.lastMsg = Date.now(); return fn.apply(this, arguments); });
  } });
  var p = document.getElementById('page');
  new MutationObserver(function () {
    var n = p.querySelectorAll('.so-srow, .so-car:not(.so-car-empty), .so-dpos, .so-dpill, .so-item').length;
    if (n) gap.live = true;
    else if (gap.live && gap.emptyAt === null) gap.emptyAt = Date.now();
  }).observe(p, { subtree: true, childList: true, characterData: true, attributes: true });
  return true;
})())JS";

std::filesystem::path scenario(const char* name) { return e2e::source_dir() / "tests/e2e/scenarios" / name; }

class StreamOverlaysE2E : public e2e::OverlayWindowTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true})); }

  // The `stream_overlays` section, the Standings' when given, and the window's place; the
  // core's port, once written, stays.
  void write_settings(const json& section, const json& standings = nullptr) {
    const auto file = dir_.path() / "settings/settings.json";
    json doc = std::filesystem::exists(file) ? json::parse(testutil::read_file(file), nullptr, false) : json::object();
    if (!doc.is_object()) doc = json::object();
    doc["shell"]["stream_overlays_x"] = 20;
    doc["shell"]["stream_overlays_y"] = 20;
    doc["stream_overlays"] = section;
    if (!standings.is_null()) doc["standings"] = standings;
    testutil::write_file(file, doc.dump());
  }

  // The overlay process and its page, read once the page runs its loop.
  std::unique_ptr<e2e::CdpPage> open(std::unique_ptr<e2e::OverlayRun>& run) {
    run = start_overlay("stream_overlays", {}, kTitle, &window_);
    auto page = e2e::CdpPage::connect(run->devtools_port(), kUrl);
    if (page && !page->wait_eval("!!(window.StreamView && StreamView.page && StreamView.page.state().ready)", true)) {
      return nullptr;
    }
    return page;
  }

  // Waits until the page shows what `want` says of it (the fields it names).
  static bool wait_shown(e2e::CdpPage& page, const json& want, json* last = nullptr) {
    json seen;
    const bool ok = e2e::wait_for([&] {
      seen = page.eval(kShown).value_or(json());
      if (!seen.is_object()) return false;
      for (const auto& [k, v] : want.items()) {
        if (seen[k] != v) return false;
      }
      return true;
    });
    if (last) *last = seen;
    return ok;
  }

  // A scenario with its first state held for `repeat` frames: the script plays from the
  // page's connection, and a loaded machine may draw the first frames late.
  std::filesystem::path first_held(const char* name, int repeat) {
    std::istringstream lines(testutil::read_file(scenario(name)));
    std::ostringstream out;
    std::string line;
    for (bool first = true; std::getline(lines, line); first = false) {
      json l = json::parse(line);
      if (first) l["repeat"] = repeat;
      out << l.dump() << "\n";
    }
    const auto file = dir_.path() / name;
    testutil::write_file(file, out.str());
    return file;
  }

  // The stand-in core playing `race`, then the page on it (null when either fails).
  std::unique_ptr<e2e::CdpPage> open_on(const std::filesystem::path& race, std::unique_ptr<e2e::OverlayRun>& run) {
    core_ = std::make_unique<e2e::CoreRun>(dir_.path(), 0, race);
    if (!core_->wait_listening()) return nullptr;
    return open(run);
  }

  // Waits until what `js` gives is an object that `ok` accepts; `seen` keeps the last answer.
  static bool wait_eval(e2e::CdpPage& page, const char* js, const std::function<bool(const json&)>& ok, json& seen) {
    return e2e::wait_for([&] {
      seen = page.eval(js).value_or(json());
      return seen.is_object() && ok(seen);
    });
  }

  static json live_race() { return {{"dock", "live"}, {"pos", kPos}, {"cls", "GT3"}, {"me", kDriver}}; }

  uint64_t window_ = 0;
  std::unique_ptr<e2e::CoreRun> core_;
};

TEST_F(StreamOverlaysE2E, DrawsTheRaceAndFitsItsWindowToThePage) {
  write_settings({{"size_pct", 60}});
  e2e::CoreRun core(dir_.path(), 0, scenario("race60.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  std::unique_ptr<e2e::OverlayRun> run;
  auto page = open(run);
  ASSERT_TRUE(page);
  json shown;
  EXPECT_TRUE(wait_shown(*page, live_race(), &shown)) << shown.dump();
  EXPECT_EQ(shown["label"], "");
  EXPECT_EQ(shown["promo"], false);

  // The window takes the page's size at its scale and zoom: 1920 x 1080 at 60 %.
  const json view = page->eval(kView).value_or(json());
  ASSERT_TRUE(view.is_object()) << view.dump();
  const double z = view["scale"].get<double>() * view["zoom"].get<double>();
  const int w = static_cast<int>(std::ceil(view["W"].get<double>() * z));
  const int h = static_cast<int>(std::ceil(view["H"].get<double>() * z));
  EXPECT_EQ(w, 1152);
  EXPECT_EQ(h, 648);
  std::optional<e2e::Rect> r;
  EXPECT_TRUE(e2e::wait_for([&] {
    r = probe_->rect(window_);
    return r && r->w == w && r->h == h;
  })) << "window " << (r ? r->w : 0) << " x " << (r ? r->h : 0);
}

// The right column's Relative and Track Map boxes as the page draws them: the Relative's
// own rows, and the Track Map's one persistent map with the race's cars on it.
constexpr const char* kContent = R"JS((function () {
  var p = document.getElementById('page');
  var rel = p.querySelector('.so-box-relative .cbx-relative');
  var names = rel ? Array.prototype.map.call(rel.querySelectorAll('.rv-body .rv-row:not(.rv-sizer)'), function (r) {
    return r.textContent;
  }) : [];
  var map = p.querySelector('.so-box-trackmap .cbx-live .cbx-map');
  var st = map && map.__trackmap;
  var cv = map && map.querySelector('canvas');
  if (map && !map.__seen) map.__seen = Date.now();
  return {
    rows: names.length, me: names.some(function (t) { return t.indexOf('Fink') >= 0; }),
    map: !!map, cars: st && st.v && Array.isArray(st.v.cars) ? st.v.cars.length : 0, canvas: cv ? cv.width : 0,
    kept: map ? Date.now() - map.__seen : 0, maps: OmbrikStreamMap.page ? OmbrikStreamMap.page.stats().maps : 0
  };
})())JS";

TEST_F(StreamOverlaysE2E, ARelativeAndATrackMapBoxDrawTheRace) {
  write_settings({{"boxes", {{{"kind", "relative"}}, {{"kind", "trackmap"}}, {{"kind", "laps"}}}}});
  std::unique_ptr<e2e::OverlayRun> run;
  auto page = open_on(scenario("race60.jsonl"), run);
  ASSERT_TRUE(page);
  json seen;
  EXPECT_TRUE(wait_eval(*page, kContent, [](const json& s) {
    return s["rows"].get<int>() >= 3 && s["me"] == true && s["map"] == true && s["cars"].get<int>() >= 10 &&
           s["canvas"].get<int>() > 0 && s["maps"] == 1;
  }, seen)) << seen.dump();
  // Redraws keep the same map element: its first sighting stays on it.
  EXPECT_TRUE(wait_eval(*page, kContent, [](const json& s) { return s["map"] == true && s["kept"].get<int>() >= 1500; },
                        seen)) << seen.dump();
}

// The Relative box as drawn: its table's width against the box's (at its zoom), its height
// within the box, the rows shown and yours among them; and what the lap times box says.
constexpr const char* kRelativeBox = R"JS((function () {
  var p = document.getElementById('page');
  var host = p.querySelector('.so-box-relative .cbx-relative');
  var inner = host && host.querySelector('.cbx-in');
  var rows = inner ? Array.prototype.filter.call(inner.querySelectorAll('.rv-body .rv-row:not(.rv-sizer)'), function (r) {
    return r.style.display !== 'none';
  }) : [];
  var z = inner ? parseFloat(inner.style.zoom) || 1 : 0;
  var laps = p.querySelector('.so-box-laps .so-waittext');
  return {
    fill: inner ? Math.round(inner.scrollWidth * z / host.clientWidth * 100) : 0, zoom: z,
    inside: !!inner && inner.scrollHeight * z <= host.clientHeight + 1, rows: rows.length,
    me: rows.some(function (r) { return r.textContent.indexOf('Fink') >= 0; }), laps: laps ? laps.textContent : ''
  };
})())JS";

// The race on its first lap: telemetry flows, nobody has a lap time yet. The Relative's box
// is lower than its table at the box's width.
TEST_F(StreamOverlaysE2E, ARelativeBoxFillsItsWidthAndTheLapTimesWaitForACompletedLap) {
  write_settings({{"boxes", {{{"kind", "relative"}}, {{"kind", "session"}}, {{"kind", "laps"}}}},
                  {"el_size", {{"classic", {{"box1", {{"w", 100}, {"h", 60}}}}}}}});
  json race = json::parse(testutil::read_file(scenario("race60.jsonl")));
  for (auto& car : race["cars"]) {
    if (!car.contains("completed_laps")) continue;
    car["completed_laps"] = 0;
    car["lap"] = 1;
    car["last_lap_s"] = -1;
    car["best_lap_s"] = -1;
  }
  const auto file = dir_.path() / "first_lap.jsonl";
  testutil::write_file(file, race.dump() + "\n");
  std::unique_ptr<e2e::OverlayRun> run;
  auto page = open_on(file, run);
  ASSERT_TRUE(page);
  json seen;
  // Filled: the table as wide as the box (or drawn at its own size when that is narrower).
  EXPECT_TRUE(wait_eval(*page, kRelativeBox, [](const json& s) {
    return s["rows"].get<int>() >= 3 && s["me"] == true && s["inside"] == true &&
           (s["fill"].get<int>() >= 95 || s["zoom"].get<double>() == 1.0) && s["laps"] == "Waiting for a completed lap";
  }, seen)) << seen.dump();
}

// The dock split into a Relative and a Track Map slot: each slot draws the race through
// the page's content-box tracker (the Relative's rows, the one persistent map with the
// cars), and the page's own dock is hidden under them.
constexpr const char* kSlots = R"JS((function () {
  var p = document.getElementById('page');
  var rel = p.querySelector('.sl-slot[data-slot="dock:0"] .cbx-relative');
  var rows = rel ? Array.prototype.map.call(rel.querySelectorAll('.rv-body .rv-row:not(.rv-sizer)'), function (r) {
    return r.textContent;
  }) : [];
  var map = p.querySelector('.sl-slot[data-slot="dock:1"] .cbx-live .cbx-map');
  var st = map && map.__trackmap;
  var dock = p.querySelector('.so-dock');
  return {
    rows: rows.length, me: rows.some(function (t) { return t.indexOf('Fink') >= 0; }), map: !!map,
    cars: st && st.v && Array.isArray(st.v.cars) ? st.v.cars.length : 0,
    maps: OmbrikStreamMap.page ? OmbrikStreamMap.page.stats().maps : 0,
    dockHidden: !!dock && getComputedStyle(dock).display === 'none'
  };
})())JS";

TEST_F(StreamOverlaysE2E, ARelativeAndATrackMapSlotOverTheDockDrawTheRace) {
  const json dock = {{"split", 2}, {"boxes", {{{"el", "relative"}}, {{"el", "trackmap"}}}}};
  write_settings({{"regions", {{"classic", {{"dock", dock}}}}}});
  e2e::CoreRun core(dir_.path(), 0, scenario("race60.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  std::unique_ptr<e2e::OverlayRun> run;
  auto page = open(run);
  ASSERT_TRUE(page);
  json seen;
  EXPECT_TRUE(e2e::wait_for([&] {
    seen = page->eval(kSlots).value_or(json());
    return seen.is_object() && seen["rows"].get<int>() >= 3 && seen["me"] == true && seen["map"] == true &&
           seen["cars"].get<int>() >= 10 && seen["maps"] == 1 && seen["dockHidden"] == true;
  })) << seen.dump();
}

// The feed stops for 20 s: every box and the dock wait with no old data, the promo
// follows once idle, and the race comes back on the same page.
TEST_F(StreamOverlaysE2E, AStoppedFeedWaitsThenShowsThePromoThenGoesLiveAgain) {
  write_settings({{"idle_after_s", 2}});
  std::unique_ptr<e2e::OverlayRun> run;
  auto page = open(run);
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->eval("window.__soLoaded = 'first', true"));
  ASSERT_TRUE(page->eval(kGapClock));
  // The core starts once the page runs: its script plays from the page's connection.
  e2e::CoreRun core(dir_.path(), 0, first_held("race_feed_gap.jsonl", 200));
  ASSERT_TRUE(core.wait_listening());
  json shown;
  ASSERT_TRUE(wait_shown(*page, live_race(), &shown)) << shown.dump();
  ASSERT_FALSE(shown["boxes"].get<std::string>().empty());

  // Stopped: the dock and every box wait, nothing of the race left.
  EXPECT_TRUE(wait_shown(*page, {{"dock", "waiting"}, {"live", 0}}, &shown)) << shown.dump();
  const std::string boxes = shown["boxes"];
  EXPECT_EQ(boxes.find("shown"), std::string::npos) << boxes;
  // How long after the last frame the page first showed no data (told, not judged).
  const json gap = page->eval("window.__gap").value_or(json());
  if (gap.is_object() && gap["emptyAt"].is_number() && gap["lastMsg"].is_number()) {
    std::printf("[ stream ] no data shown %.0f ms after the last frame\n",
                gap["emptyAt"].get<double>() - gap["lastMsg"].get<double>());
  }
  EXPECT_TRUE(wait_shown(*page, {{"dock", "promo"}, {"promo", true}, {"live", 0}}, &shown)) << shown.dump();
  EXPECT_TRUE(wait_shown(*page, live_race(), &shown)) << shown.dump();
  EXPECT_EQ(page->eval("window.__soLoaded"), "first") << "the page was loaded again";
}

// Qualifying ends under the checkered flag, then the race starts: the race never shows
// the old flag.
TEST_F(StreamOverlaysE2E, NoOldFlagAfterASessionChange) {
  write_settings(json::object());
  std::unique_ptr<e2e::OverlayRun> run;
  auto page = open(run);
  ASSERT_TRUE(page);
  // Every dock the page draws, as "<label>/<flag>".
  ASSERT_TRUE(page->eval(R"JS((function () {
    window.__docks = [];
    var p = document.getElementById('page');
    new MutationObserver(function () {
      var d = p.querySelector('.so-dock .so-dme');
      if (!d) return;
      var l = p.querySelector('.so-dlabel'), f = p.querySelector('.so-dock .so-dp-flag');
      var s = (l ? l.textContent : '') + '/' + (f ? (/so-flag-([a-z_]+)/.exec(f.className) || ['', ''])[1] : '');
      if (window.__docks[window.__docks.length - 1] !== s) window.__docks.push(s);
    }).observe(p, { subtree: true, childList: true, characterData: true, attributes: true });
    return true;
  })())JS"));
  e2e::CoreRun core(dir_.path(), 0, first_held("session_change_flag.jsonl", 200));
  ASSERT_TRUE(core.wait_listening());
  json shown;
  EXPECT_TRUE(wait_shown(*page, {{"dock", "live"}, {"label", "QUALY"}, {"flag", "checkered"}}, &shown)) << shown.dump();
  EXPECT_TRUE(wait_shown(*page, {{"dock", "live"}, {"label", ""}, {"pos", kPos}}, &shown)) << shown.dump();
  const json docks = page->eval("window.__docks").value_or(json::array());
  ASSERT_TRUE(docks.is_array());
  // The race's docks are those after qualifying showed (under load the first frame can be
  // drawn before the session's label comes, still in qualifying).
  bool qualy_seen = false;
  for (const json& d : docks) {
    const std::string s = d;
    const bool qualy = s.rfind("QUALY/", 0) == 0;
    qualy_seen = qualy_seen || qualy;
    EXPECT_FALSE(qualy_seen && !qualy && s.find("/checkered") != std::string::npos) << docks.dump();
  }
  EXPECT_TRUE(qualy_seen) << docks.dump();
}

// The standings box follows the Standings overlay's When-to-show rule: off in a race, it
// fades out keeping its place; switched back on, the box comes back with the race.
TEST_F(StreamOverlaysE2E, AGatedBoxFadesOutAndComesBackWithTheRace) {
  const json boxes = {{"boxes", json::array({{{"kind", "standings"}}, {{"kind", "session"}}, {{"kind", "laps"}}})}};
  write_settings(boxes, {{"features", {{"show_race", false}}}});
  e2e::CoreRun core(dir_.path(), 0, scenario("race60.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  std::unique_ptr<e2e::OverlayRun> run;
  auto page = open(run);
  ASSERT_TRUE(page);
  ASSERT_TRUE(wait_shown(*page, live_race()));
  constexpr const char* kBox1 = R"JS((function () {
    var b = document.querySelector('#page .so-box[data-box="1"]');
    return !b ? 'none' : b.classList.contains('so-gated') ? 'faded' : b.querySelector('.so-srow') ? 'rows' : 'other';
  })())JS";
  EXPECT_TRUE(page->wait_eval(kBox1, "faded"));
  EXPECT_TRUE(page->wait_eval("getComputedStyle(document.querySelector('#page .so-box[data-box=\"1\"]')).opacity", "0"));

  write_settings(boxes, {{"features", {{"show_race", true}}}});
  EXPECT_TRUE(page->wait_eval(kBox1, "rows"));
}

// A setting saved in the settings file reaches the drawn page; a corner drag in move
// mode saves a new size; a page storage value is still there after the window restarts.
TEST_F(StreamOverlaysE2E, ASavedSettingACornerDragAndPageStorageOverARestart) {
  write_settings({{"size_pct", 40}});
  e2e::CoreRun core(dir_.path(), 0, scenario("race60.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  std::unique_ptr<e2e::OverlayRun> run;
  auto page = open(run);
  ASSERT_TRUE(page);
  ASSERT_TRUE(wait_shown(*page, live_race()));

  write_settings({{"size_pct", 40}, {"tagline", "Saved in the file"}});
  EXPECT_TRUE(page->wait_eval("(document.querySelector('#page .so-tagline') || {}).textContent", "Saved in the file"));

  ASSERT_TRUE(run->send("edit on"));
  ASSERT_TRUE(run->wait_log("overlay_edit", {{"on", true}}));
  ASSERT_TRUE(page->wait_eval("document.getElementById('page').classList.contains('editing')", true));
  const auto pct = e2e::drag_corner(*probe_, window_, *page, *run, 4, 8);
  ASSERT_TRUE(pct) << page->eval(kGrips).value_or(json()).dump() << " window "
                   << probe_->rect(window_).value_or(e2e::Rect{}).w << " x " << probe_->rect(window_).value_or(e2e::Rect{}).h;
  EXPECT_GT(*pct, 40);
  EXPECT_EQ(e2e::saved_after_drop(dir_.path(), "stream_overlays")["size_pct"], *pct);
  ASSERT_TRUE(run->send("edit off"));

  ASSERT_TRUE(page->eval("localStorage.setItem('ombrik-pitlimiter-points-box', 'kept over a restart'), true"));
  page.reset();
  run.reset();
  page = open(run);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->eval("localStorage.getItem('ombrik-pitlimiter-points-box')"), "kept over a restart");
}

// A whole shell whose core replays the race starts the page, and a section saved through
// the control window's bridge reaches it (read in the overlay's log: under the shell only
// the control window has the DevTools port).
TEST_F(StreamOverlaysE2E, TheShellStartsItOnTheRaceAndASavedSectionReachesIt) {
  const auto app = dir_.path() / "app";
  json shell = others_off();
  shell["stream_overlays_enabled"] = true;
  shell["core_args"] = {"--live", "--script=" + scenario("race60.jsonl").string()};
  settings_with_core({{"shell", shell}}, app);
  e2e::ShellRun run(*x_, app, {});
  ASSERT_TRUE(run.started());
  const auto report = [&](const char* notice) {
    return e2e::wait_overlay_line(app, "stream_overlays", "relative_view", {{"notice", notice}});
  };
  ASSERT_TRUE(report("stream_overlays: race"));
  auto control = e2e::CdpPage::connect(run.devtools_port(), "ombrik://localhost/index.html");
  ASSERT_TRUE(control);
  ASSERT_TRUE(control->eval("window.OmbrikBridge.invoke('save_section', {name: 'stream_overlays', json: "
                            "JSON.stringify({mode: 'idle'})})"));
  EXPECT_TRUE(report("stream_overlays: idle"));
}

// As an OBS browser source from the core's port: 21:9 at 1440p by the address, always
// shown at 100 % though the window's Visible switch is off and its size is 40 %.
TEST_F(StreamOverlaysE2E, AsABrowserSourceItShowsAt21x9FullSizeWithVisibleOff) {
  write_settings({{"size_pct", 40}, {"features", {{"visible", false}}}});
  e2e::CoreRun core(dir_.path(), 0, scenario("race60.jsonl"));
  ASSERT_TRUE(core.wait_listening());
  const std::string url = "http://127.0.0.1:" + std::to_string(core.port()) + "/stream_overlays.html?aspect=21x9_1440";
  e2e::ChromiumRun browser(dir_.path() / "chromium", url);
  ASSERT_TRUE(browser.started());
  auto page = e2e::CdpPage::connect(browser.devtools_port(), url);
  ASSERT_TRUE(page);
  json shown;
  EXPECT_TRUE(wait_shown(*page, live_race(), &shown)) << shown.dump();
  EXPECT_EQ(page->eval("document.getElementById('wrap').style.display"), "");
  const json view = page->eval(kView).value_or(json());
  ASSERT_TRUE(view.is_object()) << view.dump();
  EXPECT_EQ(view["aspect"], "21x9_1440");
  EXPECT_EQ(view["scale"], 1);
  EXPECT_EQ(view["visible"], true);
  EXPECT_EQ(std::ceil(view["W"].get<double>() * view["zoom"].get<double>()), 3440) << view.dump();
  EXPECT_EQ(std::ceil(view["H"].get<double>() * view["zoom"].get<double>()), 1440) << view.dump();
}

}  // namespace
