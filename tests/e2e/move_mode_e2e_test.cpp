// Move all and hide all in a whole shell: two registry overlays, the hint bar with its
// Done button, an overlay that crashes while everything is hidden, and windows moved
// while hidden.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>

#include "core_run.h"
#include "desktop_test.h"
#include "shell_fixture.h"
#include "shell_run.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kRelative = "Ombrik Relative";
constexpr const char* kStandings = "Ombrik Standings";
constexpr const char* kHint = "Ombrik move mode";

class MoveModeE2E : public e2e::DesktopTest {
 protected:
  void SetUp() override {
    e2e::DesktopTest::SetUp();
    if (HasFatalFailure()) return;
    // Two registry kinds and nothing else.
    write_settings({{"relative_enabled", true}, {"standings_enabled", true}, {"hotkey_move_all", "Ctrl+Shift+M"}});
  }

  // The control window's page once the shell and both overlay windows are up.
  std::unique_ptr<e2e::CdpPage> started(e2e::ShellRun& shell) {
    if (!shell.started()) return nullptr;
    for (const std::string& title : {e2e::control_window_title(), std::string(kRelative), std::string(kStandings)}) {
      if (!window(title, true)) {
        ADD_FAILURE() << "no window " << title;
        return nullptr;
      }
    }
    return e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
  }

  json shell_state() { return json::parse(testutil::read_file(app() / "settings/shell-state.json"), nullptr, false); }

  // The lines of one event in an overlay's own log, in file order.
  std::vector<json> overlay_events(const std::string& name, const std::string& ev) const {
    std::vector<json> out;
    std::istringstream lines(testutil::read_file(app() / ("logs/overlay-" + name + ".log")));
    for (std::string line; std::getline(lines, line);) {
      json j = json::parse(line, nullptr, false);
      if (j.is_object() && j.value("ev", "") == ev) out.push_back(std::move(j));
    }
    return out;
  }
};

TEST_F(MoveModeE2E, MoveAllShowsTheBarAndDoneEndsIt) {
  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  auto page = started(shell);
  ASSERT_TRUE(page);
  const uint64_t focus_before = probe_->focus();

  EXPECT_EQ(invoke(*page, "overlays_move_all"), json(true));
  const auto moved = shell.wait_event("move_all");
  ASSERT_TRUE(moved);
  EXPECT_EQ(testutil::log_fields(*moved), json({{"on", true}, {"overlays", 2}, {"blocks", 0}}));

  // The bar: centred at the top of the only monitor, never focused.
  const auto bar = window(kHint, true);
  ASSERT_TRUE(bar) << "the move hint";
  const auto r = probe_->rect(*bar);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->x, (1280 - 600) / 2);
  EXPECT_EQ(r->y, 12);
  EXPECT_TRUE(probe_->input_hint_false(*bar));
  EXPECT_NE(probe_->focus(), *bar);
  EXPECT_EQ(probe_->focus(), focus_before);
  const json state = shell_state();
  EXPECT_EQ(state["hidden_all"], false);
  EXPECT_EQ(state["moving"], true);
  EXPECT_TRUE(std::regex_match(testutil::read_file(app() / "settings/shell-state.json"),
                               std::regex(R"(\{"hidden_all":false,"moving":true,"ts":\d{13}\})")));

  // The key comes from the shell's status; Done ends move mode for every overlay.
  auto hint = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/move_hint.html");
  ASSERT_TRUE(hint);
  EXPECT_TRUE(hint->wait_eval("document.getElementById('key').textContent", "Ctrl+Shift+M"));
  EXPECT_TRUE(hint->wait_eval("document.getElementById('text').textContent",
                              "Drag each overlay to its place, or a corner to resize. To finish press"));
  ASSERT_TRUE(hint->eval("document.getElementById('done').click(), true"));
  ASSERT_TRUE(shell.wait_event("move_all", 1));
  EXPECT_EQ(testutil::log_fields(shell.events("move_all").at(1)), json({{"on", false}, {"overlays", 2}, {"blocks", 0}}));
  EXPECT_TRUE(window(kHint, false)) << "the bar hides";
  EXPECT_TRUE(e2e::wait_for([&] { return shell_state()["moving"] == false; }));
  // Every known overlay is asked; only the two running ones get their line.
  std::vector<std::string> reached;
  for (const json& e : shell.events("edit_mode")) {
    if (e["sent"] == true) reached.push_back(e["name"].get<std::string>() + (e["on"] == true ? " on" : " off"));
  }
  EXPECT_EQ(reached, (std::vector<std::string>{"relative on", "standings on", "relative off", "standings off"}));
  EXPECT_EQ(shell.events("move_hint").size(), 2u);  // made once, hidden once
}

TEST_F(MoveModeE2E, HideAllHidesEveryWindowAndACrashedOneComesBackHidden) {
  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  auto page = started(shell);
  ASSERT_TRUE(page);

  EXPECT_EQ(invoke(*page, "overlays_hide_all"), json(true));
  EXPECT_TRUE(window(kRelative, false));
  EXPECT_TRUE(window(kStandings, false));
  EXPECT_EQ(shell_state()["hidden_all"], true);
  auto state = invoke(*page, "get_state");
  ASSERT_TRUE(state && state->is_string());
  EXPECT_EQ(json::parse(state->get<std::string>())["hidden_all"], true);

  // The supervisor brings the crashed overlay back; it stays hidden.
  const size_t spawns = shell.events("spawn").size();
  EXPECT_EQ(invoke(*page, "crash_overlay", {{"name", "relative"}}), json(true));
  ASSERT_TRUE(e2e::wait_for(
      [&] {
        const auto all = shell.events("spawn");
        return all.size() > spawns && all.back()["name"] == "relative";
      }));
  // The new process is told to hide right after its start, and its window stays hidden.
  const fs::path overlay_log = app() / "logs/overlay-relative.log";
  const auto count = [&](const std::string& ev) {
    const std::string text = testutil::read_file(overlay_log);
    size_t n = 0;
    for (size_t at = text.find("\"ev\":\"" + ev + "\""); at != std::string::npos;
         at = text.find("\"ev\":\"" + ev + "\"", at + 1)) {
      ++n;
    }
    return n;
  };
  ASSERT_TRUE(e2e::wait_for([&] { return count("overlay_ready") == 2 && count("overlay_hidden") == 2; }))
      << testutil::read_file(overlay_log);
  EXPECT_TRUE(window(kRelative, false));
  EXPECT_EQ(shell_state()["hidden_all"], true);

  // Showing all brings both back.
  EXPECT_EQ(invoke(*page, "overlays_hide_all"), json(false));
  EXPECT_TRUE(window(kRelative, true));
  EXPECT_TRUE(window(kStandings, true));
}

// A Stream Deck key through the core: the core drops a command file, the shell's folder
// poll hides every overlay and publishes it for the plugin.
TEST_F(MoveModeE2E, TheCoresHideAllRouteHidesEveryOverlay) {
  e2e::CoreRun core(app());
  ASSERT_TRUE(core.wait_listening());
  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  auto page = started(shell);
  ASSERT_TRUE(page);
  EXPECT_EQ(shell_state()["hidden_all"], false);

  EXPECT_EQ(e2e::core_get(core.port(), "/ombrik/overlays/hide_all/toggle"), 200);
  const auto hidden = shell.wait_event("hide_all");
  ASSERT_TRUE(hidden);
  EXPECT_EQ((*hidden)["on"], true);
  EXPECT_TRUE(window(kRelative, false));
  EXPECT_TRUE(window(kStandings, false));
  EXPECT_TRUE(e2e::wait_for([&] { return shell_state()["hidden_all"] == true; }));
  EXPECT_TRUE(fs::is_empty(app() / "settings/shell-cmd"));
}

// Every way the shell moves a running overlay sends it a `move` line: a page's
// position command, Home's reset, a preset import and the data-block group move. Under
// hide all each moves the window and leaves it hidden; showing all brings it back
// where the last line put it.
TEST_F(MoveModeE2E, AMoveLineMovesAHiddenWindowWithoutShowingIt) {
  json doc = json::parse(testutil::read_file(app() / "settings/settings.json"));
  doc["shell"]["standings_enabled"] = false;
  doc["shell"]["datablocks_enabled"] = true;
  doc["datablocks"] = {{"blocks", {{{"id", "a"}}, {{"id", "b"}}}}};
  testutil::write_file(app() / "settings/settings.json", doc.dump());

  e2e::ShellRun shell(*x_, app(), {"--no-core"});
  ASSERT_TRUE(shell.started());
  ASSERT_TRUE(window(kRelative, true));
  for (const char* block : {"datablocks_a", "datablocks_b"}) {
    ASSERT_TRUE(e2e::wait_for([&] { return !overlay_events(block, "overlay_ready").empty(); }))
        << block;
  }
  auto page = e2e::CdpPage::connect(shell.devtools_port(), "ombrik://localhost/index.html");
  ASSERT_TRUE(page);
  // The blocks move as a group from the start; hiding all ends their move mode.
  EXPECT_EQ(invoke(*page, "datablocks_group_move", {{"on", true}}), json(true));
  EXPECT_EQ(invoke(*page, "overlays_hide_all"), json(true));
  EXPECT_TRUE(window(kRelative, false));
  for (const char* block : {"datablocks_a", "datablocks_b"}) {
    ASSERT_TRUE(e2e::wait_for([&] { return !overlay_events(block, "overlay_hidden").empty(); })) << block;
  }

  const std::string preset =
      json({{"ombrik_preset", 1}, {"sections", json::object()}, {"places", {{"relative", {{"fx", 0.5}, {"fy", 0.5}}}}}})
          .dump();
  struct Path {
    const char* what;
    std::string overlay;
    std::function<void()> act;
  };
  const std::vector<Path> paths = {
      {"a page's position command", "relative",
       [&] { EXPECT_TRUE(invoke(*page, "overlay_move", {{"name", "relative"}, {"x", 300}, {"y", 200}})); }},
      {"Home's reset", "relative",
       [&] { EXPECT_TRUE(invoke(*page, "overlay_reset_position", {{"name", "relative"}})); }},
      {"a preset import", "relative", [&] { EXPECT_TRUE(invoke(*page, "preset_import", {{"text", preset}})); }},
      // Block a dropped 100 px right of its first place (40, 40): the tick moves block b
      // by as much.
      {"the data-block group move", "datablocks_b",
       [&] { testutil::write_file(app() / "run/pos-datablocks_a.json", R"({"x":140,"y":40})"); }},
  };
  for (const Path& p : paths) {
    const size_t moved = overlay_events(p.overlay, "overlay_moved").size();
    p.act();
    ASSERT_TRUE(e2e::wait_for([&] { return overlay_events(p.overlay, "overlay_moved").size() > moved; }))
        << p.what;
    for (const json& e : overlay_events(p.overlay, "window_restored")) {
      EXPECT_NE(e["why"], "move") << p.what << ": " << e.dump();
    }
    const auto seen = overlay_events(p.overlay, "window_state");
    ASSERT_FALSE(seen.empty()) << p.what;
    EXPECT_EQ(seen.back()["why"], "move") << p.what;
    EXPECT_EQ(seen.back()["visible_after"], false) << p.what;
    if (p.overlay == "relative") {
      const auto w = probe_->find_window(kRelative);
      ASSERT_TRUE(w);
      EXPECT_FALSE(probe_->viewable(*w)) << p.what;
    }
  }

  // Shown again, the Relative stands where the preset put it.
  const json last = overlay_events("relative", "overlay_moved").back();
  EXPECT_EQ(invoke(*page, "overlays_hide_all"), json(false));
  const auto shown = window(kRelative, true);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(e2e::wait_for([&] {
    const auto r = probe_->rect(*shown);
    return r && r->x == last["x"].get<int>() && r->y == last["y"].get<int>();
  })) << last.dump();
}

}  // namespace
