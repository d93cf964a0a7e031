// The overlay toggle behind the panel's eye against real child processes: what it
// answers, what it saves in settings.json and which lines each overlay process gets.
#include <gtest/gtest.h>

#include "settings/datablock_list.h"
#include "settings/datablock_rows.h"
#include "engineer/engineer_switch.h"
#include "panel/overlay_toggle.h"
#include "settings/section_store.h"
#include "supervisor_fixture.h"

using nlohmann::json;
using testutil::SupervisorFixture;
using Clock = std::chrono::steady_clock;

namespace {

// Two blocks, both hidden: the starting point for showing a whole group and for switching on a
// single block.
constexpr const char* kBlocksOffTwo =
    R"({"datablocks":{"blocks":[{"id":"b1","field":"speed","shown":false},{"id":"b2","field":"gear","shown":false}]}})";

// A record that, once started, runs and records its lines until the test ends.
void add_overlay(SupervisorFixture& f, const std::string& name) {
  f.add_child(name);
  // The child would end by itself only after 120000 ms, two minutes, which is long enough to count
  // as running for the whole test.
  f.plan(name, {{"exit", 0}, {"after_ms", 120000}});
}

// Starts a child without going through the toggle, so it leaves no toggle event that a case would
// count.
void start(SupervisorFixture& f, const std::string& name) { ASSERT_TRUE(set_overlay_wanted(*f.sh, name, true, f.env)); }

// Data blocks as the settings file and the block list hold them, each with its record.
void blocks(SupervisorFixture& f, const std::string& doc) {
  // The file is written first and the cache dropped after it, so the rows below are read from the
  // new text. Each row then gets a child record, and last the process-wide block list is set to
  // match. A toggle needs all three to agree.
  testutil::write_file(f.app() / "settings/settings.json", doc);
  invalidate_settings_cache();
  std::vector<DatablockInstance> list;
  for (const DatablockRow& r : datablock_rows(read_settings_section(settings_dir_of(f.app()), "datablocks"))) {
    list.push_back({r.name, r.shown});
    add_overlay(f, r.name);
  }
  set_datablock_instances(list);
}

// Reads the file itself rather than the program's settings, which shows what was really saved. The
// file has to exist by then.
json stored_shell(const SupervisorFixture& f) {
  return json::parse(testutil::read_file(f.app() / "settings/settings.json"))["shell"];
}

json stored_blocks(const SupervisorFixture& f) {
  // The toggle saves through the store, so the cache is dropped to read back what the file holds.
  invalidate_settings_cache();
  return read_settings_section(settings_dir_of(f.app()), "datablocks")["blocks"];
}

// Clicks the eye as the panel does. The click time is an argument, so the cases can place clicks
// 50 or 100 ms apart without waiting.
ToggleResult eye(SupervisorFixture& f, const std::string& name, Clock::time_point at,
                 std::optional<bool> on = std::nullopt) {
  return panel_eye_toggle(*f.sh, name, on, std::nullopt, EyeCaller{"overlay-panel", ""}, at, f.env);
}

bool lines_are(SupervisorFixture& f, const std::string& name, const std::vector<std::string>& want) {
  // The child records its lines in its own process, some time after they are sent, so the check
  // waits for them instead of looking once.
  return testutil::wait_until([&] { return f.lines(name) == want; });
}

}  // namespace

TEST(OverlayToggle, EdgeCases) {
  // One scenario: the settings to start from, the preparation, the action with its expected
  // answer, and the checks on what was saved, logged and sent.
  struct Case {
    const char* what;
    ShellSettings settings;
    std::function<void(SupervisorFixture&)> arrange;
    std::function<ToggleResult(SupervisorFixture&)> act;
    ToggleResult answer;
    std::function<void(SupervisorFixture&)> check;
  };
  ShellSettings relative_on = settings_default();
  relative_on.relative_enabled = true;
  ShellSettings blocks_off = settings_default();
  blocks_off.datablocks_enabled = false;
  const Clock::time_point t0 = Clock::now();

  const std::vector<Case> cases = {
      {"a second click 100 ms later is ignored and answers the saved state", relative_on,
       [](SupervisorFixture& f) {
         add_overlay(f, "relative");
         start(f, "relative");
       },
       [t0](SupervisorFixture& f) {
         EXPECT_EQ(eye(f, "relative", t0), ToggleResult::off);
         // Inside the 250 ms window, so nothing is toggled. The answer is the state the first
         // click saved, off, and not a second switch back to on.
         return eye(f, "relative", t0 + std::chrono::milliseconds(100));
       },
       ToggleResult::off,
       [](SupervisorFixture& f) {
         EXPECT_EQ(f.events("overlay_toggle").size(), 1u);
         ASSERT_EQ(f.events("overlay_toggle_ignored").size(), 1u);
         // The ignored click gets an event of its own that gives the reason, and the count above
         // stays at one real toggle.
         EXPECT_EQ(testutil::log_fields(f.events("overlay_toggle_ignored")[0]),
                   json({{"name", "relative"}, {"why", "repeat click under 250 ms"}}));
         EXPECT_EQ(stored_shell(f)["relative_enabled"], false);
         // The second panel_eye event belongs to the ignored click. It is logged as well, with the
         // saved state as its result.
         EXPECT_EQ(testutil::log_fields(f.events("panel_eye")[1]).value("result", json()), false);
       }},
      {"a click on another row in between is not ignored", relative_on,
       [](SupervisorFixture& f) {
         add_overlay(f, "relative");
         add_overlay(f, "fuel");
         start(f, "relative");
       },
       [t0](SupervisorFixture& f) {
         EXPECT_EQ(eye(f, "relative", t0), ToggleResult::off);
         EXPECT_EQ(eye(f, "fuel", t0 + std::chrono::milliseconds(50)), ToggleResult::on);
         // Also 100 ms after the first click on this row, but fuel was clicked in between. Only a
         // repeat on the row clicked last is ignored, so this one switches relative on again.
         return eye(f, "relative", t0 + std::chrono::milliseconds(100));
       },
       ToggleResult::on,
       [](SupervisorFixture& f) {
         EXPECT_EQ(f.events("overlay_toggle").size(), 3u);
         EXPECT_TRUE(f.events("overlay_toggle_ignored").empty());
         EXPECT_EQ(f.sh->panel_selected.load(), 0);  // the last click's row
       },
      },
      {"the empty group adds block b1 and switches the group on", blocks_off,
       [](SupervisorFixture& f) { blocks(f, R"({"datablocks":{"blocks":[]}})"); },
       [](SupervisorFixture& f) { return overlay_toggle(*f.sh, "datablocks", SwitchMode::toggle, "panel", f.env); },
       ToggleResult::on,
       [](SupervisorFixture& f) {
         // The new block takes the id b1 and comes with a field, a name and shown set, so the
         // group has something to open at once.
         EXPECT_EQ(stored_blocks(f),
                   json::parse(R"([{"field":"position","id":"b1","name":"Block 1","shown":true}])"));
         EXPECT_EQ(stored_shell(f)["datablocks_enabled"], true);
         EXPECT_EQ(testutil::log_fields(f.events("datablocks_block_added").at(0)),
                   json({{"name", "datablocks_b1"}, {"why", "empty group eye"}}));
         // The count is taken before the block is added, hence 0. An empty group does not count as
         // one with all its blocks off.
         EXPECT_EQ(testutil::log_fields(f.events("overlay_toggle").at(0)),
                   json({{"name", "datablocks"}, {"on", true}, {"why", "panel"}, {"blocks", 0}, {"all_were_off", false}}));
       }},
      {"every block hidden: the group shows them all", blocks_off,
       [](SupervisorFixture& f) { blocks(f, kBlocksOffTwo); },
       [](SupervisorFixture& f) { return overlay_toggle(*f.sh, "datablocks", SwitchMode::on, "stream deck", f.env); },
       ToggleResult::on,
       [](SupervisorFixture& f) {
         EXPECT_EQ(stored_blocks(f)[0]["shown"], true);
         EXPECT_EQ(stored_blocks(f)[1]["shown"], true);
         // The children are started over several supervisor ticks, so the check keeps ticking
         // until both are active.
         EXPECT_TRUE(f.tick_until([&] { return child_is_active(*f.sh, "datablocks_b1") && child_is_active(*f.sh, "datablocks_b2"); }));
         EXPECT_EQ(f.events("overlay_toggle").at(0)["all_were_off"], true);
       }},
      {"some block shown: only that one opens", blocks_off,
       [](SupervisorFixture& f) {
         // As long as one block is shown, the stored flags are left as they are and decide which
         // windows open.
         blocks(f, R"({"datablocks":{"blocks":[{"id":"b1","shown":true},{"id":"b2","shown":false}]}})");
       },
       [](SupervisorFixture& f) { return overlay_toggle(*f.sh, "datablocks", SwitchMode::toggle, "panel", f.env); },
       ToggleResult::on,
       [](SupervisorFixture& f) {
         EXPECT_TRUE(child_is_active(*f.sh, "datablocks_b1"));
         EXPECT_FALSE(child_is_active(*f.sh, "datablocks_b2"));
         EXPECT_EQ(stored_blocks(f)[1]["shown"], false);
       }},
      {"one block switched on saves its flag and the group switch", blocks_off,
       [](SupervisorFixture& f) { blocks(f, kBlocksOffTwo); },
       [](SupervisorFixture& f) { return overlay_toggle(*f.sh, "datablocks_b2", SwitchMode::toggle, "panel", f.env); },
       ToggleResult::on,
       [](SupervisorFixture& f) {
         // The other block keeps its hidden flag. The group switch goes on too, although only one
         // block was named.
         EXPECT_EQ(stored_blocks(f)[0]["shown"], false);
         EXPECT_EQ(stored_blocks(f)[1]["shown"], true);
         EXPECT_EQ(stored_shell(f)["datablocks_enabled"], true);
         EXPECT_TRUE(child_is_active(*f.sh, "datablocks_b2"));
       }},
      {"a block without a row answers nothing", blocks_off,
       [](SupervisorFixture& f) { blocks(f, kBlocksOffTwo); },
       [](SupervisorFixture& f) { return overlay_toggle(*f.sh, "datablocks_b9", SwitchMode::on, "panel", f.env); },
       ToggleResult::none,
       [](SupervisorFixture& f) { EXPECT_TRUE(f.events("overlay_toggle").empty()); }},
      {"a gave-up overlay switched on starts again, its switch still on", relative_on,
       [](SupervisorFixture& f) {
         add_overlay(f, "relative");
         f.with("relative", [](ChildRecord& r) {
           // Puts the record into the state of an overlay that is wanted but no longer being
           // restarted, without making a real child fail several times.
           r.wanted = true;
           r.state = ChildState::gave_up;
         });
       },
       [](SupervisorFixture& f) { return overlay_toggle(*f.sh, "relative", SwitchMode::toggle, "panel key", f.env); },
       ToggleResult::on,
       [](SupervisorFixture& f) {
         EXPECT_EQ(f.state("relative"), ChildState::running);
         // The switch was on already and stays on, so nothing is saved, and the settings file is
         // never created.
         EXPECT_TRUE(f.events("settings_saved").empty());
         EXPECT_FALSE(std::filesystem::exists(f.app() / "settings/settings.json"));
       }},
      {"ask_engineer while its switch is off answers null", relative_on,
       [](SupervisorFixture& f) { add_overlay(f, "ask_engineer"); },
       [t0](SupervisorFixture& f) { return eye(f, "ask_engineer", t0); },
       ToggleResult::none,
       [](SupervisorFixture& f) {
         EXPECT_TRUE(f.events("overlay_toggle").empty());
         // The click itself is logged with the result "none", although no toggle took place.
         EXPECT_EQ(f.events("panel_eye").at(0)["result"], "none");
       }},
      {"an overlay switched on under hide all gets hide off", settings_default(),
       [](SupervisorFixture& f) {
         add_overlay(f, "wind");
         add_overlay(f, "relative");
         start(f, "relative");
         // Set after relative has started, so both overlays fall under hide all, but just the one
         // switched on by hand is told to show itself.
         f.sh->hide_all.store(true);
       },
       [](SupervisorFixture& f) { return overlay_toggle(*f.sh, "wind", SwitchMode::on, "panel", f.env); },
       ToggleResult::on,
       [](SupervisorFixture& f) {
         EXPECT_TRUE(lines_are(f, "wind", {"hide off"}));
         EXPECT_TRUE(lines_are(f, "relative", {}));
         // The switch is saved as on, as with any other toggle; hide all does not hold that back.
         EXPECT_EQ(stored_shell(f)["wind_enabled"], true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The block list belongs to the process and not to the fixture, so blocks from the case before
    // would still be known here.
    set_datablock_instances({});
    SupervisorFixture f(c.settings);
    c.arrange(f);
    EXPECT_EQ(c.act(f), c.answer);
    c.check(f);
  }
  // Leaves the list empty for the tests that run after this one in the same process.
  set_datablock_instances({});
}

TEST(OverlayToggle, EyeSourceLabels) {
  struct Case {
    std::optional<std::string> source;
    EyeCaller caller;
    const char* label;
  };
  // Without a source the caller decides: the panel's window gives "panel", index.html in the
  // control window gives "home" and another page there gives "page". A given source comes first,
  // and one that is not known falls back to "panel", even where the caller alone would have given
  // "home".
  const std::vector<Case> cases = {
      {std::nullopt, {"overlay-panel", "ombrik://localhost/panel.html"}, "panel"},
      {std::nullopt, {"control", "ombrik://localhost/fuel_settings.html"}, "page"},
      {std::nullopt, {"control", "ombrik://localhost/index.html"}, "home"},
      {"home", {"overlay-panel", ""}, "home"},
      {"deck", {"control", "ombrik://localhost/index.html"}, "panel"},
  };
  SupervisorFixture f;
  Clock::time_point at = Clock::now();
  for (const Case& c : cases) {
    // All clicks go to the same row, so they are placed a second apart to stay clear of the 250 ms
    // repeat window.
    at += std::chrono::seconds(1);
    // Asks for off outright rather than a toggle, so the result is the same in every round.
    panel_eye_toggle(*f.sh, "wind", false, c.source, c.caller, at, f.env);
    EXPECT_EQ(f.events("panel_eye").back()["source"], c.label);
  }
  json last = testutil::log_fields(f.events("panel_eye").back());
  EXPECT_TRUE(last["ms"].is_number_integer());
  // How long the click took varies from run to run, so its type is checked and the value removed
  // before the whole event is compared.
  last.erase("ms");
  EXPECT_EQ(last, json({{"name", "wind"}, {"want", false}, {"source", "panel"}, {"result", false}, {"blocks", -1}}));
}

TEST(DatablockRows, LabelsFromTheFirstTextThatIsNotBlank) {
  // The label is the first text that is not blank out of label_text, name and field, with the id
  // as the last resort: "a" skips its blank label and becomes "Mine", and "d" has only a tab and
  // becomes "d". The chosen text keeps its own blanks, as " Fuel  " shows. The second "a" and the
  // invalid "Bad" give no row, and a block without a shown flag counts as shown.
  const json section = json::parse(R"({"blocks":[
      {"id":"a","label_text":"  ","name":"Mine","field":"speed"},
      {"id":"b","field":"gear","shown":false},
      {"id":"c","label_text":" Fuel  "},
      {"id":"a","name":"again"},
      {"id":"d","name":"\t"},
      {"id":"Bad"}]})");
  EXPECT_EQ(datablock_rows(section), (std::vector<DatablockRow>{{"datablocks_a", "Mine", true},
                                                                {"datablocks_b", "gear", false},
                                                                {"datablocks_c", " Fuel  ", true},
                                                                {"datablocks_d", "d", true}}));
  EXPECT_TRUE(datablock_rows(json::object()).empty());
}
