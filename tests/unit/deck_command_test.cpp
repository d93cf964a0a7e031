// The Stream Deck command folder: passes over a temporary folder with fake shell
// operations, the files left from an earlier run, files that cannot be deleted, FIFOs,
// links and presses caught half-written.
#include <sys/stat.h>

#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/files.h"
#include "platform/files.h"
#include "settings/section_store.h"
#include "streamdeck/deck_command.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const char* mode_word(SwitchMode m) {
  return m == SwitchMode::on ? "on" : m == SwitchMode::off ? "off" : "toggle";
}

// Unix milliseconds of a file's last change.
int64_t changed_ms(const fs::path& file) {
  // The platform time counts steps of 100 ns from the year 1601. Dividing by 10000 gives
  // milliseconds, and the subtraction moves the start to 1970. The file must exist, because
  // value() throws without a time.
  return static_cast<int64_t>(platform::file_modified_time(file).value() / 10000) - 11644473600000;
}

// One application folder with its log and the operations the commands reached.
struct DeckRig {
  // The settings cache outlives a rig, so it is cleared at both ends. Otherwise a case could read
  // sections cached by the one before.
  DeckRig() { invalidate_settings_cache(); }
  ~DeckRig() { invalidate_settings_cache(); }

  // Builds operations that note each call as text in calls instead of acting. The callbacks hold a
  // pointer to this rig, so the rig must outlive the folder or loop that uses them. They read
  // engineer, ready, now and stuck at the time of the call, which lets a test change these between
  // passes.
  DeckOps ops() {
    DeckOps o;
    o.actions.app_dir = app.path();
    o.actions.log = &log;
    o.actions.overlay_toggle = [this](std::string_view name, std::string_view source) {
      calls.push_back("toggle " + std::string(name) + " by " + std::string(source));
    };
    o.actions.send_line = [this](std::string_view child, std::string_view line) {
      calls.push_back("line " + std::string(child) + ": " + std::string(line));
      return true;
    };
    o.actions.toggle_overlay_panel = [this](std::string_view source) {
      calls.push_back("panel key by " + std::string(source));
    };
    o.actions.engineer_on = [this] { return engineer; };
    o.actions.app_ready = [this] { return ready; };
    o.move_all = [this](SwitchMode m) { calls.push_back(std::string("move ") + mode_word(m)); };
    o.hide_all = [this](SwitchMode m) { calls.push_back(std::string("hide_all ") + mode_word(m)); };
    o.overlay = [this](std::string_view name, SwitchMode m) {
      calls.push_back("overlay " + std::string(name) + " " + mode_word(m));
    };
    o.panel = [this](SwitchMode m) { calls.push_back(std::string("panel ") + mode_word(m)); };
    o.now_ms = [this] { return now ? *now : unix_ms_now(); };
    // Refuses the one file named by stuck and deletes others for real, so a test can keep a
    // command in the folder after it has run.
    o.remove_file = [this](const fs::path& p) -> std::error_code {
      if (p.filename() == stuck) return std::make_error_code(std::errc::permission_denied);
      std::error_code ec;
      fs::remove(p, ec);
      return ec;
    };
    return o;
  }

  fs::path dir() const { return deck_command_dir(app.path()); }
  void drop(const std::string& name, const std::string& bytes) { testutil::write_file(dir() / name, bytes); }

  // Returns the log as parsed lines, optionally of one event only. The time stamp is removed
  // because it differs on each run and would spoil a comparison of whole lines.
  std::vector<json> lines(const std::string& ev = "") const {
    std::vector<json> out;
    std::istringstream in(testutil::read_file(log.path()));
    for (std::string line; std::getline(in, line);) {
      json j = json::parse(line, nullptr, false);
      if (!j.is_object() || (!ev.empty() && j["ev"] != ev)) continue;
      j.erase("ts");
      out.push_back(std::move(j));
    }
    return out;
  }

  json section(const std::string& name) {
    // Forces a read from disk, so the check sees what was saved and not a cached copy.
    invalidate_settings_cache();
    return read_settings_section(settings_dir_of(app.path()), name);
  }

  std::vector<std::string> left() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir())) out.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(out.begin(), out.end());
    return out;
  }

  testutil::TempDir app;
  // Declared before log, which opens its file in this folder and so needs it to exist first.
  testutil::TempDir log_dir;
  applog::Log log = applog::open_log(log_dir.path(), "shell", 1000000, 1);
  // The loop tests fill this from another thread without a lock, so they read it only after
  // joining that thread.
  std::vector<std::string> calls;
  bool engineer = true;
  bool ready = true;
  // Empty means the real clock; a value freezes the time that the commands see.
  std::optional<int64_t> now;
  std::string stuck;  // the file name that cannot be deleted
};

TEST(DeckCommand, OnePassRunsEachFileOnceInNameOrder) {
  // One character more than the commands accept for a device name.
  const std::string long_name(65, 'x');
  struct Case {
    std::string what;
    // Null means that no settings file is written.
    json settings;                              // the document before the pass
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> calls;
    // An empty list demands that nothing was logged, since the whole log is compared.
    std::vector<json> log;                      // every line, without `ts`
    json sections;                              // sections after the pass, by name
    bool engineer = true;
    bool ready = true;
  };
  // Names sort as text, so 10.json runs before 2.json. Each command has its own words: move takes
  // on and off, overlay and panel take show and hide. For hide_all, hide means on and show means
  // off. Any other word, a number or no word at all toggles, which is why a move with "show" and a
  // panel with "on" both toggle. A panel press while the application is not ready is deleted
  // without running. The oversized file holds valid JSON, so its size alone makes it an unknown
  // request.
  const std::vector<Case> cases = {
      {"hide then hide again keeps them hidden",
       {},
       {{"b.json", R"({"act":"hide_all","do":"hide"})"}, {"a.json", R"({"act":"hide_all","do":"hide"})"}},
       {"hide_all on", "hide_all on"}},
      {"the words of each command",
       {},
       {{"9.json", R"({"act":"panel","do":"on"})"},
        {"8.json", R"({"act":"panel","do":"show"})"},
        {"7.json", R"({"act":"overlay"})"},
        {"6.json", R"({"act":"overlay","name":"fuel","do":"hide"})"},
        {"5.json", R"({"act":"hide_all","do":1})"},
        {"4.json", R"({"act":"hide_all","do":"show"})"},
        {"3.json", R"({"act":"move","do":"off"})"},
        {"2.json", R"({"act":"move","do":"show"})"},
        {"10.json", R"({"act":"move"})"}},
       {"move toggle", "move toggle", "move off", "hide_all off", "hide_all toggle", "overlay fuel off",
        "overlay  toggle", "panel on", "panel toggle"}},
      {"the panel waits for the application",
       {},
       {{"a.json", R"({"act":"panel","do":"show"})"}, {"b.json", R"({"act":"panel"})"}},
       {},
       {},
       nullptr,
       true,
       false},
      {"named actions and any overlay's toggle",
       {},
       {{"a.json", R"({"act":"pitdash_inc"})"},
        {"b.json", R"({"act":"toggle_trackmap"})"},
        {"c.json", R"({"act":"toggle_stream_overlays"})"},
        {"d.json", R"({"act":"panel_key"})"},
        {"e.json", R"({"act":"panel","do":"hide"})"}},
       {"line pitdash: pitdash inc", "toggle trackmap by stream deck", "toggle stream_overlays by stream deck",
        "panel off"},
       {{{"level", "info"}, {"ev", "pitdash_key"}, {"op", "inc"}, {"sent", true}, {"why", "stream deck"}},
        {{"level", "warn"}, {"ev", "shell_cmd"}, {"why", "unknown request"}}}},
      {"unknown requests: no object, no act, broken, too big",
       {},
       {{"a.json", R"([1,2])"},
        {"b.json", R"({"do":"hide"})"},
        {"c.json", R"({"act":7})"},
        {"d.json", "{\"act\":\"move\"," + std::string(kDeckCommandMaxBytes, ' ') + "}"}},
       {},
       {{{"level", "warn"}, {"ev", "shell_cmd"}, {"why", "unknown request"}},
        {{"level", "warn"}, {"ev", "shell_cmd"}, {"why", "unknown request"}},
        {{"level", "warn"}, {"ev", "shell_cmd"}, {"why", "unknown request"}},
        {{"level", "warn"}, {"ev", "shell_cmd"}, {"why", "unknown request"}}}},
      {"a byte-order mark is read past",
       {},
       {{"a.json", "\xEF\xBB\xBF{\"act\":\"move\",\"do\":\"on\"}"}},
       {"move on"}},
      {"deck_set saves the reference, raises the counter and shows the Delta",
       {{"delta", {{"reference", "best"}, {"ref_changes", 41}, {"ref_key", "F5"}}}},
       {{"a.json", R"({"act":"deck_set","name":"delta","value":"session_best","shown":true})"}},
       {"overlay delta on"},
       {{{"level", "info"}, {"ev", "deck_set"}, {"name", "delta"}, {"value", "session_best"}, {"shown", "on"}, {"ok", true}}},
       {{"delta", {{"reference", "session_best"}, {"ref_changes", 42}, {"ref_key", "F5"}}}}},
      {"deck_set with a value outside the list saves and shows nothing",
       {{"delta", {{"reference", "best"}}}},
       {{"a.json", R"({"act":"deck_set","name":"delta","value":"fastest","shown":true})"},
        {"b.json", R"({"act":"deck_set","name":"telemetry","value":3})"}},
       {},
       {{{"level", "warn"}, {"ev", "deck_set"}, {"name", "delta"}, {"why", "unknown value"}},
        {{"level", "warn"}, {"ev", "deck_set"}, {"name", "telemetry"}, {"why", "unknown value"}}},
       {{"delta", {{"reference", "best"}}}, {"telemetry", json::object()}}},
      {"deck_set without a value only hides; another name does nothing",
       {{"telemetry", {{"view", "coach"}, {"view_changes", -3}}}},
       {{"a.json", R"({"act":"deck_set","name":"telemetry","shown":false})"},
        {"b.json", R"({"act":"deck_set","name":"fuel","value":"best","shown":true})"},
        {"c.json", R"({"act":"deck_set","name":"telemetry","value":"ribbon"})"}},
       {"overlay telemetry off"},
       {{{"level", "info"}, {"ev", "deck_set"}, {"name", "telemetry"}, {"value", "-"}, {"shown", "off"}, {"ok", true}},
        {{"level", "info"}, {"ev", "deck_set"}, {"name", "telemetry"}, {"value", "ribbon"}, {"shown", "-"}, {"ok", true}}},
       {{"telemetry", {{"view", "ribbon"}, {"view_changes", 1}}}}},
      {"engineer_audio folds blanks and ignores a name too long",
       {{"ask_engineer", {{"audio_in", "Old Mic"}, {"voice", "b"}}}},
       {{"a.json", "{\"act\":\"engineer_audio\",\"out\":\"  Speakers \\t (Realtek\\u00a0 Audio)  \",\"in\":\"" + long_name + "\"}"},
        {"b.json", "{\"act\":\"engineer_audio\",\"in\":\"" + long_name + "\"}"}},
       {},
       {{{"level", "info"}, {"ev", "engineer_audio"}, {"ok", true}, {"set_out", true}, {"set_in", false}}},
       {{"ask_engineer", {{"audio_out", "Speakers (Realtek Audio)"}, {"audio_in", "Old Mic"}, {"voice", "b"}}}}},
      {"engineer_audio while the switch is off",
       {},
       {{"a.json", R"({"act":"engineer_audio","out":"Speakers"})"}},
       {},
       {{{"level", "info"}, {"ev", "engineer_audio"}, {"ok", false}, {"why", "off"}}},
       {{"ask_engineer", json::object()}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeckRig rig;
    rig.engineer = c.engineer;
    rig.ready = c.ready;
    if (!c.settings.is_null()) {
      json doc = c.settings;
      doc["schema_version"] = 1;
      testutil::write_file(rig.app / "settings/settings.json", doc.dump());
    }
    fs::create_directories(rig.dir());
    for (const auto& [name, bytes] : c.files) rig.drop(name, bytes);
    // Has no .json ending, so a pass must neither run nor delete it. As the only name left at the
    // end, it also shows that the command files are gone.
    rig.drop("note.txt", "left alone");
    // The pass is called without start(), which would drop the files as presses from an earlier
    // run.
    DeckFolder folder(rig.ops());
    folder.pass();
    EXPECT_EQ(rig.calls, c.calls);
    EXPECT_EQ(rig.lines(), c.log);
    // Saving a deck_set value also raises a counter in the section: ref_changes goes from 41 to
    // 42, and a negative view_changes of -3 counts as zero and becomes 1. Keys that the command
    // does not touch, such as ref_key, keep their values. A value outside the list changes
    // nothing.
    for (const auto& [name, want] : c.sections.items()) EXPECT_EQ(rig.section(name), want) << name;
    EXPECT_EQ(rig.left(), std::vector<std::string>{"note.txt"});
  }
}

TEST(DeckCommand, StartDropsEarlierPressesAndResetsTheStateFiles) {
  DeckRig rig;
  testutil::write_file(rig.app / "settings/shell-state.json", R"({"hidden_all":true,"moving":true,"ts":5})");
  testutil::write_file(rig.app / "settings/panel-state.json", R"({"open":true,"ts":5})");
  rig.drop("a.json", R"({"act":"hide_all"})");
  rig.drop("b.txt", "other");
  rig.drop("c.json.tmp", R"({"act":"move"})");
  // Start clears plain files whatever their ending, unlike a pass, which looks for .json. A folder
  // stays even with a .json name, and the pass that follows must not take it for a command.
  fs::create_directories(rig.dir() / "sub.json");
  // A link goes, what it points to stays.
  testutil::write_file(rig.app / "keep.json", R"({"act":"move"})");
  fs::create_symlink(rig.app / "keep.json", rig.dir() / "link.json");

  DeckFolder folder(rig.ops());
  folder.start();
  folder.pass();
  EXPECT_TRUE(rig.calls.empty());
  EXPECT_EQ(rig.left(), std::vector<std::string>{"sub.json"});
  EXPECT_TRUE(fs::exists(rig.app / "keep.json"));
  // Both state files are written anew with everything off and a zero time, so the state of the
  // earlier run does not carry over.
  EXPECT_EQ(testutil::read_file(rig.app / "settings/shell-state.json"), R"({"hidden_all":false,"moving":false,"ts":0})");
  EXPECT_EQ(testutil::read_file(rig.app / "settings/panel-state.json"), R"({"open":false,"ts":0})");
}

TEST(DeckCommand, AFileThatCannotBeDeletedRunsOnceUntilItChanges) {
  DeckRig rig;
  rig.stuck = "a.json";
  rig.drop("a.json", R"({"act":"hide_all"})");
  DeckFolder folder(rig.ops());
  // The first pass runs the command and fails to delete it. The next two recognise the unchanged
  // file, so there is one call and one warning, not three.
  for (int i = 0; i < 3; ++i) folder.pass();
  EXPECT_EQ(rig.calls, std::vector<std::string>{"hide_all toggle"});
  ASSERT_EQ(rig.lines("shell_cmd").size(), 1u);
  EXPECT_EQ(rig.lines("shell_cmd")[0]["why"], "cannot delete");

  // Written again with another press: a new command.
  rig.drop("a.json", R"({"act":"hide_all","do":"hide"})");
  folder.pass();
  folder.pass();
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"hide_all toggle", "hide_all on"}));

  // Once it is gone it is forgotten: the same bytes at the same time are a new press.
  const auto stamp = fs::last_write_time(rig.dir() / "a.json");
  // Deletes the file directly, past the refusing remove_file. The pass after it has to see the
  // folder without the file, because that is when its remembered state is dropped. Without that
  // pass, the restored bytes and time would look like the command already run.
  fs::remove(rig.dir() / "a.json");
  folder.pass();
  rig.drop("a.json", R"({"act":"hide_all","do":"hide"})");
  fs::last_write_time(rig.dir() / "a.json", stamp);
  folder.pass();
  EXPECT_EQ(rig.calls.size(), 3u);
}

TEST(DeckCommand, LinksAndFifosAreNotCommands) {
  DeckRig rig;
  fs::create_directories(rig.dir());
  // Opening a FIFO for reading normally blocks until a writer comes, so a pass that opened it as a
  // plain file would hang here.
  ASSERT_EQ(::mkfifo((rig.dir() / "a.json").c_str(), 0600), 0);
  testutil::write_file(rig.app / "target.json", R"({"act":"hide_all"})");
  fs::create_symlink(rig.app / "target.json", rig.dir() / "b.json");
  rig.drop("c.json", R"({"act":"move"})");

  DeckFolder folder(rig.ops());
  folder.pass();  // returns: nothing waits for a writer on the FIFO
  EXPECT_EQ(rig.calls, std::vector<std::string>{"move toggle"});
  // Unlike start, a pass leaves the link in place, and neither entry is logged as an unknown
  // request.
  EXPECT_EQ(rig.left(), (std::vector<std::string>{"a.json", "b.json"}));
  EXPECT_TRUE(rig.lines("shell_cmd").empty());
}

TEST(DeckCommand, APressCaughtHalfWrittenIsReadAgainUntilItIsOld) {
  DeckRig rig;
  rig.drop("a.json", R"({"act":"hide_all","d)");
  DeckFolder folder(rig.ops());
  // The text breaks off inside a key. At an age of 10 ms it may still be in the middle of being
  // written, so it is neither run, deleted nor logged.
  rig.now = changed_ms(rig.dir() / "a.json") + 10;
  folder.pass();
  EXPECT_TRUE(rig.calls.empty());
  EXPECT_EQ(rig.left(), std::vector<std::string>{"a.json"});

  // Completed 100 ms after the first read.
  rig.drop("a.json", R"({"act":"hide_all","do":"hide"})");
  rig.now = changed_ms(rig.dir() / "a.json") + 100;
  folder.pass();
  EXPECT_EQ(rig.calls, std::vector<std::string>{"hide_all on"});
  EXPECT_TRUE(rig.left().empty());
  EXPECT_TRUE(rig.lines("shell_cmd").empty());

  // One that stays broken is dropped once it is 200 ms old.
  rig.drop("b.json", R"({"act":"move")");
  rig.now = changed_ms(rig.dir() / "b.json") + 150;
  folder.pass();
  EXPECT_EQ(rig.left(), std::vector<std::string>{"b.json"});
  // The age is now 150 + 50 = 200 ms, exactly the limit, and the broken file is deleted with a
  // warning instead of being read again.
  rig.now = *rig.now + 50;
  folder.pass();
  EXPECT_TRUE(rig.left().empty());
  EXPECT_EQ(rig.calls.size(), 1u);
  ASSERT_EQ(rig.lines("shell_cmd").size(), 1u);
  EXPECT_EQ(rig.lines("shell_cmd")[0]["why"], "unknown request");
}

TEST(DeckCommand, TheLoopEndsWhenTheShellShutsDown) {
  DeckRig rig;
  // Atomic because the loop reads it on its own thread while the test sets it.
  std::atomic<bool> shutting{false};
  // A press from before the start, which the start drops: once it is gone, the loop polls.
  rig.drop("old.json", R"({"act":"hide_all"})");
  // Declared after the rig and the flag, so it is destroyed first. If an assertion returns early,
  // the jthread asks for a stop and joins while everything the loop refers to still exists.
  std::jthread loop([&](std::stop_token stop) { deck_command_loop(stop, rig.ops(), [&] { return shutting.load(); }); });
  ASSERT_TRUE(testutil::wait_until([&] { return !fs::exists(rig.dir() / "old.json"); }));
  // Written under a name the loop ignores and then renamed, so the command appears complete in one
  // step and cannot be read half-written.
  rig.drop("x.json.tmp", R"({"act":"move","do":"on"})");
  fs::rename(rig.dir() / "x.json.tmp", rig.dir() / "x.json");
  ASSERT_TRUE(testutil::wait_until([&] { return !fs::exists(rig.dir() / "x.json"); }));
  shutting = true;
  // No stop is requested before this join, so it returns only if the shutdown check alone ends the
  // loop.
  loop.join();
  EXPECT_EQ(rig.calls, std::vector<std::string>{"move on"});
}

TEST(DeckCommand, TheLoopKeepsRunningCommandsAfterItsFolderIsRemovedAndMadeAgain) {
  DeckRig rig;
  // A press from before the start, which the start drops: once it is gone, the loop runs.
  rig.drop("old.json", R"({"act":"hide_all"})");
  // The shutdown check is left empty here, so the loop has to run without one and end on the stop
  // token.
  std::jthread loop([&](std::stop_token stop) { deck_command_loop(stop, rig.ops(), {}); });
  ASSERT_TRUE(testutil::wait_until([&] { return !fs::exists(rig.dir() / "old.json"); }));
  // Takes the watched folder away under the running loop. A watch bound to the old folder would
  // not see the files dropped into the new one under the same path.
  fs::remove_all(rig.dir());
  rig.drop("x.json", R"({"act":"hide_all","do":"hide"})");
  ASSERT_TRUE(testutil::wait_until([&] { return !fs::exists(rig.dir() / "x.json"); }));
  // The new folder is watched again: a later press is picked up too.
  rig.drop("y.json", R"({"act":"move","do":"off"})");
  ASSERT_TRUE(testutil::wait_until([&] { return !fs::exists(rig.dir() / "y.json"); }));
  loop.request_stop();
  loop.join();
  // The press from before the start is missing from the list, and the two later ones ran once
  // each, in the order they were dropped.
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"hide_all on", "move off"}));
}

}  // namespace
