// Scripted mode's file format: a line held with `repeat` and the limits on it.

#include <gtest/gtest.h>

#include <string>

#include "script.h"

namespace {

// The repeat count is spent while parsing: one source line becomes that many separate entries, so
// the sender needs no notion of it. Here 3 + 1 gives 4 entries, and the newline that ends the
// input adds none. The expected text also shows that repeat and delay_ms are stripped from the
// message.
TEST(Script, ARepeatedLineIsSentThatManyTimesWithItsWaitEachTime) {
  const auto lines = core_sim::parse_script(
      "{\"type\":\"frame\",\"t\":1,\"repeat\":3,\"delay_ms\":40}\n{\"type\":\"frame\",\"t\":2}\n");
  ASSERT_TRUE(lines.ok());
  ASSERT_EQ(lines->size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*lines)[i].text, R"({"type":"frame","t":1})");
    EXPECT_EQ((*lines)[i].delay_ms, 40);
  }
  EXPECT_EQ((*lines)[3].text, R"({"type":"frame","t":2})");
  // The second line gives no delay_ms, so this pins the default wait of 100 ms.
  EXPECT_EQ((*lines)[3].delay_ms, 100);
}

TEST(Script, ARepeatOutOfItsRangeOrTooManyMessagesFailTheFile) {
  const struct {
    std::string content;
    std::string error;
  } cases[] = {
      {"{\"type\":\"frame\",\"repeat\":0}", "script line 1: repeat must be a whole number from 1 to 36000"},
      {"{\"type\":\"frame\",\"repeat\":1.5}", "script line 1: repeat must be a whole number from 1 to 36000"},
      {"{\"type\":\"frame\",\"repeat\":\"2\"}", "script line 1: repeat must be a whole number from 1 to 36000"},
      {"{\"type\":\"frame\",\"repeat\":36001}", "script line 1: repeat must be a whole number from 1 to 36000"},
      {"{\"type\":\"frame\",\"repeat\":36000}\n{\"type\":\"frame\",\"repeat\":36000}\n{\"type\":\"frame\",\"repeat\":36000}",
       "script line 3: the script sends more than 100000 messages"},
  };
  for (const auto& c : cases) {
    const auto r = core_sim::parse_script(c.content);
    ASSERT_FALSE(r.ok()) << c.content;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(Script, ATelemetryRefsLineNeedsItsSwitch) {
  // Both an absent fail and one that is a string must be refused, with the same message.
  for (const char* bad : {R"({"type":"telemetry_refs"})", R"({"type":"telemetry_refs","fail":"yes"})"}) {
    const auto r = core_sim::parse_script(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "script line 1: a telemetry_refs line needs fail: true or false");
  }
}

TEST(Script, TrackMapAnswerLinesSetTheStateAndAreNotSent) {
  const struct {
    std::string line;
    std::string answer;  // empty: the file is refused
  } cases[] = {
      {R"({"type":"trackmap_answer","answer":{"ok":false,"key":"7"}})", R"({"key":"7","ok":false})"},
      {R"({"type":"trackmap_answer","answer":"fail"})", "fail"},
      {R"({"type":"trackmap_answer","answer":"broken"})", ""},
      {R"({"type":"trackmap_answer"})", ""},
  };
  for (const auto& c : cases) {
    const auto r = core_sim::parse_script(c.line);
    if (c.answer.empty()) {
      ASSERT_FALSE(r.ok()) << c.line;
      EXPECT_EQ(r.error(), "script line 1: a trackmap_answer needs an answer: a state object or \"fail\"");
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.line;
    EXPECT_EQ((*r)[0].trackmap_answer, c.answer);
    EXPECT_TRUE((*r)[0].replay_answer.empty());
  }
  // An ordinary message leaves trackmap_answer empty, so a non-empty value is what marks a state
  // line.
  const auto frame = core_sim::parse_script(R"({"type":"cars","cars":[[0,0.5]]})");
  ASSERT_TRUE(frame.ok());
  EXPECT_TRUE((*frame)[0].trackmap_answer.empty());
}

}  // namespace
