// The opt-in count of the pages' asks through the bridge: off unless a sound interval is
// given, and on, each page's asks by command over the span since the last lines.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "webview/ask_count.h"

namespace {

TEST(AskCount, IntervalReadFromTheSwitchText) {
  struct Case {
    const char* text;
    std::optional<int> secs;
  };
  const Case cases[] = {
      {nullptr, std::nullopt}, {"", std::nullopt},   {"0", std::nullopt},    {"-5", std::nullopt},
      {"5s", std::nullopt},    {" 5", std::nullopt}, {"3601", std::nullopt}, {"99999999999", std::nullopt},
      {"1", 1},                {"10", 10},           {"3600", 3600},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(webview::ask_count_interval(c.text), c.secs) << (c.text ? c.text : "(unset)");
  }
}

TEST(AskCount, OffByDefaultSoNothingIsCounted) {
  // No application set a counter: the bridge's hook finds none and counts nothing.
  EXPECT_EQ(webview::ask_count(), nullptr);
}

TEST(AskCount, CountsEachPageByCommandOverItsSpan) {
  webview::AskCount count(1000);
  count.page("control");
  count.page("panel");
  count.page("overlay-relative");
  for (int i = 0; i < 3; ++i) count.ask("control", "theme");
  count.ask("control", "chat_state");
  count.ask("panel", "panel_state");
  count.ask("alert-box", "alert_state");  // a page that asks before its bridge was seen

  const auto lines = count.take(11000);
  ASSERT_EQ(lines.size(), 4u);
  struct Want {
    const char* page;
    uint64_t asks;
    const char* commands;
  };
  const Want want[] = {{"alert-box", 1, "alert_state=1"},
                       {"control", 4, "chat_state=1 theme=3"},
                       {"overlay-relative", 0, ""},
                       {"panel", 1, "panel_state=1"}};
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].page, want[i].page);
    EXPECT_EQ(lines[i].asks, want[i].asks) << want[i].page;
    EXPECT_EQ(lines[i].commands, want[i].commands) << want[i].page;
    EXPECT_EQ(lines[i].ms, 10000) << want[i].page;
  }

  // The next span starts empty: a page at rest reads zero, not what it asked at start.
  count.ask("panel", "panel_state");
  const auto next = count.take(16000);
  ASSERT_EQ(next.size(), 4u);
  EXPECT_EQ(next[1].asks, 0u);
  EXPECT_EQ(next[1].ms, 5000);
  EXPECT_EQ(next[3].asks, 1u);
}

}  // namespace
