// The temporary files a killed save leaves behind: removed at start by the shell's own
// names in its own folders, and nothing else.
#include "shell/stale_temps.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "settings/section_store.h"
#include "shell_fixture.h"

namespace fs = std::filesystem;

TEST(StaleTemps, OnlyTheShellsOwnTemporaryFilesGo) {
  testutil::TempDir dir;
  const applog::Log log = applog::open_shell_log(dir.path());
  struct Case {
    std::string file;
    bool removed;
  };
  // A writer that is gone (no pid is that big) and one that runs (this test).
  const std::string gone = ".3999999999.0123456789abcdef.tmp";
  const std::string live = "." + std::to_string(::getpid()) + ".0123456789abcdef.tmp";
  const std::vector<Case> cases = {
      {"settings/settings.json" + gone, true},
      {"settings/settings.bak.json" + live, true},  // under the writers' locks: none is live
      {"run/owned.json" + gone, true},
      {"run/panel-layout.json" + gone, true},
      {"settings/stream_overlays_fullview_backup.json" + gone, true},
      {"run/owned.json" + live, false},
      {"run/pos-relative.json" + gone, false},  // an overlay's own file
      {"settings/notes.json" + gone, false},
      {"settings/settings.json.4242.0.tmp", true},
      {"settings/settings.json.1.17.tmp", true},
      {"settings/settings.json.tmp", true},
      {"settings/settings.bak.json.tmp", true},
      {"settings/stream_overlays_fullview_backup.json.tmp", true},
      {"run/owned.json.tmp", true},
      {"run/panel-layout.json.tmp", true},
      {"run/settings-window-sizes.json.tmp", true},
      {"settings/settings.json", false},
      {"settings/settings.bak.json", false},
      {"settings/settings.json.x.1.tmp", false},
      {"settings/settings.json.1.tmp", false},
      {"settings/settings.json..tmp", false},
      {"settings/notes.json.tmp", false},
      {"run/pos-relative.json.tmp", false},  // an overlay's own file
      {"run/settings.json.1.1.tmp", false},  // a settings name outside its folder
      {"logs/owned.json.tmp", false},
      {"owned.json.tmp", false},
  };
  for (const Case& c : cases) testutil::write_file(dir / c.file, "left");
  // A folder under a temporary file's name is no file left by a write.
  fs::create_directories(dir / "settings/settings.json.9.9.tmp");

  remove_stale_temp_files(dir.path(), log);

  std::vector<std::string> logged;
  for (const auto& line : testutil::log_events(dir.path(), "stale_temp_removed")) {
    logged.push_back(fs::relative(line["file"].get<std::string>(), dir.path()).string());
  }
  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(dir / c.file), !c.removed) << c.file;
    EXPECT_EQ(std::count(logged.begin(), logged.end(), c.file), c.removed ? 1 : 0) << c.file;
  }
  EXPECT_TRUE(fs::is_directory(dir / "settings/settings.json.9.9.tmp"));

  // Nothing to remove, no folder made: a first start finds none of them.
  testutil::TempDir fresh;
  remove_stale_temp_files(fresh.path(), log);
  EXPECT_FALSE(fs::exists(fresh / "settings"));
}
