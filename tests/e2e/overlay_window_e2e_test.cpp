// Real overlay processes in a private X display: the window, its page, the control
// lines and the ways the process ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <QTcpServer>
#include <QTcpSocket>

#include "core_run.h"
#include "overlay_fixture.h"
#include "overlay_run.h"
#include "page_test.h"
#include "test_util.h"
#include "x_session.h"

using nlohmann::json;

namespace {

constexpr const char* kTitle = "Ombrik test overlay";

using e2e::contains;

class OverlayE2E : public e2e::OverlayWindowTest {};

}  // namespace

TEST_F(OverlayE2E, WindowIsPlacedTopmostUndecoratedUnfocusedAndClickThrough) {
  ASSERT_NO_FATAL_FAILURE(start_display({.compositor = true, .window_manager = true}));
  const uint64_t below = probe_->make_click_target("click target", {0, 0, 800, 600});
  // Asked again until the window manager, which may not manage the window yet, obeys.
  ASSERT_TRUE(e2e::wait_for([&] {
    if (probe_->focus() == below) return true;
    probe_->activate(below);
    return false;
  }));

  uint64_t win = 0;
  auto run = start_overlay("test", {"--x", "100", "--y", "120"}, kTitle, &win);
  ASSERT_NE(win, 0u);

  const auto rect = probe_->rect(win);
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->x, 100);
  EXPECT_EQ(rect->y, 120);
  EXPECT_EQ(rect->w, 340);
  EXPECT_EQ(rect->h, 190);
  EXPECT_TRUE(run->wait_log("position_restore", {{"x", 100}, {"y", 120}, {"source", "start"}}));
  // No Blind Spot runs, and the test overlay is not listed among the overlays.
  EXPECT_TRUE(run->wait_log("z_order", {{"why", "spawn"}, {"order", ""}, {"blindspot_raised", false},
                                        {"blindspot_top", true}}));
  EXPECT_EQ(run->count_log("position_clamped"), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "run/pos-test.json"));

  // Undecorated, above the others, no taskbar or pager entry, never focused.
  EXPECT_EQ(probe_->cardinals(win, "_NET_FRAME_EXTENTS"), (std::vector<long>{0, 0, 0, 0}));
  const auto states = probe_->atoms(win, "_NET_WM_STATE");
  EXPECT_TRUE(contains(states, "_NET_WM_STATE_ABOVE"));
  EXPECT_TRUE(contains(states, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(contains(probe_->atoms(win, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_UTILITY"));
  EXPECT_TRUE(probe_->input_hint_false(win));
  EXPECT_EQ(probe_->focus(), below);

  // Activating the window below keeps the overlay above it.
  probe_->activate(below);
  EXPECT_TRUE(e2e::wait_for([&] {
    const auto order = probe_->stacking();
    const auto a = std::find(order.begin(), order.end(), below);
    const auto b = std::find(order.begin(), order.end(), win);
    return a != order.end() && b != order.end() && b > a;
  }));

  // Transparent around the panel: the white window below shows through the margin.
  EXPECT_TRUE(e2e::wait_for([&] {
    const auto panel = probe_->pixel(200, 250);
    return panel && (*panel & 0xFF) < 0x80;  // the dark panel, once painted
  }));
  EXPECT_EQ(probe_->pixel(105, 125), 0xFFFFFFu);

  // A click on the overlay reaches the window below it.
  probe_->click(200, 200);
  EXPECT_TRUE(e2e::wait_for([&] { return probe_->clicks_on(below) == 1; }));
  EXPECT_EQ(probe_->focus(), below);
}

TEST_F(OverlayE2E, BlindSpotIsRaisedAboveTheOtherOverlays) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  uint64_t spot = 0, relative = 0;
  auto blindspot = start_overlay("blindspot", {"--x", "100", "--y", "100"}, "Ombrik Blind Spot", &spot);
  EXPECT_TRUE(blindspot->wait_log("z_order", {{"why", "spawn"}, {"order", "Blind Spot"}, {"blindspot_top", true}}));
  // Mapped later, the Relative starts above the Blind Spot; its own start raises the Blind Spot.
  auto other = start_overlay("relative", {"--x", "200", "--y", "150"}, "Ombrik Relative", &relative);
  EXPECT_TRUE(other->wait_log("z_order", {{"why", "spawn"},
                                          {"order", "Blind Spot > Relative"},
                                          {"blindspot_raised", true},
                                          {"blindspot_top", true}}));
  blindspot->send("edit on");
  EXPECT_TRUE(blindspot->wait_log("z_order", {{"why", "move_all_on"}, {"blindspot_raised", true}}));
}

// The one overlay that is tapped takes clicks only over what its page draws: beside its
// tab they reach the window below, also once the window was unmapped and mapped again;
// all of it in move mode; none of it while the page draws nothing. It never takes the focus.
TEST_F(OverlayE2E, IncidentTrackerTakesClicksOnlyWhereItDraws) {
  ASSERT_NO_FATAL_FAILURE(start_display({.window_manager = true}));
  // Its saved place keeps it clear of the title bar the window manager gives the window below.
  const auto settings = dir_ / "settings/settings.json";
  testutil::write_file(settings, R"({"shell":{"incidents_x":300,"incidents_y":300},"incidents":{"popup_time":"3"}})");
  // A rep 8 contact pulse with a car 6 m ahead, two seconds into the scripted session.
  e2e::CoreRun core(dir_.path(), 0, e2e::source_dir() / "tests/e2e/scenarios/incidents_contact.jsonl");
  ASSERT_TRUE(core.wait_listening());
  const uint64_t below = probe_->make_click_target("click target", {0, 0, 800, 600});
  ASSERT_TRUE(e2e::wait_for([&] {
    if (probe_->focus() == below) return true;
    probe_->activate(below);
    return false;
  }));

  uint64_t win = 0;
  auto run = start_overlay("incidents", {"--x", "300", "--y", "300"}, "Ombrik Incident tracker", &win);
  ASSERT_NE(win, 0u);
  auto page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/incidents.html");
  ASSERT_TRUE(page);
  // The contact was taken (its popup may be over before a loaded machine looks at it).
  EXPECT_TRUE(e2e::wait_for([&] {
    for (const json& l : run->log()) {
      if (l.value("ev", "") == "note" && l.value("note", "").rfind("incidents: pulse rep=8 ", 0) == 0) return true;
    }
    return false;
  }));

  // Its 3 s over, only the tab is drawn, and the window is fitted to it.
  ASSERT_TRUE(run->wait_log("relative_view", {{"notice", "incidents: collapsed 1"}}));
  ASSERT_TRUE(page->wait_eval("!document.querySelector('.inc-popup') && !!document.querySelector('.inc-tab')", true));
  const std::string tab_box =
      "(function () { var r = document.querySelector('.inc-tab').getBoundingClientRect();"
      " return [Math.round(r.left), Math.round(r.top), Math.round(r.right), Math.round(r.bottom)]; })()";
  std::optional<json> tab;
  std::optional<e2e::Rect> at;
  ASSERT_TRUE(e2e::wait_for([&] {
    tab = page->eval(tab_box);
    at = probe_->rect(win);
    return tab && tab->is_array() && at && at->w <= (*tab)[2].get<int>() + 12 && at->h <= (*tab)[3].get<int>() + 12;
  }));
  const int tab_x = at->x + ((*tab)[0].get<int>() + (*tab)[2].get<int>()) / 2;
  const int tab_y = at->y + ((*tab)[1].get<int>() + (*tab)[3].get<int>()) / 2;
  const int beside_x = at->x + (*tab)[2].get<int>() + 6;  // in the window's clear margin
  // What takes clicks: the window less the 12 px the page leaves clear right and below,
  // once the window is fitted to the tab (as it is then: the tab's last fit may still come).
  const auto shape_is = [&](const std::vector<e2e::Rect>& want) {
    return e2e::wait_for([&] { return probe_->input_shape(win) == want; });
  };
  const auto tab_shaped = [&] {
    return e2e::wait_for([&] {
      const auto box = page->eval(tab_box);
      const auto now = probe_->rect(win);
      return box && box->is_array() && now && now->w <= (*box)[2].get<int>() + 12 &&
             now->h <= (*box)[3].get<int>() + 12 &&
             probe_->input_shape(win) == std::vector<e2e::Rect>{{0, 0, now->w - 12, now->h - 12}};
    });
  };
  EXPECT_TRUE(tab_shaped());

  // A click reaches the window below; clicked again until the window manager has the
  // window's shape (it copies it to the frame it maps the window into), or until a slow
  // machine has counted a click. The clicks sent, 0 when none reached it.
  const auto reaches_below = [&](int x, int y) {
    const int before = probe_->clicks_on(below);
    int sent = 0;
    const bool reached = e2e::wait_for([&] {
      probe_->click(x, y);
      ++sent;
      return e2e::wait_for([&] { return probe_->clicks_on(below) > before; }, std::chrono::milliseconds(500));
    });
    return reached ? sent : 0;
  };
  // A tap on the tab, once the page shows it took it: the clicks far from the overlay
  // are the only ones the window below has had since. (A click sent at once would move
  // the pointer away before the page has the release.)
  const std::string list_open = "!!document.querySelector('.inc-list .inc-row')";
  const auto tap_tab = [&](bool opens) {
    const int before = probe_->clicks_on(below);
    probe_->click(tab_x, tab_y);
    EXPECT_TRUE(page->wait_eval(list_open, opens));
    const int sent = reaches_below(700, 100);
    EXPECT_GT(sent, 0);
    EXPECT_TRUE(e2e::wait_for([&] { return probe_->clicks_on(below) >= before + sent; }));
    EXPECT_EQ(probe_->clicks_on(below), before + sent);
    EXPECT_EQ(probe_->focus(), below);
  };

  EXPECT_GT(reaches_below(beside_x, tab_y), 0);
  // On the tab it opens the list, and the focus stays where it was; again, it closes it.
  tap_tab(true);
  EXPECT_EQ(page->eval("(function () { var n = document.querySelector('.inc-list .inc-name');"
                       " return n ? n.textContent : null; })()"),
            "Rosa Vidal");
  tap_tab(false);
  EXPECT_TRUE(tab_shaped());

  // Hidden and shown again (hide all), the window keeps its shape.
  run->send("hide on");
  ASSERT_TRUE(e2e::wait_for([&] { return !probe_->viewable(win); }));
  run->send("hide off");
  ASSERT_TRUE(e2e::wait_for([&] { return probe_->viewable(win); }));
  EXPECT_GT(reaches_below(beside_x, tab_y), 0);

  // In move mode a press anywhere on the window is the overlay's (it drags the window).
  run->send("edit on");
  ASSERT_TRUE(run->wait_log("overlay_edit", {{"on", true}}));
  EXPECT_TRUE(e2e::wait_for([&] {
    const auto now = probe_->rect(win);
    return now && now->w > at->w && probe_->input_shape(win) == std::vector<e2e::Rect>{{0, 0, now->w, now->h}};
  })) << "the whole window, fitted to the sample list";
  run->send("edit off");
  ASSERT_TRUE(run->wait_log("overlay_edit", {{"on", false}}));
  EXPECT_TRUE(tab_shaped());
  EXPECT_GT(reaches_below(beside_x, tab_y), 0);

  // With nothing drawn (its Visible switch off), no part of it takes a click.
  json doc = json::parse(testutil::read_file(settings));
  doc["incidents"]["features"]["visible"] = false;
  testutil::write_file(settings, doc.dump());
  ASSERT_TRUE(run->wait_log("relative_view", {{"notice", "hidden: the Visible switch is off"}}));
  EXPECT_TRUE(shape_is({}));
  EXPECT_TRUE(reaches_below(tab_x, tab_y));
  EXPECT_EQ(probe_->focus(), below);
}

TEST_F(OverlayE2E, OffScreenStartIsClampedAndWrittenToThePositionFile) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  uint64_t win = 0;
  auto run = start_overlay("test", {"--x", "-30000", "--y", "5000"}, kTitle, &win);
  ASSERT_NE(win, 0u);

  const auto clamped = run->wait_log("position_clamped", {{"from_x", -30000}, {"from_y", 5000}, {"source", "start"}});
  ASSERT_TRUE(clamped);
  EXPECT_EQ((*clamped)["written"], true);
  const int x = (*clamped)["x"], y = (*clamped)["y"];
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 800 - 190);
  EXPECT_TRUE(run->wait_log("position_restore", {{"x", x}, {"y", y}, {"saved_x", -30000}, {"saved_y", 5000}}));
  EXPECT_EQ(testutil::read_file(dir_ / "run/pos-test.json"), json({{"x", x}, {"y", y}}).dump());
  EXPECT_TRUE(e2e::wait_for([&] {
    const auto r = probe_->rect(win);
    return r && r->x == x && r->y == y;
  }));
}

TEST_F(OverlayE2E, PageSeesItsOverlayAndInvokesItsProcess) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  testutil::write_file(dir_ / "settings/settings.json", R"({"theme":{"text_scale":1.234}})");
  uint64_t win = 0;
  auto run = start_overlay("test", {"--instance", "2"}, kTitle, &win);
  auto page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/");
  ASSERT_TRUE(page);

  EXPECT_EQ(page->eval("JSON.stringify(window.__OMBRIK)"), R"({"name":"test","instance":2,"version":"0.0.167"})");
  EXPECT_TRUE(page->wait_eval("document.getElementById('who').textContent", "overlay \"test\"  start #2  v0.0.167"));
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_pos')"), json::array({40, 40}));
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_edit_state', {})"), false);
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('read_section', {name: 'theme'})"), R"({"text_scale":1.234})");
  EXPECT_TRUE(page->wait_eval("document.documentElement.style.getPropertyValue('--ombrik-scale')", "1.23"));
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('read_section', {name: 7}).then(() => 'answered', e => 'rejected: ' + e)"),
            "rejected: invalid args `name` for command `read_section`: invalid type: integer, expected a string");
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('no_such_command').then(() => 'answered', e => 'rejected: ' + e)"),
            "rejected: Command no_such_command not found");

  // A page from anywhere else never loads in the window, in its main frame or in a frame:
  // the navigation is refused before a request leaves, and the window keeps our page.
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  int asked = 0;
  QObject::connect(&server, &QTcpServer::newConnection, [&server, &asked] {
    while (QTcpSocket* s = server.nextPendingConnection()) {
      ++asked;
      QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
        s->readAll();
        s->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<title>elsewhere</title><p>elsewhere</p>");
        s->disconnectFromHost();
      });
    }
  });
  const std::string outside = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/";
  for (const std::string& url : {outside, std::string("ombrik://otherhost/test_overlay.html"),
                                 std::string("data:text/html,<title>elsewhere</title>")}) {
    ASSERT_TRUE(page->call("Page.navigate", {{"url", url}})) << url;
    EXPECT_EQ(page->eval("location.href.startsWith('ombrik://localhost/') && typeof OmbrikBridge.invoke"), "function")
        << url;
  }
  // A frame sent elsewhere never shows that page (the content policy refuses it before
  // the window's own guard sees it); one of our own pages after it loads.
  const auto framed = page->eval("new Promise(done => {"
                                 "  const away = document.createElement('iframe'); away.src = '" + outside + "';"
                                 "  document.body.appendChild(away);"
                                 "  const own = document.createElement('iframe'); own.src = 'test_overlay.html';"
                                 "  own.onload = () => done(String(away.contentDocument && away.contentDocument.title));"
                                 "  document.body.appendChild(own); })");
  ASSERT_TRUE(framed);
  EXPECT_NE(*framed, "elsewhere");
  bool frame_refused = false;
  EXPECT_TRUE(e2e::wait_for([&] {
    page->eval("0");  // lets the log's lines come in
    for (const auto& line : page->take_policy_violations()) {
      if (line.find("\"frame-src") != std::string::npos) frame_refused = true;
    }
    return frame_refused;
  }));
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_pos')"), json::array({40, 40}));
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(server.hasPendingConnections());
}

TEST_F(OverlayE2E, ControlLinesShowOnThePageAndInTheLog) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  testutil::write_file(dir_ / "settings/settings.json", R"({"shell":{"test_overlay_x":40,"test_overlay_y":40}})");
  uint64_t win = 0;
  auto run = start_overlay("test", {}, kTitle, &win);
  auto page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/");
  ASSERT_TRUE(page);
  auto text = [&](const char* id) { return "document.getElementById('" + std::string(id) + "').textContent"; };
  ASSERT_TRUE(page->wait_eval(text("pause"), "running"));

  run->send("scroll down");
  run->send("scroll down");
  run->send("scroll   up");  // blanks inside: not "up", so it resets
  EXPECT_TRUE(run->wait_log("overlay_scroll", {{"dir", "reset"}}));
  EXPECT_EQ(run->count_log("overlay_scroll", {{"dir", "down"}}), 2u);
  EXPECT_TRUE(page->wait_eval(text("scroll"), "scroll 0"));
  run->send("scroll down");
  EXPECT_TRUE(page->wait_eval(text("scroll"), "scroll 1"));

  run->send("pitdash  next");
  run->send("pitdash nextx");
  EXPECT_TRUE(run->wait_log("overlay_pitdash_key", {{"op", "next"}}));
  EXPECT_TRUE(page->wait_eval(text("pitdash"), "pitdash next"));

  run->send("hide on");
  EXPECT_TRUE(run->wait_log("overlay_hidden", {{"why", "hide all overlays"}}));
  EXPECT_TRUE(e2e::wait_for([&] { return !probe_->viewable(win); }));
  EXPECT_TRUE(page->wait_eval(text("pause"), "paused"));

  run->send("hide off");
  const auto restored = run->wait_log("window_restored", {{"why", "unhide"}});
  ASSERT_TRUE(restored);
  EXPECT_EQ((*restored)["visible"], false);
  EXPECT_EQ((*restored)["visible_after"], true);
  EXPECT_TRUE(e2e::wait_for([&] { return probe_->viewable(win); }));
  EXPECT_TRUE(page->wait_eval(text("pause"), "running"));
  EXPECT_TRUE(run->wait_log("position_restore", {{"source", "unhide"}, {"x", 40}, {"y", 40}, {"moved", false}}));

  run->send("edit on");
  EXPECT_TRUE(run->wait_log("overlay_edit", {{"on", true}}));
  EXPECT_TRUE(run->wait_log("window_state", {{"why", "edit_on"}, {"restored", false}}));
  EXPECT_GT(probe_->input_rects(win), 0);
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_edit_state')"), true);
  run->send("edit off");
  EXPECT_TRUE(run->wait_log("overlay_edit", {{"on", false}}));
  EXPECT_EQ(probe_->input_rects(win), 0);
  EXPECT_EQ(run->count_log("position_kept"), 0u);  // nothing was dragged

  run->send("move 10 20 30");  // three numbers: ignored
  run->send("move 300 word 200");
  EXPECT_TRUE(run->wait_log("overlay_moved", {{"x", 300}, {"y", 200}, {"asked_x", 300}, {"asked_y", 200}}));
  EXPECT_EQ(run->count_log("overlay_moved"), 1u);
  EXPECT_TRUE(e2e::wait_for([&] {
    const auto r = probe_->rect(win);
    return r && r->x == 300 && r->y == 200;
  }));
  run->send("move -50000 0");
  EXPECT_TRUE(run->wait_log("overlay_moved", {{"x", 0}, {"y", 0}, {"asked_x", -50000}, {"asked_y", 0}}));

  // Shown again, the window goes back to its stored place.
  run->send("show");
  EXPECT_TRUE(run->wait_log("window_state", {{"why", "show"}, {"restored", false}, {"visible", true}}));
  EXPECT_TRUE(run->wait_log("position_drift", {{"source", "show"}, {"x", 0}, {"y", 0}, {"saved_x", 40}, {"saved_y", 40}}));
  EXPECT_TRUE(run->wait_log("position_restore", {{"source", "show"}, {"x", 40}, {"y", 40}, {"moved", true}}));
  EXPECT_TRUE(e2e::wait_for([&] {
    const auto r = probe_->rect(win);
    return r && r->x == 40 && r->y == 40;
  }));

  // The program's own hides and shows above are no damage the guard repairs.
  EXPECT_EQ(run->count_log("style_fix"), 0u);
  // Hidden by something else, the guard shows it again; hidden by hide-all, it stays.
  probe_->unmap(win);
  EXPECT_TRUE(run->wait_log("style_fix", {{"visible", false}, {"visible_after", true}}));
  EXPECT_TRUE(e2e::wait_for([&] { return probe_->viewable(win); }));

  run->send("Quit");
  run->send("quit now");
  run->send("  quit  ");
  EXPECT_EQ(run->exit_code_within(e2e::kWait), 0u);
  EXPECT_TRUE(run->wait_log("overlay_quit", {{"why", "quit requested"}}, std::chrono::seconds(1)));
  EXPECT_EQ(run->count_log("overlay_quit"), 1u);
}

TEST_F(OverlayE2E, ProcessEndsOnItsOwnWithItsExitCode) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void(e2e::OverlayRun&)> act;
    uint32_t code;
    const char* event;
    json fields;
  };
  const std::vector<Case> cases = {
      {"end of input", {}, [](e2e::OverlayRun& r) { r.close_input(); }, 0, "overlay_quit",
       {{"why", "stdin closed (shell gone)"}}},
      {"invalid UTF-8", {}, [](e2e::OverlayRun& r) { r.send_raw("show\n\xff\xfe\n"); }, 0, "overlay_quit",
       {{"why", "stdin closed (shell gone)"}}},
      {"crash line", {}, [](e2e::OverlayRun& r) { r.send("crash"); }, 3, "overlay_crash",
       {{"why", "crash requested (test hook)"}}},
      {"crash after 0", {"--crash-after", "0"}, nullptr, 3, "overlay_crash",
       {{"why", "--crash-after (test hook)"}, {"after_s", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::TempDir dir;
    e2e::OverlayRun run(*x_, dir.path(), "test", c.args);
    ASSERT_TRUE(run.started());
    if (c.act) {
      ASSERT_TRUE(run.wait_log("overlay_ready"));
      c.act(run);
    }
    EXPECT_EQ(run.exit_code_within(e2e::kWait), c.code);
    EXPECT_TRUE(run.wait_log(c.event, c.fields, std::chrono::seconds(1)));
  }
}

TEST_F(OverlayE2E, VanishedParentEndsTheOverlay) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  platform::SpawnSpec spec;
  spec.program = "sleep";
  spec.args = {"600"};
  auto parent = platform::spawn_process(spec);
  ASSERT_TRUE(parent);
  const std::string pid = std::to_string(parent->pid());

  e2e::OverlayRun run(*x_, dir_.path(), "test", {"--parent-pid", pid});
  ASSERT_TRUE(run.wait_log("overlay_ready"));
  parent->terminate();
  ASSERT_TRUE(parent->wait_for(std::chrono::seconds(10)).ok());
  EXPECT_EQ(run.exit_code_within(e2e::kWait), 0u);
  EXPECT_TRUE(run.wait_log("overlay_quit", {{"why", "parent gone"}, {"parent", parent->pid()}}, std::chrono::seconds(1)));
}
