/*
 * Checks how a change to the shell's settings reaches the record in memory and settings.json. A
 * patch is first merged into a record by settings_apply_patch, a record is written into the stored
 * document by save_shell_settings, and settings_patch_and_save does both for a live Shared. The
 * tests follow that order and end with a refused save and with several threads patching at once.
 * Two rules run through them: what the record does not know stays in the file, and memory and file
 * do not drift apart.
 */
#include <thread>

#include <gtest/gtest.h>

#include "settings/section_store.h"
#include "settings/shell_settings_save.h"
#include "shell/shared.h"
#include "test_util.h"

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Takes the base by value and returns the changed copy, so `current` can serve as the base of many
// expected records.
ShellSettings with(const std::function<void(ShellSettings&)>& change, ShellSettings base = settings_default()) {
  change(base);
  return base;
}

json stored_document(const fs::path& app_dir) {
  return json::parse(testutil::read_file(app_dir / "settings" / "settings.json"));
}

}  // namespace

// Patched values get the same treatment as values read from a file, so a wrong kind does not keep
// the current value but falls back to the default: max_restarts goes from 9 to 5, not back to 9.
TEST(SettingsApplyPatch, EveryPatchedValuePassesTheRecordsReader) {
  // As read from a file, so the record is one the reader gives back unchanged.
  const ShellSettings current = settings_from_json(settings_to_json(with([](ShellSettings& s) {
    s.max_restarts = 9;
    s.action_keys = {{"panel", "Ctrl+P"}, {"toggle_fuel", "Ctrl+F"}};
    s.overlay_places = {{"flag", {10, 20}}};
  })));
  struct Case {
    const char* name;
    json patch;
    ShellSettings expected;
  };
  // Most members are replaced by a patch, but action_keys is merged name by name, and null or an
  // empty text removes a name. A blank text takes a longer way to the same end: it replaces
  // `Ctrl+P`, then the reader trims it to nothing and drops it. An unknown member, or a patch that
  // is no object, leaves the record as it was.
  const std::vector<Case> cases = {
      {"one member", {{"max_restarts", 7}}, with([](ShellSettings& s) { s.max_restarts = 7; }, current)},
      {"wrong kind gives the default", {{"max_restarts", "7"}}, with([](ShellSettings& s) { s.max_restarts = 5; }, current)},
      {"null gives the default", {{"max_restarts", nullptr}}, with([](ShellSettings& s) { s.max_restarts = 5; }, current)},
      {"unknown name", {{"max_restart", 7}}, current},
      {"action added and replaced",
       {{"action_keys", {{"panel", "Alt+P"}, {"toggle_flag", "Alt+G"}}}},
       with([](ShellSettings& s) { s.action_keys = {{"panel", "Alt+P"}, {"toggle_fuel", "Ctrl+F"}, {"toggle_flag", "Alt+G"}}; }, current)},
      {"action removed by null and empty text",
       {{"action_keys", {{"panel", nullptr}, {"toggle_fuel", ""}}}},
       with([](ShellSettings& s) { s.action_keys.clear(); }, current)},
      {"blank binding dropped by the reader",
       {{"action_keys", {{"panel", "   "}}}},
       with([](ShellSettings& s) { s.action_keys = {{"toggle_fuel", "Ctrl+F"}}; }, current)},
      {"action_keys not an object", {{"action_keys", 3}}, with([](ShellSettings& s) { s.action_keys.clear(); }, current)},
      {"places emptied", {{"overlay_places", json::object()}}, with([](ShellSettings& s) { s.overlay_places.clear(); }, current)},
      {"patch not an object", json::array({1, 2}), current},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings_to_json(settings_apply_patch(current, c.patch)), settings_to_json(c.expected)) << c.name;
  }
}

// The stored document has no schema_version, a foreign section, and a member of `shell` that the
// record does not know, so one save shows what is added, replaced and kept.
TEST(SaveShellSettings, ReplacesMembersAndKeepsWhatTheRecordDoesNotCarry) {
  testutil::TempDir app;
  testutil::write_file(app / "settings/settings.json", R"({
    "fuel": {"units": "l"},
    "shell": {"max_restarts": 9, "from_a_newer_build": [1, 2], "overlay_places": {"flag": {"x": 5, "y": 6}}}
  })");
  auto sha = save_shell_settings(app / "settings", with([](ShellSettings& s) { s.backoff_max_ms = 1234; }));
  ASSERT_TRUE(sha.ok()) << sha.error();
  // On success the result carries a text of 12 characters.
  EXPECT_EQ(sha->size(), 12u);

  const json doc = stored_document(app.path());
  EXPECT_EQ(doc["schema_version"], 1);
  EXPECT_EQ(doc["fuel"], json({{"units", "l"}}));
  const json& shell = doc["shell"];
  // The whole record is written, not just the member that differs from the defaults, so the stored
  // 9 gives way to the record's 5.
  EXPECT_EQ(shell["max_restarts"], 5);
  EXPECT_EQ(shell["backoff_max_ms"], 1234);
  EXPECT_EQ(shell["from_a_newer_build"], json({1, 2}));
  EXPECT_EQ(shell["overlay_places"], json({{"flag", {{"x", 5}, {"y", 6}}}})) << "an empty map leaves the stored places";
  // 1234 lies above the default backoff_initial_ms of 500, so the reader has no reason to raise
  // it.
  EXPECT_EQ(settings_from_json(shell).backoff_max_ms, 1234u);
}

TEST(SettingsPatchAndSave, FailedSaveChangesNothingAndIsLogged) {
  testutil::TempDir app;
  // A schema number above the one this build writes makes the save refuse the file.
  const std::string newer = R"({"schema_version": 2, "shell": {"max_restarts": 3}})";
  testutil::write_file(app / "settings/settings.json", newer);
  Shared sh(RunOptions{}, std::nullopt, app.path(), applog::open_shell_log(app.path()),
            with([](ShellSettings& s) { s.max_restarts = 3; }), "ok");

  EXPECT_FALSE(settings_patch_and_save(sh, {{"max_restarts", 7}}));
  // The live record must not run ahead of the file: after a refused save it still holds 3, not the
  // patched 7.
  EXPECT_EQ(copy_settings(sh).max_restarts, 3u);
  EXPECT_EQ(testutil::read_file(app / "settings/settings.json"), newer);
  const std::string log = testutil::read_file(app / "logs/shell.log");
  EXPECT_NE(log.find(R"("ev":"settings_save_failed")"), std::string::npos) << log;
  // The reason and the `why` field are matched as one piece of text, so their order in the log
  // line counts too.
  EXPECT_NE(log.find(R"("err":"settings.json is schema 2 (this build writes 1); save refused, file preserved","why":"action")"),
            std::string::npos)
      << log;

  // With the newer file gone the same patch goes through on the same Shared: a failed save leaves
  // no lasting block, and a missing file is simply created.
  fs::remove(app / "settings/settings.json");
  EXPECT_TRUE(settings_patch_and_save(sh, {{"max_restarts", 7}}));
  EXPECT_EQ(copy_settings(sh).max_restarts, 7u);
  EXPECT_EQ(stored_document(app.path())["shell"]["max_restarts"], 7);
}

// Each save writes the whole record. If copying, patching and saving were not one step, a thread
// could put back an older value of a member that another thread had just changed.
TEST(SettingsPatchAndSave, ConcurrentPatchesLoseNothing) {
  testutil::TempDir app;
  Shared sh(RunOptions{}, std::nullopt, app.path(), applog::open_shell_log(app.path()), settings_default(), "ok");
  constexpr int kRounds = 30;
  // Each thread counts its own member from 1 to 30 and is the only one to write it, so any final
  // value other than 30 means a lost patch.
  auto patcher = [&](const char* member) {
    for (int i = 1; i <= kRounds; ++i) EXPECT_TRUE(settings_patch_and_save(sh, {{member, i}}));
  };
  std::thread a(patcher, "relative_x");
  std::thread b(patcher, "standings_x");
  std::thread c(patcher, "fuel_x");
  a.join();
  b.join();
  c.join();

  // Read after the joins, when no patch can still be under way.
  const ShellSettings live = copy_settings(sh);
  EXPECT_EQ(live.relative_x, kRounds);
  EXPECT_EQ(live.standings_x, kRounds);
  EXPECT_EQ(live.fuel_x, kRounds);
  EXPECT_EQ(settings_from_json(stored_document(app.path())["shell"]), live) << "the file holds the live record";
}
