// What fired keys and named actions run, on fake shell operations and a temporary
// application folder.
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "actions/action_dispatch.h"
#include "alerts/alerts_mute.h"
#include "settings/section_store.h"
#include "test_util.h"

namespace {

using json = nlohmann::json;

// Dispatches action names and key ids against operations that only write down their calls, then
// compares those calls, the log lines and the files left in a temporary application folder. The
// fixture holds the recorded calls, the log and three switches (running, engineer, ready) that the
// fake operations read when they are called. Tests with several cases clear the calls or the
// settings folder between them, and settings are read back past the cache so that the file itself
// is checked.
class ActionDispatch : public ::testing::Test {
 protected:
  // The settings cache outlives a single test, so it is dropped on both sides: no test sees
  // sections read from another test's folder.
  void SetUp() override { invalidate_settings_cache(); }
  void TearDown() override { invalidate_settings_cache(); }

  // The lambdas hold the fixture's address, so a switch changed after this call still counts. Each
  // call is recorded as one line of text with its arguments, which lets a test compare order and
  // arguments in one go.
  ActionOps ops() {
    ActionOps o;
    o.app_dir = dir.path();
    o.log = &log;
    o.toggle_hide_all = [this] { calls.push_back("hide_all"); };
    o.toggle_move_all = [this] { calls.push_back("move_all"); };
    o.overlay_toggle = [this](std::string_view name, std::string_view source) {
      calls.push_back("toggle " + std::string(name) + " " + std::string(source));
    };
    o.send_line = [this](std::string_view child, std::string_view line) {
      calls.push_back("line " + std::string(child) + ": " + std::string(line));
      // The answer stands for whether the child took the line; it comes back as `sent` in the
      // logged event.
      return running;
    };
    o.panel_select_step = [this](int step) { calls.push_back("step " + std::to_string(step)); };
    o.toggle_selected_overlay = [this] { calls.push_back("toggle_selected"); };
    o.toggle_overlay_panel = [this](std::string_view source) { calls.push_back("panel " + std::string(source)); };
    o.engineer_on = [this] { return engineer; };
    o.app_ready = [this] { return ready; };
    o.delta_key_text = [] { return std::string("Ctrl+Shift+D"); };
    return o;
  }

  // The operations on an application folder where a plain file stands for `folder`.
  ActionOps ops_with_file_for(const testutil::TempDir& app, const std::string& folder) {
    testutil::write_file(app / folder, "a file, not a folder");
    ActionOps o = ops();
    o.app_dir = app.path();
    return o;
  }

  // The log lines written so far, as objects.
  std::vector<json> lines() const {
    std::vector<json> out;
    std::istringstream in(testutil::read_file(log.path()));
    for (std::string line; std::getline(in, line);) {
      // Parsed without exceptions: a line that is not a JSON object is left out instead of ending
      // the test.
      json j = json::parse(line, nullptr, false);
      if (j.is_object()) out.push_back(std::move(j));
    }
    return out;
  }

  // Reads a section as it is on disk now; without the invalidation the answer could come from a
  // copy cached before the dispatch.
  json section(const std::string& name) {
    invalidate_settings_cache();
    return read_settings_section(settings_dir_of(dir.path()), name);
  }

  testutil::TempDir dir;
  testutil::TempDir log_dir;
  // Must stay below log_dir, whose path it needs when the members are initialised in order. It
  // lies outside the application folder, so clearing settings there leaves the log alone.
  applog::Log log = applog::open_log(log_dir.path(), "shell", 1000000, 1);
  std::vector<std::string> calls;
  bool running = true;
  bool engineer = false;
  bool ready = true;
};

// Each case gives a name, a source and the three switches, and expects the exact calls plus one
// log line or none. Unknown suffixes (`sideways`, `fuel`), another letter case and the empty name
// must do nothing and log nothing. A line the child did not take is still logged, with `sent`
// false. The engineer key does nothing while the engineer is off; when on, it sends two lines but
// logs one event.
TEST_F(ActionDispatch, NamedActionsRunTheirOperation) {
  struct Case {
    std::string name;
    std::string source;
    bool engineer, ready, running;
    std::vector<std::string> calls;
    std::string event;  // the one line logged, "" for none
    json fields;
  };
  const std::vector<Case> cases = {
      {"toggle_relative", "key", false, true, true, {"toggle relative key"}, "", {}},
      // Any overlay name goes to the toggle, which knows the kinds.
      {"toggle_stream_overlays", "stream deck", false, true, true, {"toggle stream_overlays stream deck"}, "", {}},
      {"relative_scroll_down", "key", false, true, true, {"line relative: scroll down"}, "relative_scroll",
       {{"dir", "down"}, {"sent", true}, {"why", "key"}}},
      {"standings_scroll_reset", "stream deck", false, true, false, {"line standings: scroll reset"},
       "standings_scroll", {{"dir", "reset"}, {"sent", false}, {"why", "stream deck"}}},
      {"relative_scroll_sideways", "key", false, true, true, {}, "", {}},
      {"pitdash_use_finish", "key", false, true, true, {"line pitdash: pitdash use_finish"}, "pitdash_key",
       {{"op", "use_finish"}, {"sent", true}, {"why", "key"}}},
      {"pitdash_fuel", "key", false, true, true, {}, "", {}},
      {"ask_engineer", "key", false, true, true, {}, "", {}},
      {"ask_engineer", "key", true, true, false, {"line ask_engineer: askkey none", "line ask_engineer: scroll reset"},
       "ask_engineer_key",
       {{"sent", false}, {"why", "key"}}},
      {"overlay_next", "key", false, true, true, {"step 1"}, "", {}},
      {"overlay_prev", "key", false, true, true, {"step -1"}, "", {}},
      {"overlay_toggle_selected", "key", false, true, true, {"toggle_selected"}, "", {}},
      {"panel", "stream deck", false, true, true, {"panel stream deck"}, "", {}},
      // Before the application exists the panel keys do nothing.
      {"panel", "key", false, false, true, {}, "", {}},
      {"overlay_next", "key", false, false, true, {}, "", {}},
      {"Toggle_relative", "key", false, true, true, {}, "", {}},
      {"", "key", false, true, true, {}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " engineer=" + std::to_string(c.engineer) + " ready=" + std::to_string(c.ready));
    calls.clear();
    engineer = c.engineer;
    ready = c.ready;
    running = c.running;
    // The log grows over all cases, so only the difference counts: a case with an event must add
    // exactly one line.
    const size_t before = lines().size();
    dispatch_action_key(ops(), c.name, c.source);
    EXPECT_EQ(calls, c.calls);
    const std::vector<json> now = lines();
    // An assert, because the code below reads the last line, which must exist and belong to this
    // case.
    ASSERT_EQ(now.size() - before, c.event.empty() ? 0u : 1u);
    if (c.event.empty()) continue;
    const json& line = now.back();
    EXPECT_EQ(line.value("ev", ""), c.event);
    // Only the named fields are compared, so the line may carry others.
    for (const auto& [k, v] : c.fields.items()) EXPECT_EQ(line[k], v) << k;
  }
}

// Ids 1 and 2 are keys of their own, and 100 to 128 stand for named actions, tested here at both
// ends and at 112. Their neighbours 0, 7, 99 and 129 must call nothing. Ids 3 to 6 work through
// files and have their own tests below.
TEST_F(ActionDispatch, BindingIdsPickTheAction) {
  const std::vector<std::pair<uint32_t, std::vector<std::string>>> cases = {
      {1, {"hide_all"}},
      {2, {"move_all"}},
      {100, {"toggle relative key"}},
      {112, {"panel key"}},
      {128, {"line pitdash: pitdash clear"}},
      {0, {}},
      {7, {}},
      {99, {}},
      {129, {}},
  };
  for (const auto& [id, want] : cases) {
    calls.clear();
    hotkey_action_dispatch(ops(), id);
    EXPECT_EQ(calls, want) << id;
  }
}

// Key 4 steps the delta reference and key 5 the telemetry view; each saves the next value and a
// change counter. An unknown saved word steps to the value that follows the default, though the
// log still names it as `from`; a value that is no string counts as the default itself. The
// counter goes from 7 to 8, wraps from 999999 to 0, and starts again at 1 when the saved one is
// negative or a fraction.
TEST_F(ActionDispatch, CyclesSaveTheNextValueAndCounter) {
  struct Case {
    uint32_t id;
    json saved;  // the section before, null for none
    std::string from, to;
    json counter;
  };
  const std::vector<Case> cases = {
      {4, nullptr, "best", "optimal", 1},
      {4, {{"reference", "last"}, {"ref_changes", 7}}, "last", "best", 8},
      {4, {{"reference", "fastest"}}, "fastest", "optimal", 1},
      {4, {{"reference", 3}, {"ref_changes", 999999}}, "best", "optimal", 0},
      {4, {{"ref_changes", -3}}, "best", "optimal", 1},
      {4, {{"ref_changes", 2.5}}, "best", "optimal", 1},
      {5, nullptr, "brake", "coach", 1},
      {5, {{"view", "ribbon"}, {"view_changes", 41}, {"keep", true}}, "ribbon", "inputs", 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved.dump() + " key " + std::to_string(c.id));
    const bool delta = c.id == 4;
    const std::string name = delta ? "delta" : "telemetry";
    // Each case starts without a settings folder, so a section or counter saved by the case before
    // cannot leak in.
    std::filesystem::remove_all(settings_dir_of(dir.path()));
    if (!c.saved.is_null()) ASSERT_TRUE(save_settings_section(settings_dir_of(dir.path()), name, c.saved));
    hotkey_action_dispatch(ops(), c.id);

    const json after = section(name);
    EXPECT_EQ(after[delta ? "reference" : "view"], c.to);
    EXPECT_EQ(after[delta ? "ref_changes" : "view_changes"], c.counter);
    // The key's text comes from the delta_key_text operation and is saved beside the reference.
    if (delta) EXPECT_EQ(after["ref_key"], "Ctrl+Shift+D");
    // Fields the cycle does not know must survive the save, as it changes a section and does not
    // replace it.
    if (c.saved.contains("keep")) EXPECT_EQ(after["keep"], true);
    const json line = lines().back();
    EXPECT_EQ(line.value("ev", ""), delta ? "delta_reference" : "telemetry_view");
    EXPECT_EQ(line["from"], c.from);
    EXPECT_EQ(line["to"], c.to);
  }
}

// A settings file with schema version 99 makes the save fail. The key must then log the failed
// event with a reason.
TEST_F(ActionDispatch, CycleSaveFailureIsLogged) {
  testutil::write_file(settings_file_of(settings_dir_of(dir.path())), R"({"schema_version": 99})");
  invalidate_settings_cache();
  hotkey_action_dispatch(ops(), 5);
  const json line = lines().back();
  EXPECT_EQ(line.value("ev", ""), "telemetry_view_failed");
  EXPECT_FALSE(line.value("err", "").empty());
}

// With no mute file the alerts count as unmuted, so the first press mutes and each further one
// flips what the file says. The state is checked through the reader, the raw file and the log
// line.
TEST_F(ActionDispatch, MuteKeyFlipsTheMuteFile) {
  for (const bool want : {true, false, true}) {
    hotkey_action_dispatch(ops(), 6);
    EXPECT_EQ(read_alerts_muted(dir.path()), want);
    const json file = json::parse(testutil::read_file(alerts_mute_file(dir.path())));
    EXPECT_EQ(file["muted"], want);
    EXPECT_TRUE(file["t"].is_number_integer());
    const json line = lines().back();
    EXPECT_EQ(line.value("ev", ""), "alerts_mute");
    EXPECT_EQ(line["muted"], want);
    EXPECT_EQ(line["by"], "key");
  }
  // A folder that cannot be made: the failure is logged, nothing claims a change.
  testutil::TempDir blocked;
  // The plain file named `settings` blocks the folder of that name, so the write must fail; the
  // log is still the fixture's own.
  hotkey_action_dispatch(ops_with_file_for(blocked, "settings"), 6);
  EXPECT_EQ(lines().back().value("ev", ""), "alerts_mute_failed");
}

// The request is a file holding just `1`. When `run` cannot be a folder, the same event is logged
// with `requested` false, unlike the mute key, which has a separate failed event.
TEST_F(ActionDispatch, SimUiKeyWritesTheRequestFile) {
  hotkey_action_dispatch(ops(), 3);
  EXPECT_EQ(testutil::read_file(dir / "run/iracing-ui.toggle"), "1");
  EXPECT_EQ(lines().back()["requested"], true);

  testutil::TempDir blocked;
  hotkey_action_dispatch(ops_with_file_for(blocked, "run"), 3);
  EXPECT_EQ(lines().back().value("ev", ""), "iracing_ui_key");
  EXPECT_EQ(lines().back()["requested"], false);
}

}  // namespace
