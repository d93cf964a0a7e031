// The Incident tracker end to end against the stand-in core's scripted contact (a rep 8
// pulse with a car 6 m ahead): started by the shell, its tab and contacts tapped through
// the X server with the focus left where it was, the core's replay-jump answer shown
// under the list, and the driver met read back by an overlay started again.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core_run.h"
#include "overlay_fixture.h"
#include "overlay_run.h"
#include "page_test.h"
#include "shell_run.h"
#include "test_util.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = "Ombrik Incident tracker";
constexpr const char* kPageUrl = "ombrik://localhost/incidents.html";
// What the tap writes for the contact at 100 s with the default 5 s before it.
constexpr const char* kRequest = R"({"car":"55","play":true,"session_num":2,"session_time":100.0})";

fs::path scenario(const char* name) { return e2e::source_dir() / "tests/e2e/scenarios" / name; }

class IncidentsE2E : public e2e::OverlayWindowTest {
 protected:
  // A click target under the whole screen that holds the focus, as the sim's window would.
  uint64_t sim_window() {
    const uint64_t below = probe_->make_click_target("click target", {0, 0, 800, 600});
    EXPECT_TRUE(e2e::wait_for([&] {
      if (probe_->focus() == below) return true;
      probe_->activate(below);
      return false;
    }));
    return below;
  }

  // Clicks the middle of the first element `selector` matches, once the window, its page
  // and its input shape all hold it. The window is resized first and its page's viewport
  // a moment later: a click between the two lands outside the page and reaches nothing.
  void tap(e2e::CdpPage& page, uint64_t win, const std::string& selector) {
    const std::string box = "(function () { var e = document.querySelector('" + selector +
                            "'); if (!e) return null; var r = e.getBoundingClientRect();"
                            " return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2),"
                            " Math.round(r.right), Math.round(r.bottom), innerWidth, innerHeight]; })()";
    std::optional<json> at;
    std::optional<e2e::Rect> w;
    ASSERT_TRUE(e2e::wait_for([&] {
      at = page.eval(box);
      w = probe_->rect(win);
      if (!at || !at->is_array() || !w) return false;
      const int x = (*at)[0].get<int>(), y = (*at)[1].get<int>();
      const int right = (*at)[2].get<int>(), bottom = (*at)[3].get<int>();
      return w->w > right && w->h > bottom && (*at)[4].get<int>() >= right && (*at)[5].get<int>() >= bottom &&
             takes_click(win, x, y);
    })) << selector;
    probe_->click(w->x + (*at)[0].get<int>(), w->y + (*at)[1].get<int>());
  }

  // Whether the window's input shape holds a point of the window.
  bool takes_click(uint64_t win, int x, int y) {
    for (const e2e::Rect& r : probe_->input_shape(win)) {
      if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
    }
    return false;
  }

  // The watched driver's contacts in the history file, over its sessions.
  int saved_contacts() {
    const json h = json::parse(testutil::read_file(dir_ / "driver_history.json"), nullptr, false);
    if (!h.is_object() || !h["drivers"].is_object() || !h["drivers"]["4242"].is_object()) return -1;
    const json& d = h["drivers"]["4242"];
    if (d.value("watched", false) != true || !d["sessions"].is_array()) return -1;
    int n = 0;
    for (const json& s : d["sessions"]) n += s["contacts"].is_array() ? static_cast<int>(s["contacts"].size()) : 0;
    return n;
  }
};

constexpr const char* kLine =
    "(function () { var l = document.querySelector('.inc-line'); return l ? l.textContent : null; })()";

// Started by the shell (its catalogue row and its core's script), the tracker pops the
// contact up, a tap on its tab opens the list without taking the focus, and a tap on the
// contact reaches the core. Under the shell only the control window has the DevTools
// port, so the page is followed through its log lines.
TEST_F(IncidentsE2E, TheShellStartsItAndItsTabAndContactAreTapped) {
  ASSERT_NO_FATAL_FAILURE(start_display({.window_manager = true}));
  const json shell = {{"incidents_enabled", true},    {"relative_enabled", false}, {"standings_enabled", false},
                      {"fuel_enabled", false},        {"flag_enabled", false},     {"trackmap_enabled", false},
                      {"test_overlay_enabled", false}, {"panel_at_start", false},  {"incidents_x", 300},
                      {"incidents_y", 300},
                      {"core_args", {"--live", "--script=" + scenario("incidents_contact.jsonl").string()}}};
  settings_with_core({{"shell", shell},
                      {"incidents", {{"popup_time", "tap"}}},
                      {"theme", {{"language", "en"}, {"setup_v1_done", true}}}});
  e2e::ShellRun app(*x_, dir_.path(), {});
  ASSERT_TRUE(app.started());
  const auto report = [&](const std::string& notice) {
    return e2e::wait_overlay_line(dir_.path(), "incidents", "relative_view", {{"notice", notice}}).has_value();
  };

  ASSERT_TRUE(report("incidents: popup 1"));
  const auto noted = [&](const std::string& part) {
    return e2e::wait_for([&] {
      for (const json& l : e2e::overlay_log(dir_.path(), "incidents")) {
        if (l.value("ev", "") == "note" && l.value("note", "").find(part) != std::string::npos) return true;
      }
      return false;
    });
  };
  EXPECT_TRUE(noted("incidents: pulse rep=8 pen=0; closest_car=#55; closest_m=6; entry_car=#55; entry_m=6"));
  // The tab sits at the top left of what it draws, the popped-up row below it.
  std::optional<uint64_t> found;
  ASSERT_TRUE(e2e::wait_for([&] { return (found = probe_->find_window(kTitle)) && probe_->viewable(*found); }));
  const uint64_t win = *found;
  std::optional<e2e::Rect> at;
  json inset;
  ASSERT_TRUE(e2e::wait_for([&] {
    at = probe_->rect(win);
    inset = json::parse(testutil::read_file(dir_ / "run/inset-incidents.json"), nullptr, false);
    return at && inset.is_object() && probe_->input_shape(win).size() == 1;
  }));
  const int left = at->x + inset.value("l", 0), top = at->y + inset.value("t", 0);
  // The sim's window has the focus (the control window took it at its start).
  const uint64_t below = sim_window();
  probe_->click(left + 20, top + 14);
  ASSERT_TRUE(report("incidents: expanded 1"));
  EXPECT_EQ(probe_->focus(), below);
  EXPECT_EQ(probe_->clicks_on(below), 0);

  // The list opens below the tab (28 px, 6 px apart, 4 px inside the list): its one row,
  // 30 px high, once the window holds it.
  ASSERT_TRUE(e2e::wait_for([&] {
    at = probe_->rect(win);
    return at && at->h - inset.value("t", 0) - inset.value("b", 0) >= 28 + 6 + 4 + 30;
  }));
  probe_->click(left + 40, top + 28 + 6 + 4 + 15);
  const fs::path request = dir_ / "run/replay-jump.json";
  ASSERT_TRUE(e2e::wait_for([&] { return fs::exists(request); }));
  EXPECT_EQ(testutil::read_file(request), kRequest);
  EXPECT_TRUE(e2e::wait_overlay_line(dir_.path(), "incidents", "replay_jump_request",
                                     {{"session_num", 2}, {"target_ms", 100000}, {"ok", true}}));
  EXPECT_TRUE(noted("incidents: replay tap for #55; target_ms=95000"));
  // The scripted core takes it and plays the replay from 5 s before.
  ASSERT_TRUE(e2e::wait_for([&] { return fs::exists(dir_ / "run/replay-jump-result.json"); }));
  const json result = json::parse(testutil::read_file(dir_ / "run/replay-jump-result.json"), nullptr, false);
  EXPECT_EQ(result.value("ok", false), true);
  EXPECT_EQ(result["read_back"], json({{"matches", true}}));
  EXPECT_EQ(probe_->focus(), below);
  EXPECT_EQ(probe_->clicks_on(below), 0);
}

// In a tracker the test starts, the page's own lines: a tap shows the core's answer; the
// driver met is saved, and read back by the tracker started again, whose tap the core now
// answers as older than its replay memory.
TEST_F(IncidentsE2E, ATapShowsTheCoresAnswerAndARestartReadsTheDriverBack) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  testutil::write_file(dir_ / "settings/settings.json",
                       R"({"shell":{"incidents_x":100,"incidents_y":100},"incidents":{"popup_time":"tap"}})");
  auto core = std::make_unique<e2e::CoreRun>(dir_.path(), 0, scenario("incidents_contact.jsonl"));
  ASSERT_TRUE(core->wait_listening());
  const uint16_t port = core->port();
  uint64_t win = 0;
  auto run = start_overlay("incidents", {"--x", "100", "--y", "100"}, kTitle, &win);
  auto page = e2e::CdpPage::connect(run->devtools_port(), kPageUrl);
  ASSERT_TRUE(page);

  // The popup row opens the list; the contact there asks for the jump.
  ASSERT_NO_FATAL_FAILURE(tap(*page, win, ".inc-popup .inc-row"));
  ASSERT_TRUE(page->wait_eval("!!document.querySelector('.inc-list .inc-row') && !document.querySelector('.inc-popup')",
                              true));
  ASSERT_NO_FATAL_FAILURE(tap(*page, win, ".inc-list .inc-row"));
  EXPECT_TRUE(page->wait_eval(kLine, "Replay: showing the contact."));
  EXPECT_EQ(testutil::read_file(dir_ / "run/replay-jump.json"), kRequest);
  ASSERT_TRUE(e2e::wait_for([&] { return saved_contacts() == 1; }));

  // Started again against a core that answers every jump as too old.
  page.reset();
  run.reset();
  core.reset();
  core = std::make_unique<e2e::CoreRun>(dir_.path(), port, scenario("incidents_older.jsonl"));
  ASSERT_TRUE(core->wait_listening());
  run = start_overlay("incidents", {"--x", "100", "--y", "100"}, kTitle, &win);
  page = e2e::CdpPage::connect(run->devtools_port(), kPageUrl);
  ASSERT_TRUE(page);
  // The same session's contact comes again: the saved one was read back, so it is the second.
  EXPECT_TRUE(page->wait_eval("(function () { var h = IncidentsView.page.history(); var c = h && h.card(4242);"
                              " return c ? c.contacts : null; })()",
                              2));
  EXPECT_TRUE(e2e::wait_for([&] { return saved_contacts() == 2; }));

  ASSERT_NO_FATAL_FAILURE(tap(*page, win, ".inc-popup .inc-row"));
  ASSERT_NO_FATAL_FAILURE(tap(*page, win, ".inc-list .inc-row"));
  EXPECT_TRUE(page->wait_eval(kLine, "That contact is older than iRacing's replay memory. "
                                     "iRacing only keeps the last part of the session."));
}

}  // namespace
