// The one-pass check of a JSON text against the parser it stands in for: the same
// texts taken, the same ones refused with the same fault, on hand-picked edges and on
// many small corruptions of a history-like document.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <map>
#include <string>
#include <vector>

#include "common/json_depth.h"

namespace {

using Fault = BoundedJson::Fault;

// Turns the fault into a word so that a failed comparison prints a readable name. The switch has
// no default, which lets a compiler warn when a new fault is not listed.
std::string fault_name(Fault f) {
  switch (f) {
    case Fault::none: return "none";
    case Fault::not_json: return "not_json";
    case Fault::too_deep: return "too_deep";
  }
  return "?";
}

// The scan's verdict against the parser's, with the top-level members when both take it
// (a repeated name is read as its last member).
void expect_same_verdict(const std::string& text) {
  const JsonTextScan scan = scan_json_text(text);
  const BoundedJson parsed = parse_json_bounded(text);
  // A fatal failure here leaves only this helper, not the test that called it, so a caller that
  // wants to stop must look for the failure itself.
  ASSERT_EQ(fault_name(scan.fault), fault_name(parsed.fault)) << "text: " << text;
  // Both sides refused the text with the same fault, so there are no members to compare.
  if (!parsed.ok()) return;
  EXPECT_EQ(scan.top_object, parsed.value.is_object()) << "text: " << text;
  if (!parsed.value.is_object()) return;
  std::map<std::string, bool> scanned;  // name -> its value is an object
  // Assigning lets a later member overwrite an earlier one: drivers given first as {} and then as
  // [] ends as false.
  for (const auto& m : scan.top_members) scanned[m.name] = m.opens == '{';
  std::map<std::string, bool> read;
  for (const auto& [k, v] : parsed.value.items()) read[k] = v.is_object();
  EXPECT_EQ(scanned, read) << "text: " << text;
}

}  // namespace

TEST(JsonTextScan, TakesAndRefusesWhatTheParserDoes) {
  // Nestings one level apart, 64 and 65 arrays. They are there so that a depth limit between the
  // two shows up if scan and parser count it differently by one.
  const std::string deep64 = std::string(64, '[') + std::string(64, ']');
  const std::string deep65 = std::string(65, '[') + std::string(65, ']');
  // The long numbers test the range of a double by value, not by digit count. 17976931348623157
  // with 292 zeros has 309 digits and is about 1.7976931348623157e308, the largest double, while
  // the same with 159 at its end lies beyond it. A 1 with 400 zeros and e-100 is only 1e300, and
  // the fraction with 400 zeros before its 1 is 1e-401, which e708 brings to 1e307. Texts with a
  // NUL byte give their length, since a plain literal would end at the NUL.
  const std::vector<std::string> texts = {
      // Shapes and white space.
      "", " ", "{}", "[]", " {} ", "{\"a\":1,}", "[1,]", "[,1]", "{\"a\" 1}", "{1:2}", "{\"a\":1}{}", "{} x",
      "[1 2]", "{\"a\":}", "{,}", "\t\r\n[\n]\n", "[\f]", "[\v]", std::string("[1]\0", 4), std::string("[1]\0]x", 6),
      std::string("\0", 1), std::string("[\0]", 3), "{\"drivers\":{}}",
      "{\"v\":1,\"drivers\":{\"7\":{\"sessions\":[{\"key\":\"9|2\"}]}}}", "[{\"drivers\":{}}]", "\"x\"",
      // Literals.
      "true", "false", "null", "nul", "True", "[truex]", "[nulll]", "[t]",
      // Numbers.
      "0", "-0", "01", "-01", "1.", ".5", "-", "+1", "1e", "1e+", "1E-2", "1.5e+10", "-0.0e-0", "0x10", "1.e5",
      "[1e309]", "[-1e309]", "[1e308]", "[1.7976931348623157e308]", "[1.7976931348623159e308]",
      "[17976931348623157" + std::string(292, '0') + "]", "[17976931348623159" + std::string(292, '0') + "]",
      "[1" + std::string(400, '0') + "e-100]", "[0." + std::string(400, '0') + "1e708]", "[1e-400]", "[0e99999999999999]",
      "[0.000e400]", "[1e00000000000000000000000000308]", "[18446744073709551616]", "[-9223372036854775809]",
      "[1e-99999999999999999999]",
      // Strings and escapes.
      R"(["a\"b\\c\/d\b\f\n\r\t"])", R"(["\x"])", R"(["\u00e9\u00E9"])", R"(["\u12"])", R"(["\u12G4"])",
      R"(["\ud83d\ude00"])", R"(["\ud83d"])", R"(["\ud83dx"])", R"(["\ud83d\u0041"])", R"(["\ude00"])",
      R"(["\ud83d\ud83d"])", R"(["\u0000"])", "[\"a\tb\"]", "[\"a\nb\"]", "[\"\x1f\"]", "[\"\x7f\"]",
      std::string("[\"a\0b\"]", 7), "[\"abc]", "[\"abc\\\"]",
      // UTF-8 inside strings.
      "[\"Zo\xC3\xAB\"]", "[\"\xC3\"]", "[\"\xC0\xAF\"]", "[\"\xC1\xBF\"]", "[\"\xE0\x9F\xBF\"]", "[\"\xE0\xA0\x80\"]",
      "[\"\xED\x9F\xBF\"]", "[\"\xED\xA0\x80\"]", "[\"\xEF\xBF\xBF\"]", "[\"\xF0\x8F\xBF\xBF\"]",
      "[\"\xF0\x90\x80\x80\"]", "[\"\xF4\x8F\xBF\xBF\"]", "[\"\xF4\x90\x80\x80\"]", "[\"\xF5\x80\x80\x80\"]",
      "[\"\x80\"]", "[\"\xE2\x82\"]", "[\"\xFF\"]", "[\xC3\xA9]",
      // A byte-order mark stands only at the very start.
      "\xEF\xBB\xBF{\"drivers\":{}}", " \xEF\xBB\xBF{}", "\xEF\xBB{}", "\xEF\xBB\xBF",
      // Member names, escaped or repeated.
      R"({"dr\u0069vers":{}})", R"({"a":1,"a":2,"drivers":[]})", R"({"\"":1})",
      R"({"drivers":{},"drivers":[]})", R"({"drivers":[],"drivers":{}})",
      // Depth: judged before the grammar, as the parser is.
      deep64, deep65, deep65 + "x", "x" + deep65, "{\"a\":" + deep65 + "}", "[\"" + deep65 + "\"]",
  };
  // No verdict stands beside the texts: the parser's answer is the expected one, so a new case
  // needs only its text.
  for (const auto& text : texts) expect_same_verdict(text);
}

TEST(JsonTextScan, TellsCompactTextAndTheTopLevelMembers) {
  struct Case {
    std::string text;
    // Compact means no white space outside strings. The space in "a b" does not count against it
    // and neither does a leading byte-order mark, but a newline after the last brace does.
    bool compact;
    std::vector<std::string> members;  // name and the value's first byte
  };
  // Names are expected decoded, so the escape in the fifth text becomes a real newline, and b,
  // which is nested, is not listed. An array at the top is taken but has no members.
  const std::vector<Case> cases = {
      {R"({"v":1,"drivers":{"7":{"n":"a b"}}})", true, {"v 1", "drivers {"}},
      {R"({"v":1, "drivers":{}})", false, {"v 1", "drivers {"}},
      {"{\"drivers\":{}}\n", false, {"drivers {"}},
      {" {\"drivers\": []}", false, {"drivers ["}},
      {R"({"a":[1,{"b":2}],"c\n":"\u0041","d":null,"d":-1})", true, {"a [", "c\n \"", "d n", "d -"}},
      {"\xEF\xBB\xBF{\"x\":[]}", true, {"x ["}},
      {"[1,2]", true, {}},
  };
  for (const auto& c : cases) {
    const JsonTextScan scan = scan_json_text(c.text);
    ASSERT_TRUE(scan.ok()) << c.text;
    EXPECT_EQ(scan.compact, c.compact) << c.text;
    // Compared as a list, so the order in the text and any repeats count here, unlike in the maps
    // of expect_same_verdict.
    std::vector<std::string> members;
    for (const auto& m : scan.top_members) members.push_back(m.name + " " + m.opens);
    EXPECT_EQ(members, c.members) << c.text;
  }
}

TEST(JsonTextScan, AgreesWithTheParserOnCorruptedDocuments) {
  // Holds multi-byte characters, escapes, negative, fractional and exponent numbers, nulls and
  // empty and nested containers, so that a random edit can land in or next to any of them.
  const std::string base =
      "{\"v\":1,\"drivers\":{\"1001\":{\"cust_id\":1001,\"name\":\"Zo\xC3\xAB \\\"Z\\\" \xF0\x9F\x8F\x81\\u00e9\","
      "\"number\":\"07\",\"watched\":true,\"sessions\":[{\"key\":\"9|2\",\"date\":\"2026-03-14\",\"track\":null,"
      "\"series\":null,\"session_type\":\"Race\",\"session_num\":2,\"contacts\":[{\"lap\":3,\"session_time\":"
      "812.125},{\"lap\":-1,\"session_time\":1.5e3}],\"results\":[{\"from\":0,\"to\":4,\"lap\":3,"
      "\"session_time\":300.5,\"approx\":true}],\"last_inc\":4}]},\"1002\":{\"sessions\":[],\"x\":[[],[[0]],{}]}}}";
  // If the base itself were refused, most rounds would only compare one refusal with another.
  ASSERT_TRUE(scan_json_text(base).ok());
  using namespace std::string_literals;
  // The s suffix keeps the NUL byte, at which a plain literal would end when made into a string.
  // The second part adds UTF-8 lead and continuation bytes, and some that are valid nowhere in
  // UTF-8.
  const std::string alphabet = "{}[]:,\"\\ \t\n0123456789-+.eEuadfnrtlsDC\x00\x1f\x7f"s +
                               "\x80\xBF\xC0\xC2\xDF\xE0\xED\xEF\xF0\xF4\xF5\xFF";
  // The fixed seed gives the same texts on each run with the same standard library, so a failure
  // can be repeated.
  std::mt19937 rng(46);
  // Gives an index from 0 to n - 1. n must not be 0, as n - 1 would wrap round to the largest
  // size_t.
  const auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  for (int round = 0; round < 20000; ++round) {
    std::string text = base;
    // One to three edits, each made on the result of the one before.
    for (int edits = 1 + static_cast<int>(pick(3)); edits > 0; --edits) {
      // Always below the size, so an insertion goes before some byte and never after the last one.
      const size_t at = pick(text.size());
      switch (pick(4)) {
        case 0: text[at] = alphabet[pick(alphabet.size())]; break;
        case 1: text.insert(at, 1, alphabet[pick(alphabet.size())]); break;
        case 2: text.erase(at, 1); break;
        // Repeats a piece of 1 to 8 bytes from anywhere in the text, shorter when it starts near
        // the end, where substr clips it.
        default: text.insert(at, text.substr(pick(text.size()), 1 + pick(8))); break;
      }
      // Keeps the next pick(text.size()) away from 0.
      if (text.empty()) text = "{";
    }
    expect_same_verdict(text);
    // Stops at the first text that differs, instead of printing whole documents for the rounds
    // that remain.
    if (::testing::Test::HasFailure()) return;
  }
}
