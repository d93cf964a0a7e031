// The branding strip's spot save: what is stored (rounded, the whole object replaced,
// the rest of the section kept), each rule's refusal with the section untouched, the
// first failing rule answering, and the save only in the page's own overlay process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "applog.h"
#include "settings/section_store.h"
#include "stream/stream_brand.h"
#include "test_util.h"

using nlohmann::json;

namespace {

// Each test gets its own temporary folder holding both the settings and the log, so one save can
// be checked three ways: the stored section through section(), the raw file through file_bytes(),
// and the logged outcome through events().
class StreamBrand : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both pages are seeded because the cases save to either one. The look named "old" appears in
    // none of the wanted results, so a save that merged into the object would show it, and
    // brand_strip_pos is the neighbour key that has to survive.
    for (const char* page : {"stream_overlays", "tiktok"}) {
      ASSERT_TRUE(save_settings_section(settings(), page,
                                        json{{"brand_strip_pos", "top"}, {"brand_strip_xy", {{"old", {{"x", 1}, {"y", 2}}}}}}));
    }
  }
  std::filesystem::path settings() const { return settings_dir_of(dir_.path()); }
  std::string file_bytes() const { return testutil::read_file(settings_file_of(settings())); }
  json section(const char* page) const { return read_settings_section(settings(), page); }
  // Matching lines come back in file order, so back() is the newest. The parse is the throwing
  // one: a log line that is not JSON fails the test instead of being skipped.
  std::vector<json> events(const std::string& name) const {
    std::vector<json> out;
    std::istringstream in(testutil::read_file(log_.path()));
    for (std::string line; std::getline(in, line);) {
      json j = json::parse(line);
      if (j.value("ev", "") == name) out.push_back(j);
    }
    return out;
  }

  testutil::TempDir dir_;
  // Declared after dir_ because its initialiser uses the folder's path and members are initialised
  // in declaration order. It is also destroyed first, before the folder goes.
  applog::Log log_ = applog::open_overlay_log(dir_.path(), "stream_overlays");
};

// {"brand_strip_xy": <looks>} as text.
std::string patch(const std::string& looks) { return R"({"brand_strip_xy":)" + looks + "}"; }

// `n` looks named a0, a1, ... at (n, n).
std::string looks_of(int n) {
  // Starts as an explicit object, since a default json value would dump as null when n is 0.
  json looks = json::object();
  for (int i = 0; i < n; ++i) looks["a" + std::to_string(i)] = {{"x", i}, {"y", i}};
  return looks.dump();
}

}  // namespace

TEST_F(StreamBrand, StoresRoundedSpotsReplacingTheWholeObject) {
  struct Case {
    const char* page;
    std::string text;
    json want;  // the section's brand_strip_xy after the save
  };
  const std::string padded = patch(R"({"classic":{"x":0,"y":0}})");
  // The padding goes before the closing brace, where whitespace is valid JSON. The length is (size
  // - 1) + (4096 - size) + 1 = 4096, so only the size differs from an ordinary patch.
  const std::string at_cap = padded.substr(0, padded.size() - 1) + std::string(4096 - padded.size(), ' ') + "}";
  ASSERT_EQ(at_cap.size(), 4096u);
  // Halves round away from zero: 12.5 gives 13, -12.5 gives -13 and -99.5 gives -100, while 0.49
  // gives 0. The ends -100 and 5000 are accepted, and so are 16 looks and an empty object, which
  // clears the stored spots.
  const Case cases[] = {
      {"stream_overlays", patch(R"({"classic":{"x":12.6,"y":-100}})"), {{"classic", {{"x", 13}, {"y", -100}}}}},
      {"stream_overlays", patch(R"({"hud":{"x":12.5,"y":-12.5},"tv":{"x":0.49,"y":5000}})"),
       {{"hud", {{"x", 13}, {"y", -13}}}, {"tv", {{"x", 0}, {"y", 5000}}}}},
      {"tiktok", patch(R"({"split_2":{"y":1e3,"x":-99.5}})"), {{"split_2", {{"x", -100}, {"y", 1000}}}}},
      {"stream_overlays", patch(looks_of(16)), json::parse(looks_of(16))},
      {"stream_overlays", at_cap, {{"classic", {{"x", 0}, {"y", 0}}}}},
      {"tiktok", patch("{}"), json::object()},
  };
  // The saves build on one another in the same file, so each must also drop what the one before it
  // stored for that page: "hud" and "tv" have to be gone once the 16 looks are saved, and
  // "split_2" once the empty object is.
  for (const Case& c : cases) {
    EXPECT_EQ(save_stream_brand(c.page, c.page, c.text, dir_.path(), log_), json({{"ok", true}})) << c.text;
    const json s = section(c.page);
    EXPECT_EQ(s.at("brand_strip_xy"), c.want) << c.text;
    EXPECT_EQ(s.at("brand_strip_pos"), "top") << "the rest of the section is kept";
    // The newest line belongs to this case. Its hash is compared with the file as it is now, so it
    // has to be taken from the bytes the save left on disk.
    const json line = events("stream_brand_saved").back();
    EXPECT_EQ(line.at("page"), c.page);
    EXPECT_EQ(line.at("sha12"), sha12_hex(file_bytes()));
  }
}

TEST_F(StreamBrand, RefusesWithTheFirstFailingRuleAndLeavesTheFileAsItWas) {
  struct Case {
    std::string overlay;
    std::string page;
    std::string text;
    std::string error;
  };
  // Acceptable by itself, so a case that uses it is refused only for the page, size or wrapping
  // under test.
  const std::string ok = patch(R"({"classic":{"x":1,"y":2}})");
  const std::string too_big = ok.substr(0, ok.size() - 1) + std::string(4097 - ok.size(), ' ') + "}";
  // Several cases break two rules to fix their order: a wrong page with the text "{" answers the
  // page rule, not the JSON one. 1e400 is beyond a double, so it already fails in parsing. The
  // shape rule looks at the number of keys: {"x":1} fails it, but {"x":1,"z":0} has two keys,
  // passes, and is refused later because y is no number.
  const std::vector<Case> cases = {
      {"stream_overlays", "relative", ok, "only stream_overlays or tiktok"},
      {"tiktok", "stream_overlays", ok, "only stream_overlays or tiktok"},
      {"relative", "relative", ok, "only stream_overlays or tiktok"},
      {"stream_overlays", "relative", "{", "only stream_overlays or tiktok"},
      {"stream_overlays", "stream_overlays", too_big, "too large"},
      {"stream_overlays", "stream_overlays", R"({"brand_strip_xy":{)", "not valid JSON"},
      {"stream_overlays", "stream_overlays", patch(R"({"a":{"x":1e400,"y":0}})"), "not valid JSON"},
      {"stream_overlays", "stream_overlays", "[" + ok + "]", "must be a JSON object"},
      {"stream_overlays", "stream_overlays", "{}", R"(only {"brand_strip_xy": {...}} can be saved here)"},
      {"stream_overlays", "stream_overlays", R"({"brand_strip_xy":[]})", R"(only {"brand_strip_xy": {...}} can be saved here)"},
      {"stream_overlays", "stream_overlays", R"({"brand_strip_xy":{},"brand_strip_on":false})",
       R"(only {"brand_strip_xy": {...}} can be saved here)"},
      {"stream_overlays", "stream_overlays", R"({"brand_strip_pos":"top"})",
       R"(only {"brand_strip_xy": {...}} can be saved here)"},
      {"stream_overlays", "stream_overlays", patch(looks_of(17)), "too many looks"},
      {"stream_overlays", "stream_overlays", patch(R"({"Classic":{"x":1,"y":2}})"), "bad look"},
      {"stream_overlays", "stream_overlays", patch(R"({"":{"x":1,"y":2}})"), "bad look"},
      {"stream_overlays", "stream_overlays", patch(R"({"abcdefghijklmnopqrstuvwxy":{"x":1,"y":2}})"), "bad look"},
      // Every name is checked before any value.
      {"stream_overlays", "stream_overlays", patch(R"({"a":{"x":1},"b-c":{"x":1,"y":2}})"), "bad look"},
      {"stream_overlays", "stream_overlays", patch(R"({"a":{"x":1,"y":2,"z":3}})"), "each look is {x, y}"},
      {"stream_overlays", "stream_overlays", patch(R"({"a":{"x":1}})"), "each look is {x, y}"},
      {"stream_overlays", "stream_overlays", patch(R"({"a":[1,2]})"), "each look is {x, y}"},
      // Every look's shape is checked before any value.
      {"stream_overlays", "stream_overlays", patch(R"({"a":{"x":"1","y":2},"b":{"x":1}})"), "each look is {x, y}"},
      {"stream_overlays", "stream_overlays", patch(R"({"a":{"x":12.6,"y":-101}})"), "y must be a number in -100..5000"},
      {"stream_overlays", "stream_overlays", patch(R"({"a":{"x":5000.5,"y":0}})"), "x must be a number in -100..5000"},
      {"tiktok", "tiktok", patch(R"({"a":{"x":"12","y":0}})"), "x must be a number in -100..5000"},
      {"tiktok", "tiktok", patch(R"({"a":{"x":true,"y":0}})"), "x must be a number in -100..5000"},
      {"tiktok", "tiktok", patch(R"({"a":{"x":null,"y":0}})"), "x must be a number in -100..5000"},
      {"tiktok", "tiktok", patch(R"({"a":{"x":1,"z":0}})"), "y must be a number in -100..5000"},
  };
  // The raw bytes are kept rather than the parsed section, so a refusal that merely rewrote or
  // reformatted the file would be noticed too.
  const std::string before = file_bytes();
  for (const Case& c : cases) {
    EXPECT_EQ(save_stream_brand(c.overlay, c.page, c.text, dir_.path(), log_), json({{"ok", false}, {"error", c.error}}))
        << c.page << " " << c.text.substr(0, 80);
    EXPECT_EQ(file_bytes(), before) << c.text.substr(0, 80);
  }
  // One line per refusal, in case order, which makes failed[0] the answer to the first case.
  const auto failed = events("stream_brand_save_failed");
  ASSERT_EQ(failed.size(), cases.size());
  // The time differs on each run, so it is copied from the line itself. Comparing the whole object
  // then also proves that no further field is logged.
  EXPECT_EQ(failed[0], (json{{"ts", failed[0]["ts"]}, {"level", "warn"}, {"ev", "stream_brand_save_failed"},
                             {"err", "only stream_overlays or tiktok"}}));
  EXPECT_TRUE(events("stream_brand_saved").empty());
}

TEST_F(StreamBrand, AFailedSectionSaveAnswersTheStoresOwnText) {
  // Replaces the seeded file after SetUp. The patch below passes the strip's own rules, so the
  // refusal can only come from the section store, and its text has to reach both the answer and
  // the log unchanged.
  testutil::write_file(settings_file_of(settings()), R"({"schema_version":2})");
  const json answer =
      save_stream_brand("tiktok", "tiktok", patch(R"({"a":{"x":1,"y":2}})"), dir_.path(), log_);
  EXPECT_EQ(answer, json({{"ok", false},
                          {"error", "settings.json is schema 2 (this build writes 1); save refused, file preserved"}}));
  EXPECT_EQ(events("stream_brand_save_failed").back().at("err"), answer.at("error"));
}
