// The Engineer's window reads the Ask key's text from the shell's record, and nothing
// else of it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vector>

#include "settings/section_read.h"
#include "settings/section_store.h"
#include "test_util.h"
#include "webview/commands.h"

using json = nlohmann::json;

// Answers are texts holding JSON, and "{}" stands for nothing to show. A missing file, a broken
// one and a key that is not a text all end there instead of in an error.
TEST(OverlayShellRead, TheWindowReadsOnlyTheAskKeyOfTheShellsRecord) {
  struct Case {
    const char* name;
    const char* settings;  // nullptr: no file
    const char* answer;
  };
  // In the bound case the blanks around the key are trimmed, and the hide-all hotkey, the restart
  // limit and the panel key of the same record are left out.
  const std::vector<Case> cases = {
      {"bound", R"({"shell":{"hotkey_hide_all":"Ctrl+Shift+H","max_restarts":3,
         "action_keys":{"ask_engineer":"  Ctrl+Shift+E ","panel":"Ctrl+P"}}})",
       R"({"action_keys":{"ask_engineer":"Ctrl+Shift+E"}})"},
      {"other keys only", R"({"shell":{"action_keys":{"panel":"Ctrl+P"}}})", "{}"},
      {"not a text", R"({"shell":{"action_keys":{"ask_engineer":5}}})", "{}"},
      {"no record", R"({"theme":{}})", "{}"},
      {"broken file", "{", "{}"},
      {"no file", nullptr, "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir app;
    if (c.settings) testutil::write_file(settings_file_of(settings_dir_of(app.path())), c.settings);
    // The settings cache outlives a case, so it is dropped to make the read below start from this
    // case's file.
    invalidate_settings_cache();
    webview::CommandTable overlay;
    add_overlay_read_section(overlay, app.path());
    const auto read = webview::dispatch_command(overlay, "read_section", R"({"name":"shell"})");
    ASSERT_TRUE(read.ok());
    // Compared as a JSON string, so the answer has to match character for character.
    EXPECT_EQ(*read, json(c.answer));
    // Everywhere else the shell's record stays unreadable.
    EXPECT_EQ(read_section_with_core_status("shell", app.path()), "{}");
  }
}
