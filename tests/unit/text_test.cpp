// `without_controls`: what reaches a log field from a page's note or another program's
// window class name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"

TEST(WithoutControls, ABrokenSequenceNeverTakesTheByteAfterIt) {
  struct Case {
    const char* name;
    std::string raw;
    size_t max_chars;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"stray continuation byte before CR", "\x80\r", 110, "\x80"},
      {"stray continuation byte before DEL", "a\xBF\x7Fz", 110, "a\xBFz"},
      {"two-byte lead before LF", "\xC3\n", 110, "\xC3"},
      {"three-byte lead cut after one continuation, before ESC", "\xE2\x82\x1B[31m", 110, "\xE2\x82[31m"},
      {"four-byte lead before TAB and text", "\xF0\tok", 110, "\xF0ok"},
      {"four-byte lead cut short before a C1 control", "\xF0\x9F\xC2\x85x", 110, "\xF0\x9Fx"},
      {"byte that leads nothing before NUL", std::string("\xFF\0b", 3), 110, "\xFF" "b"},
      {"a lead byte at the end", "ab\xE2", 110, "ab\xE2"},
      {"whole characters are kept", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 110, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"C1 control whole", "a\xC2\x9B" "b", 110, "ab"},
      {"a broken sequence counts as one character", "\x80\x80xyz", 3, "\x80\x80x"},
  };
  for (const Case& c : cases) EXPECT_EQ(without_controls(c.raw, c.max_chars), c.expected) << c.name;
}
