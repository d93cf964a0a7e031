// The overlay panel's model: the real state of each row from its process, hide all and
// the overlay's own log, the user's order and removed rows, the data-block group row
// and the one-time return of that row; a poll builds the model only when its inputs
// changed.
#include <gtest/gtest.h>

#include <functional>

#include "engineer/engineer_switch.h"
#include "settings/datablock_list.h"
#include "panel/overlay_toggle.h"
#include "panel/panel_layout.h"
#include "panel/panel_model.h"
#include "platform/files.h"
#include "settings/section_store.h"
#include "supervisor/tick_duties.h"
#include "supervisor_fixture.h"

using nlohmann::json;
using testutil::SupervisorFixture;
using Clock = std::chrono::steady_clock;

namespace {

void running(SupervisorFixture& f, const std::string& name) {
  f.add_child(name);
  f.with(name, [](ChildRecord& r) { r.state = ChildState::running; });
}

void log_lines(SupervisorFixture& f, const std::string& name, const std::vector<json>& lines) {
  std::string text;
  for (const json& l : lines) text += l.dump() + "\n";
  const auto path = f.app() / "logs" / ("overlay-" + name + ".log");
  text = testutil::read_file(path) + text;
  testutil::write_file(path, text);
}

const json* row_of(const json& model, const std::string& name) {
  for (const json& r : model["overlays"]) {
    if (r["name"] == name) return &r;
  }
  return nullptr;
}

std::vector<std::string> names(const json& model) {
  std::vector<std::string> out;
  for (const json& r : model["overlays"]) out.push_back(r["name"]);
  return out;
}

}  // namespace

TEST(PanelModel, RealStateRule) {
  struct Case {
    bool active;
    const char* state;
    bool hide_all;
    const char* notice;
    RealState want;
  };
  const std::vector<Case> cases = {
      {false, "running", false, "", {"off", ""}},
      {true, "stopping", false, "", {"off", ""}},
      {true, "gave_up", true, "hidden: x", {"off", ""}},
      {true, "running", true, "hidden: no session", {"hidden_all", kHiddenAllWhy}},
      {true, "restarting", false, "hidden: no session", {"waiting", "no session"}},
      {true, "running", false, "hidden: ", {"waiting", ""}},
      {true, "running", false, "hidden: no flag is out | bits=0x4,car=-,state=green,leader_laps=2", {"waiting", "no flag is out"}},
      {true, "running", false, "hidden:no space", {"on", ""}},
      {true, "running", false, "relative: 3 rows", {"on", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(overlay_status_text(c.active, c.state, c.hide_all, c.notice), c.want) << c.state << " " << c.notice;
  }
}

TEST(PanelModel, NoticeComesFromTheLastLineThatCarriesOne) {
  SupervisorFixture f;
  running(f, "relative");
  running(f, "fuel");
  std::string filler(6000, 'x');
  log_lines(f, "relative",
            {{{"ev", "relative_view"}, {"notice", "relative: 4 rows"}},
             {{"ev", "relative_view"}, {"notice", "hidden: no session"}},
             {{"ev", "note"}, {"note", "a line without a notice"}}});
  // A notice further back than the last 4096 bytes is not read.
  log_lines(f, "fuel", {{{"ev", "fuel_view"}, {"notice", "hidden: no pit data"}}, {{"ev", "note"}, {"note", filler}}});
  const Clock::time_point t0 = Clock::now();

  json model = panel_state_json(*f.sh, t0);
  EXPECT_EQ((*row_of(model, "relative"))["real"], "waiting");
  EXPECT_EQ((*row_of(model, "relative"))["why"], "no session");
  EXPECT_EQ((*row_of(model, "relative"))["shown"], false);
  EXPECT_EQ((*row_of(model, "relative"))["enabled"], true);
  EXPECT_EQ((*row_of(model, "fuel"))["real"], "on");

  // Read again only once a second has passed.
  log_lines(f, "relative", {{{"ev", "relative_view"}, {"notice", "relative: 5 rows"}}});
  model = panel_state_json(*f.sh, t0 + std::chrono::milliseconds(900));
  EXPECT_EQ((*row_of(model, "relative"))["real"], "waiting");
  model = panel_state_json(*f.sh, t0 + std::chrono::milliseconds(1000));
  EXPECT_EQ((*row_of(model, "relative"))["real"], "on");

  // Hide all outranks every notice.
  f.sh->hide_all.store(true);
  model = panel_state_json(*f.sh, t0 + std::chrono::milliseconds(1000));
  for (const char* name : {"relative", "fuel"}) {
    EXPECT_EQ((*row_of(model, name))["real"], "hidden_all");
    EXPECT_EQ((*row_of(model, name))["why"], kHiddenAllWhy);
  }
  EXPECT_EQ(model["hidden_all"], true);
  EXPECT_EQ((*row_of(model, "wind"))["real"], "off");
  EXPECT_EQ((*row_of(model, "wind"))["state"], "");
}

// Only running overlays' logs are read: one that starts shows what its log says now,
// not a notice read while it was off, even inside the second the notices are kept.
TEST(PanelModel, AnOverlayThatStartsShowsItsNoticeAtOnce) {
  SupervisorFixture f;
  running(f, "relative");
  f.add_child("wind");
  log_lines(f, "wind", {{{"ev", "wind_view"}, {"notice", "hidden: no session"}}});
  const Clock::time_point t0 = Clock::now();
  json model = panel_state_json(*f.sh, t0);
  EXPECT_EQ((*row_of(model, "wind"))["real"], "off");

  log_lines(f, "wind", {{{"ev", "wind_view"}, {"notice", "hidden: you are not in a car"}}});
  f.with("wind", [](ChildRecord& r) { r.state = ChildState::running; });
  model = panel_state_json(*f.sh, t0 + std::chrono::milliseconds(100));
  EXPECT_EQ((*row_of(model, "wind"))["real"], "waiting");
  EXPECT_EQ((*row_of(model, "wind"))["why"], "you are not in a car");
}

TEST(PanelModel, OrderRemovedRowsAndTheGroupRow) {
  SupervisorFixture f;
  ASSERT_TRUE(write_panel_layout(
      f.app(), {{"order", {"wind", "datablocks:b1", "nope", 7, "relative", "datablocks:b2", "fuel"}},
                {"removed", {"fuel", "chat"}},
                {"collapsed", true}}));
  json model = panel_state_json(*f.sh);
  const std::vector<std::string> shown = names(model);
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 4),
            (std::vector<std::string>{"wind", "datablocks", "relative", "standings"}));
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "datablocks"), 1);
  EXPECT_EQ(row_of(model, "fuel"), nullptr);
  EXPECT_EQ(row_of(model, "ask_engineer"), nullptr);  // its switch is off
  EXPECT_EQ(shown.size(), 21u);
  EXPECT_EQ(model["available"],
            json::parse(R"([{"name":"fuel","title":"Fuel"},{"name":"chat","title":"Multi Chat"}])"));
  EXPECT_EQ(model["collapsed"], true);
  EXPECT_EQ((*row_of(model, "wind"))["picked"], false);
  EXPECT_EQ((*row_of(model, "relative"))["picked"], true);

  // No block yet: the group row says so.
  const json& group = *row_of(model, "datablocks");
  EXPECT_EQ(group["empty"], true);
  EXPECT_EQ(group["count"], 0);
  EXPECT_EQ(group["move_off"], true);
  EXPECT_EQ(group["group_move"], false);
  EXPECT_EQ(group["blocks"], json::array());
  EXPECT_EQ(group["state"], "stopped");
  EXPECT_EQ(group["settings"], "datablocks");

  // Every row taken off leaves the list empty.
  json all = json::array();
  for (const std::string& n : panel_built_names(f.app())) all.push_back(n);
  ASSERT_TRUE(write_panel_layout(f.app(), {{"removed", all}, {"db_restored_166", true}}));
  model = panel_state_json(*f.sh);
  EXPECT_EQ(model["overlays"], json::array());
  EXPECT_EQ(model["available"].size(), all.size());
}

TEST(PanelModel, GroupRowFollowsItsBlocks) {
  ShellSettings settings = settings_default();
  settings.datablocks_enabled = false;
  settings.panel_auto_hide = true;
  SupervisorFixture f(settings);
  testutil::write_file(f.app() / "settings/settings.json",
                       R"({"datablocks":{"blocks":[{"id":"b1","label_text":"Speed"},{"id":"b2","shown":false}]}})");
  invalidate_settings_cache();
  f.add_child("datablocks_b1");
  f.add_child("datablocks_b2");
  f.sh->datablocks_group_move.store(true);

  json model = panel_state_json(*f.sh);
  json group = *row_of(model, "datablocks");
  EXPECT_EQ(group["count"], 2);
  EXPECT_EQ(group["master_off"], true);
  EXPECT_EQ(group["group_move"], true);
  EXPECT_EQ(group["blocks"][0], json({{"name", "datablocks_b1"}, {"label", "Speed"}, {"shown", true}}));
  EXPECT_EQ(model["auto_hide"], true);

  f.with("datablocks_b2", [](ChildRecord& r) { r.state = ChildState::restarting; });
  f.sh->panel_stay_open.store(true);
  model = panel_state_json(*f.sh);
  group = *row_of(model, "datablocks");
  EXPECT_EQ(group["enabled"], true);
  EXPECT_EQ(group["state"], "running");
  EXPECT_EQ(group["real"], "on");
  EXPECT_EQ(group["master_off"], false);
  EXPECT_EQ(model["auto_hide"], false);
  EXPECT_EQ(model["auto_hide_keys"], true);
}

TEST(PanelModel, TheGroupRowComesBackOnce) {
  SupervisorFixture f;
  ASSERT_TRUE(write_panel_layout(f.app(), {{"removed", {"datablocks", "wind"}}, {"x", 4}}));
  json model = panel_state_json(*f.sh);
  EXPECT_NE(row_of(model, "datablocks"), nullptr);
  EXPECT_EQ(read_panel_layout(f.app()), json({{"removed", {"wind"}}, {"x", 4}, {"db_restored_166", true}}));
  EXPECT_EQ(testutil::log_fields(f.events("panel_layout_datablocks_restored").at(0)), json({{"saved", true}}));

  // Taken off again by the user, it stays off.
  ASSERT_TRUE(panel_layout_set(*f.sh, R"({"remove":"datablocks"})").ok());
  model = panel_state_json(*f.sh);
  EXPECT_EQ(row_of(model, "datablocks"), nullptr);
  EXPECT_EQ(f.events("panel_layout_datablocks_restored").size(), 1u);
}

// A poll that names the generation it has gets "" until something in the model changes;
// a change, or a poll with an older or no generation, gets the whole text again.
TEST(PanelModel, PollsGetTheTextOnlyWhenItChanged) {
  SupervisorFixture f;
  running(f, "relative");
  const std::string first = panel_state_text(*f.sh, std::nullopt);
  const json model = json::parse(first);
  ASSERT_TRUE(model.contains("sig"));
  const int64_t sig = model["sig"];
  json without = model;
  without.erase("sig");
  EXPECT_EQ(without, panel_state_json(*f.sh));

  EXPECT_EQ(panel_state_text(*f.sh, sig), "");
  EXPECT_EQ(panel_state_text(*f.sh, std::nullopt), first);
  EXPECT_EQ(panel_state_text(*f.sh, sig - 1), first);

  f.sh->hide_all.store(true);
  const json changed = json::parse(panel_state_text(*f.sh, sig));
  EXPECT_EQ(row_of(changed, "relative")->at("real"), "hidden_all");
  EXPECT_NE(changed["sig"], sig);
  EXPECT_EQ(panel_state_text(*f.sh, changed["sig"].get<int64_t>()), "");

  // Back as it was: the text is the first one's, under a new generation.
  f.sh->hide_all.store(false);
  const json back = json::parse(panel_state_text(*f.sh, changed["sig"].get<int64_t>()));
  EXPECT_EQ(back["overlays"], model["overlays"]);
  EXPECT_NE(back["sig"], changed["sig"]);
}

// A poll whose inputs are as they were answers from the text it has, without building
// the model; each input changed on its own is in the answer within a second (a notice
// once the logs are read again, everything else at the next poll). The files were
// written long before `wall`, as at rest.
TEST(PanelModel, APollBuildsTheModelOnlyWhenAnInputChanged) {
  ShellSettings settings = settings_default();
  settings.panel_auto_hide = true;
  settings.panel_at_start = false;
  SupervisorFixture f(settings);
  running(f, "relative");
  f.add_child("wind");
  f.add_child("datablocks_b1");
  f.with("datablocks_b1", [](ChildRecord& r) { r.edit = true; });  // not a listed block yet
  const std::filesystem::path settings_dir = settings_dir_of(f.app());
  ASSERT_TRUE(
      save_settings_section(settings_dir, "datablocks", {{"blocks", {{{"id", "b1"}, {"label_text", "Speed"}}}}}).ok());
  ASSERT_TRUE(write_panel_layout(f.app(), {{"order", {"fuel", "wind"}}}));
  log_lines(f, "relative", {{{"ev", "relative_view"}, {"notice", "relative: 4 rows"}}});
  const auto wall = std::chrono::system_clock::now() + std::chrono::hours(1);
  Clock::time_point t = Clock::now();
  const auto builds = [&] {
    std::lock_guard lock(f.sh->answer_lock);
    return f.sh->answer_builds;
  };

  json model = json::parse(panel_state_text(*f.sh, std::nullopt, t, wall));
  int64_t sig = model["sig"];
  // The page's polls, a quarter of a second apart on the test clock.
  const auto poll = [&] {
    t += std::chrono::milliseconds(250);
    return panel_state_text(*f.sh, sig, t, wall);
  };
  // Two seconds at rest, the logs read again twice in them: nothing is built.
  const uint64_t at_rest = builds();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(poll(), "");
  EXPECT_EQ(builds(), at_rest);

  const auto row = [](const json& m, const char* name) { return row_of(m, name) ? *row_of(m, name) : json(); };
  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<bool(const json&)> shown;
  };
  const std::vector<Case> cases = {
      {"the layout rewritten at the same size",
       [&] { ASSERT_TRUE(write_panel_layout(f.app(), {{"order", {"wind", "fuel"}}})); },
       [](const json& m) { return names(m).at(0) == "wind"; }},
      {"a data block's label in the settings file",
       [&] {
         ASSERT_TRUE(save_settings_section(settings_dir, "datablocks",
                                           {{"blocks", {{{"id", "b1"}, {"label_text", "Gears"}}}}})
                         .ok());
       },
       [&](const json& m) { return row(m, "datablocks")["blocks"][0]["label"] == "Gears"; }},
      {"the Ask the Engineer switch turned on",
       [&] { testutil::write_file(engineer_flag_path(f.app()), R"({"on":true})"); },
       [&](const json& m) { return row_of(m, "ask_engineer") != nullptr; }},
      {"an overlay's process started", [&] { f.with("wind", [](ChildRecord& r) { r.state = ChildState::running; }); },
       [&](const json& m) { return row(m, "wind")["enabled"] == true; }},
      {"a notice read from the log once the last read is a second old",
       [&] { log_lines(f, "relative", {{{"ev", "relative_view"}, {"notice", "hidden: no session"}}}); },
       [&](const json& m) { return row(m, "relative")["why"] == "no session"; }},
      {"hide all", [&] { f.sh->hide_all.store(true); }, [](const json& m) { return m["hidden_all"] == true; }},
      {"the selection", [&] { f.sh->panel_selected.store(*panel_row_index("wind")); },
       [&](const json& m) { return row(m, "wind")["picked"] == true; }},
      {"a block in move mode listed", [] { set_datablock_instances({{"datablocks_b1", true}}); },
       [](const json& m) { return m["moving"] == true; }},
      {"move mode ended", [&] { f.with("datablocks_b1", [](ChildRecord& r) { r.edit = false; }); },
       [](const json& m) { return m["moving"] == false; }},
      {"the panel's revision", [&] { advance_panel_revision(*f.sh); },
       [&](const json& m) { return m["rev"] == panel_revision(f.sh->tick); }},
      {"the panel kept open", [&] { f.sh->panel_stay_open.store(true); },
       [](const json& m) { return m["auto_hide"] == false; }},
      {"the blocks moved as a group", [&] { f.sh->datablocks_group_move.store(true); },
       [&](const json& m) { return row(m, "datablocks")["group_move"] == true; }},
      {"a setting of the live record",
       [&] {
         std::lock_guard lock(f.sh->settings_lock);
         f.sh->settings.panel_at_start = true;
       },
       [](const json& m) { return m["at_start"] == true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = builds();
    const json was = model;
    c.change();
    // At most a second of polls (the notices' age) until the answer changes.
    std::string text;
    for (int i = 0; i < 4 && text.empty(); ++i) text = poll();
    ASSERT_FALSE(text.empty());
    model = json::parse(text);
    EXPECT_TRUE(c.shown(model));
    EXPECT_NE(model, was);
    sig = model["sig"];
    EXPECT_EQ(builds(), before + 1);
    EXPECT_EQ(poll(), "");
    EXPECT_EQ(builds(), before + 1);
  }
  set_datablock_instances({});
}

// The file system's clock moves in ticks, and a write of the same size within the tick
// of the last one leaves the same version behind: a file that changed less than two
// seconds ago is read again at every poll.
TEST(PanelModel, AFileJustChangedIsReadAgainAtEachPoll) {
  SupervisorFixture f;
  ASSERT_TRUE(write_panel_layout(f.app(), {{"order", {"fuel", "wind"}}}));
  const auto changed = platform::file_version(panel_layout_path(f.app())).value().changed;
  const Clock::time_point t = Clock::now();
  const int64_t sig = json::parse(panel_state_text(*f.sh, std::nullopt, t, changed))["sig"];
  const auto builds = [&] {
    std::lock_guard lock(f.sh->answer_lock);
    return f.sh->answer_builds;
  };
  struct Case {
    std::chrono::milliseconds after;
    uint64_t builds;
  };
  const uint64_t first = builds();
  for (const Case& c : std::vector<Case>{{std::chrono::milliseconds(500), 1},
                                         {std::chrono::milliseconds(1999), 2},
                                         {std::chrono::milliseconds(2000), 3},
                                         {std::chrono::milliseconds(2250), 3}}) {
    EXPECT_EQ(panel_state_text(*f.sh, sig, t, changed + c.after), "") << c.after.count();
    EXPECT_EQ(builds(), first + c.builds) << c.after.count();
  }
}
