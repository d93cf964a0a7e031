// The Multi Chat settings' outside pages, opened through the system's opener.
#include <cstdlib>

#include <gtest/gtest.h>

#include "chat/chat_pages.h"
#include "platform/dialogs.h"
#include "stub_core.h"

// Each command hands its one fixed address to `xdg-open` as its only argument, answers
// whether the opener started and logs that under its own event; a machine without an
// opener answers false and logs it.
TEST(ChatPages, EachCommandOpensItsOwnAddress) {
  struct Case {
    const char* command;
    const char* event;
    const char* address;
    bool opener;  // an `xdg-open` on the PATH
  };
  const Case cases[] = {
      {"open_tikfinity_site", "tikfinity_site", kTikfinitySite, true},
      {"open_twitch_activate", "twitch_activate", kTwitchActivatePage, true},
      {"open_twitch_activate", "twitch_activate", kTwitchActivatePage, false},
  };
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.opener ? "" : " without an opener"));
    testutil::TempDir dir;
    const auto seen = dir / "seen.txt";
    std::filesystem::create_directories(dir / "bin");
    if (c.opener) {
      testutil::write_recording_opener(dir / "bin", seen);
    }
    const applog::Log log = applog::open_log(dir / "logs", "shell", 2000000, 5);
    webview::CommandTable table;
    add_chat_page_commands(table, [&log]() -> const applog::Log& { return log; }, platform::open_in_default_app);
    // Without an opener the PATH holds only the empty folder: the machine's own is not found.
    const std::string path = (dir / "bin").string() + (c.opener ? ":" + saved : "");
    ::setenv("PATH", path.c_str(), 1);
    const auto answer = webview::dispatch_command(table, c.command, "");
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, nlohmann::json(c.opener));
    const std::string text = testutil::read_file(dir / "logs" / "shell.log");
    EXPECT_NE(text.find(std::string(R"("ev":")") + c.event + R"(","ok":)" + (c.opener ? "true" : "false")),
              std::string::npos)
        << text;
    if (!c.opener) continue;
    ASSERT_TRUE(testutil::wait_until([&] { return std::filesystem::exists(seen); }));
    EXPECT_EQ(testutil::recorded_lines(seen), (std::vector<std::string>{"1", c.address}));
  }
}
