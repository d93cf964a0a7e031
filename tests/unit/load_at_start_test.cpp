/*
 * Loads settings from a fresh temporary folder and checks the result code, the restart limit in
 * use, the fingerprint and what is left on disk. The code goes with the file's fate: with 2 it has
 * been moved aside under a new name, with 1, 3 and 4 it stays where it was. The same result is
 * then turned into the status text, which for some codes also quotes its detail.
 */
#include "settings/load_at_start.h"

#include <gtest/gtest.h>

#include <regex>

#include "settings/section_store.h"
#include "test_util.h"

using testutil::read_file;
using testutil::TempDir;
using testutil::write_file;

TEST(LoadAtStart, Outcomes) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* what;
    std::optional<std::string> bytes;  // none: no file
    int code;
    uint32_t max_restarts;  // what the shell runs with
  };
  // The default limit is 5 and the files say 3, so the number shows whether the file's value was
  // taken: a shell that is text still gives code 1, but with 5.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, 0, 5},
      {"loaded with a byte-order mark", bom + R"({"shell":{"max_restarts":3}})", 1, 3},
      {"schema 1", R"({"schema_version":1,"shell":{"max_restarts":3}})", 1, 3},
      {"schema 2.5 is no newer schema", R"({"schema_version":2.5,"shell":{"max_restarts":3}})", 1, 3},
      {"schema as text", R"({"schema_version":"2","shell":{"max_restarts":3}})", 1, 3},
      {"shell is no object", R"({"shell":"x"})", 1, 5},
      {"newer schema keeps its record", R"({"schema_version":2,"shell":{"max_restarts":3}})", 4, 3},
      {"array", "[1,2]", 2, 5},
      {"number", "7", 2, 5},
      {"null", "null", 2, 5},
      {"empty", "", 2, 5},
      {"garbage", "{\"shell\":", 2, 5},
      {"invalid UTF-8", "{\"a\":\"\xc3\x28\"}", 2, 5},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto file = dir / "settings/settings.json";
    if (c.bytes) write_file(file, *c.bytes);
    const SettingsLoad load = load_settings_at_start(dir.path());
    EXPECT_EQ(load.code, c.code) << c.what;
    EXPECT_EQ(load.settings.max_restarts, c.max_restarts) << c.what;
    // A file that failed to parse has a fingerprint too; the missing file has none.
    EXPECT_EQ(load.sha12.has_value(), c.bytes.has_value()) << c.what;
    if (c.bytes) EXPECT_EQ(load.sha12, sha12_hex(*c.bytes)) << c.what << ": fingerprint of the bytes as read";
    if (c.code == 2) {
      EXPECT_FALSE(std::filesystem::exists(file)) << c.what;
      // The detail is a bare file name, so it can be joined to the settings folder below.
      EXPECT_TRUE(std::regex_match(load.detail, std::regex(R"(settings\.corrupt-[1-9][0-9]*\.json)"))) << load.detail;
      EXPECT_EQ(read_file(dir / ("settings/" + load.detail)), *c.bytes) << c.what << ": moved unchanged";
      EXPECT_EQ(settings_status_text(load),
                "file was unreadable and was moved to " + load.detail + "; defaults in use");
    } else if (c.bytes) {
      EXPECT_EQ(read_file(file), *c.bytes) << c.what << ": never changed";
    }
  }
}

TEST(LoadAtStart, StatusTexts) {
  SettingsLoad load;
  load.code = 0;
  EXPECT_EQ(settings_status_text(load), "defaults (no settings file yet)");
  load.code = 1;
  EXPECT_EQ(settings_status_text(load), "loaded");
  load.code = 4;
  // For code 4 the detail carries the schema number, where code 2 puts the new file name.
  load.detail = "2";
  EXPECT_EQ(settings_status_text(load), "file is schema 2 (newer than this build); read-only, saving is refused");
}

TEST(LoadAtStart, UnreadableFileIsLeftAlone) {
  TempDir dir;
  // A folder in the file's place exists but cannot be read as a file, whatever rights the test
  // runs with.
  std::filesystem::create_directories(dir / "settings/settings.json");
  const SettingsLoad load = load_settings_at_start(dir.path());
  EXPECT_EQ(load.code, 3);
  EXPECT_FALSE(load.sha12);
  EXPECT_EQ(settings_status_text(load),
            "file could not be read (not a regular file: a link, pipe, device or folder); defaults in use, file left untouched");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "settings/settings.json"));
}
