// `without_controls`: what reaches a log field from a page's note or another program's
// window class name; `loopback_address_rest`: which addresses name the loopback port.
#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <vector>

#include "common/text.h"

// Bytes that form no character become U+FFFD one for one, controls are dropped, and the byte after
// a break is judged on its own.
TEST(WithoutControls, ABrokenSequenceNeverTakesTheByteAfterIt) {
  struct Case {
    const char* name;
    std::string raw;
    size_t max_chars;
    std::string expected;
  };
  // U+FFFD, what every byte of a broken sequence becomes.
  const std::string r = "\xEF\xBF\xBD";
  // For \xE2\x82\x1B[31m the first two bytes lack their third, so each becomes U+FFFD, ESC goes,
  // and [31m stays. Only the row with limit 3 is cut: two replacements and x use it up. Some
  // literals are split before "b" because a hex escape takes in every hex digit that follows it.
  const std::vector<Case> cases = {
      {"stray continuation byte before CR", "\x80\r", 110, r},
      {"stray continuation byte before DEL", "a\xBF\x7Fz", 110, "a" + r + "z"},
      {"two-byte lead before LF", "\xC3\n", 110, r},
      {"three-byte lead cut after one continuation, before ESC", "\xE2\x82\x1B[31m", 110, r + r + "[31m"},
      {"four-byte lead before TAB and text", "\xF0\tok", 110, r + "ok"},
      {"four-byte lead cut short before a C1 control", "\xF0\x9F\xC2\x85x", 110, r + r + "x"},
      {"byte that leads nothing before NUL", std::string("\xFF\0b", 3), 110, r + "b"},
      {"a lead byte at the end", "ab\xE2", 110, "ab" + r},
      {"whole characters are kept", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 110, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"C1 control whole", "a\xC2\x9B" "b", 110, "ab"},
      {"each byte of a broken sequence counts as one character", "\x80\x80xyz", 3, r + r + "x"},
      {"a dropped control never joins a lead and a continuation into a C1 control", "\xC2\x01\x85", 110, r + r},
      {"nor into another character", "\xE2\x82\x7F\xAC!", 110, r + r + r + "!"},
      {"an overlong form of LF is no character", "a\xC0\x8A" "b", 110, "a" + r + r + "b"},
      {"a surrogate's bytes are no character", "\xED\xA0\x80", 110, r + r + r},
  };
  for (const Case& c : cases) EXPECT_EQ(without_controls(c.raw, c.max_chars), c.expected) << c.name;
}

TEST(LoopbackAddressRest, TheAddressNamesAPortOfTheLoopbackAndNoOtherHost) {
  // An empty rest means the address ends at its port; nullopt means it is refused. Ports run from
  // 1 to 65535 by value, so 08889 passes while 0 and 65536 do not. In the row with an @, what
  // precedes it is user information, so the host is elsewhere.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"http://127.0.0.1:8889", ""},
      {"http://127.0.0.1:1/x?y", "/x?y"},
      {"http://127.0.0.1:65535?a=1", "?a=1"},
      {"http://127.0.0.1:08889/", "/"},
      {"http://127.0.0.1:0/", std::nullopt},
      {"http://127.0.0.1:00000", std::nullopt},
      {"http://127.0.0.1:65536/", std::nullopt},
      {"http://127.0.0.1:99999", std::nullopt},
      {"http://127.0.0.1:123456", std::nullopt},
      {"http://127.0.0.1:/", std::nullopt},
      {"http://127.0.0.1:1@elsewhere/", std::nullopt},
      {"http://127.0.0.2:8889/", std::nullopt},
  };
  for (const auto& [url, rest] : cases) {
    // The result is a view, copied into a string for the comparison. The optional is kept so that
    // a refusal and an empty rest stay different.
    const std::optional<std::string_view> got = loopback_address_rest(url);
    EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, rest) << url;
  }
}
