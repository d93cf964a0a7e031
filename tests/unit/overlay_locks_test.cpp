/*
 * Applies lists of locked overlays to a temporary application folder and compares the flag files
 * in its run folder with what each list asks for. A call passes the complete list, so a known name
 * left out of it loses its file. Which data blocks are known comes from a list held by the
 * process, so it is set before the first call and emptied at the end.
 */
#include "panel/overlay_locks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "supervisor/overlay_names.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> lock_files(const fs::path& app) {
  std::set<std::string> names;
  std::error_code ec;
  // With the error code a missing run folder gives an empty set instead of an exception.
  for (const auto& e : fs::directory_iterator(app / "run", ec)) names.insert(e.path().filename().string());
  return names;
}

TEST(OverlayLocks, FilesFollowTheListForKindsAndInstances) {
  testutil::TempDir app;
  set_datablock_instances({{"datablocks_b1", true}, {"datablocks_c2", false}});

  // No run folder yet: it is made on demand.
  apply_overlay_locks(app.path(), {"relative", "datablocks_c2", "bogus", "../relative", "alerts", "datablocks_zz"});
  // datablocks_c2 gets its lock although its entry says false: being in the instance list is what
  // counts. The other four names get no file.
  EXPECT_EQ(lock_files(app.path()), (std::set<std::string>{"lock-relative.flag", "lock-datablocks_c2.flag"}));
  EXPECT_EQ(testutil::read_file(app / "run/lock-relative.flag"), "locked");
  EXPECT_TRUE(is_overlay_locked(app.path(), "relative"));
  EXPECT_TRUE(is_overlay_locked(app.path(), "datablocks_c2"));
  EXPECT_FALSE(is_overlay_locked(app.path(), "datablocks_b1"));

  // An existing lock is left alone; unlisted kinds and instances lose theirs; a stale
  // lock of a block that no longer exists stays until that name is known again.
  testutil::write_file(app / "run/lock-relative.flag", "kept");
  testutil::write_file(app / "run/lock-standings.flag", "locked");
  testutil::write_file(app / "run/lock-datablocks_gone.flag", "locked");
  apply_overlay_locks(app.path(), {"relative", "datablocks_b1", "heartrate"});
  EXPECT_EQ(lock_files(app.path()),
            (std::set<std::string>{"lock-relative.flag", "lock-datablocks_b1.flag", "lock-heartrate.flag",
                                   "lock-datablocks_gone.flag"}));
  // The odd content shows that the file was not written again.
  EXPECT_EQ(testutil::read_file(app / "run/lock-relative.flag"), "kept");

  apply_overlay_locks(app.path(), {});
  EXPECT_EQ(lock_files(app.path()), (std::set<std::string>{"lock-datablocks_gone.flag"}));
  set_datablock_instances({});
}

TEST(OverlayLocks, NamesNeverLeaveTheRunFolder) {
  testutil::TempDir app;
  testutil::write_file(app / "run/lock-ok.flag", "locked");
  for (const char* bad : {"../x", "a/b", "a\\b", "..", "", "a\nb"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(lock_file_path(app.path(), bad).ok());
    EXPECT_FALSE(is_overlay_locked(app.path(), bad));
  }
  // A plain name is enough for a path here; it need not be a listed block.
  EXPECT_EQ(*lock_file_path(app.path(), "ok"), app / "run/lock-ok.flag");
  EXPECT_TRUE(is_overlay_locked(app.path(), "ok"));
}

}  // namespace
