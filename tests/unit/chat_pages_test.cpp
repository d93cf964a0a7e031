// The Multi Chat settings' outside pages, opened through the system's opener.
#include <gtest/gtest.h>

#include "chat/chat_pages.h"
#include "platform/dialogs.h"
#include "opener_run.h"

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
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.opener ? "" : " without an opener"));
    testutil::OpenerRun run(c.opener);
    add_chat_page_commands(run.table, run.logger(), platform::open_in_default_app);
    const auto answer = run.dispatch(c.command, "");
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, nlohmann::json(c.opener));
    const std::string text = run.log_text();
    EXPECT_NE(text.find(std::string(R"("ev":")") + c.event + R"(","ok":)" + (c.opener ? "true" : "false")),
              std::string::npos)
        << text;
    if (!c.opener) continue;
    ASSERT_TRUE(testutil::wait_until([&] { return std::filesystem::exists(run.seen); }));
    EXPECT_EQ(testutil::recorded_lines(run.seen), (std::vector<std::string>{"1", c.address}));
  }
}
