// The Incident tracker's commands: the replay-jump request and result files and the
// driver history, through the overlay process's table on a temporary folder.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "applog.h"
#include "common/files.h"
#include "incidents/incidents_commands.h"
#include "overlay/overlay_commands.h"
#include "test_util.h"
#include "webview/commands.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The histories moved aside in a folder.
std::vector<fs::path> set_aside_in(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind("driver_history.unreadable-", 0) == 0) out.push_back(e.path());
  }
  return out;
}

class IncidentsCommands : public ::testing::Test {
 protected:
  json call(const std::string& name, const json& args = json::object()) {
    const json a = json::parse(webview::answer_envelope(webview::dispatch_command(table_, name, args.dump())));
    EXPECT_EQ(a["ok"], true) << name << " " << a;
    return a["value"];
  }

  // The log's lines of one event, without their times.
  std::vector<json> events(const std::string& ev) const {
    std::vector<json> out;
    std::istringstream in(testutil::read_file(log_.path()));
    for (std::string line; std::getline(in, line);) {
      json j = json::parse(line);
      if (j["ev"] != ev) continue;
      j.erase("ts");
      out.push_back(j);
    }
    return out;
  }

  testutil::TempDir dir_;
  applog::Log log_ = applog::open_overlay_log(dir_.path(), "incidents");
  webview::CommandTable table_ = overlay_invoke_router(log_, dir_.path());
  fs::path request_ = dir_ / "run/replay-jump.json";
  fs::path result_ = dir_ / "run/replay-jump-result.json";
  fs::path history_ = dir_ / "driver_history.json";
};

TEST_F(IncidentsCommands, ReplayJumpWritesTheWholeRequestOrNothing) {
  struct Case {
    json args;
    bool written;
    int64_t target_ms;
  };
  const Case cases[] = {
      {{{"sessionNum", 2}, {"sessionTime", 12.3456}, {"car", "123"}, {"play", true}}, true, 12345},
      {{{"sessionNum", 0}, {"sessionTime", 0}, {"car", ""}, {"play", false}}, true, 0},
      {{{"sessionNum", -1}, {"sessionTime", 5.0}, {"car", "7"}, {"play", true}}, false, 5000},
      {{{"sessionNum", 1}, {"sessionTime", 5.0}, {"car", "1234"}, {"play", true}}, false, 5000},
      {{{"sessionNum", 1}, {"sessionTime", -0.0019}, {"car", "1a"}, {"play", true}}, false, -1},
      {{{"sessionNum", 1}, {"sessionTime", 5.0}, {"car", " 12"}, {"play", true}}, false, 5000},
      {{{"sessionNum", 1}, {"sessionTime", 5.0}, {"car", "\xd9\xa3"}, {"play", true}}, false, 5000},  // Arabic-Indic three
  };
  for (const auto& c : cases) {
    fs::remove(request_);
    EXPECT_EQ(call("replay_jump", c.args), c.written) << c.args;
    EXPECT_EQ(fs::exists(request_), c.written) << c.args;
    json line = events("replay_jump_request").back();
    EXPECT_EQ(line, (json{{"level", "info"}, {"ev", "replay_jump_request"}, {"session_num", c.args["sessionNum"]},
                          {"target_ms", c.target_ms}, {"ok", c.written}}));
  }
  call("replay_jump", {{"sessionNum", 2}, {"sessionTime", 12.3456}, {"car", "123"}, {"play", true}});
  EXPECT_EQ(testutil::read_file(request_), R"({"car":"123","play":true,"session_num":2,"session_time":12.3456})");
  call("replay_jump", {{"sessionNum", 0}, {"sessionTime", 100.0}, {"car", ""}, {"play", false}});
  EXPECT_EQ(testutil::read_file(request_), R"({"car":"","play":false,"session_num":0,"session_time":100.0})");

  // A page cannot send a time that is not a number; the check itself still holds.
  fs::remove(request_);
  EXPECT_FALSE(replay_jump(dir_.path(), log_, 1, std::nan(""), "1", true));
  EXPECT_FALSE(replay_jump(dir_.path(), log_, 1, INFINITY, "1", true));
  EXPECT_FALSE(fs::exists(request_));
  EXPECT_EQ(events("replay_jump_request").at(events("replay_jump_request").size() - 2)["target_ms"], 0);

  // A run path the file cannot be written to is a refusal, not a success.
  fs::remove_all(dir_ / "run");
  testutil::write_file(dir_ / "run", "not a folder");
  EXPECT_EQ(call("replay_jump", {{"sessionNum", 1}, {"sessionTime", 1}, {"car", "1"}, {"play", true}}), false);
  EXPECT_EQ(events("replay_jump_request").back()["ok"], false);
}

TEST_F(IncidentsCommands, ResultAndHistoryReadsKeepToTheirLimits) {
  const std::string ok_result = R"({"at_ms":1,"ok":true})";
  struct Case {
    const char* what;
    fs::path* file;
    const char* command;
    std::optional<std::string> bytes;  // none: no file
    std::string answer;
  };
  const std::string bom = "\xef\xbb\xbf";
  const Case cases[] = {
      {"no result", &result_, "replay_jump_result", std::nullopt, ""},
      {"a result", &result_, "replay_jump_result", ok_result, ok_result},
      {"a result after a mark", &result_, "replay_jump_result", bom + ok_result, ok_result},
      {"2000 bytes", &result_, "replay_jump_result", std::string(2000, 'a'), std::string(2000, 'a')},
      {"2001 bytes", &result_, "replay_jump_result", std::string(2001, 'a'), ""},
      {"not UTF-8", &result_, "replay_jump_result", "{\"why\":\"\xff\"}", ""},
      {"no history", &history_, "driver_history_read", std::nullopt, "{}"},
      {"a history", &history_, "driver_history_read", R"({"v":1,"drivers":{}})", R"({"v":1,"drivers":{}})"},
      {"4,000,001 bytes", &history_, "driver_history_read", std::string(4000001, ' '), "{}"},
      {"not UTF-8 history", &history_, "driver_history_read", "{\"drivers\":\"\xc3\"}", "{}"},
  };
  for (const auto& c : cases) {
    fs::remove(*c.file);
    if (c.bytes) testutil::write_file(*c.file, *c.bytes);
    EXPECT_EQ(call(c.command), json(c.answer)) << c.what;
  }
}

TEST_F(IncidentsCommands, HistorySaveRefusesWhatIsNoHistoryAndKeepsTheFile) {
  const std::string kept = R"({"v":1,"drivers":{"7":{"name":"A"}}})";
  testutil::write_file(history_, kept);
  struct Case {
    std::string text;
    std::string err;
  };
  const Case cases[] = {
      {"[]", "not a driver history"},
      {"{", "not valid JSON"},
      {"{\"drivers\":{\"a\":" + std::string(70, '[') + std::string(70, ']') + "}}", "nested deeper than 64 levels"},
      {R"({"v":1})", "not a driver history"},
      {R"({"v":{"drivers":{}}})", "not a driver history"},
      {R"([{"drivers":{}}])", "not a driver history"},
      {R"({"drivers":{}} {})", "not valid JSON"},
      {"\"drivers\"", "not a driver history"},
      // The page reads drivers only from an object: it would start empty from these.
      {R"({"v":1,"drivers":[]})", "not a driver history"},
      {R"({"v":1,"drivers":null})", "not a driver history"},
      {R"({"v":1,"drivers":"{}"})", "not a driver history"},
      {R"({"v":1,"drivers":7})", "not a driver history"},
      {R"({"drivers":{"7":{}},"drivers":false})", "not a driver history"},
      {std::string("{\"drivers\":{}}\0junk", 19), "not valid JSON"},
      {"{\"drivers\":{}," + std::string(4000001, ' ') + "}", "too large"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call("driver_history_save", {{"json", c.text}}), false) << c.err;
    EXPECT_EQ(events("driver_history_save_failed").back(),
              (json{{"level", "warn"}, {"ev", "driver_history_save_failed"}, {"err", c.err}}));
  }
  EXPECT_EQ(testutil::read_file(history_), kept);

  // A repeated `drivers` is read as its last member.
  EXPECT_EQ(call("driver_history_save", {{"json", R"({"drivers":[],"drivers":{"8":{}}})"}}), true);
  EXPECT_EQ(testutil::read_file(history_), R"({"drivers":[],"drivers":{"8":{}}})");

  // Text that is not compact is written compact, through the temporary file, which does not stay.
  EXPECT_EQ(call("driver_history_save", {{"json", "{ \"v\" : 1, \"drivers\" : { \"9\" : {\"name\":\"Zoë\"} } }"}}), true);
  EXPECT_EQ(testutil::read_file(history_), R"({"drivers":{"9":{"name":"Zoë"}},"v":1})");
  EXPECT_FALSE(fs::exists(dir_ / "driver_history.json.tmp"));
  EXPECT_EQ(call("driver_history_read"), json(R"({"drivers":{"9":{"name":"Zoë"}},"v":1})"));
  EXPECT_TRUE(set_aside_in(dir_.path()).empty());
}

TEST_F(IncidentsCommands, AHistoryJustUnderTheLimitIsSavedWholeAsSent) {
  // As the page writes it: compact, its own key order, names with escapes and
  // characters beyond ASCII; a little under the 4,000,000 bytes the save takes.
  std::string text = R"({"v":1,"drivers":{)";
  for (int d = 0; text.size() < kDriverHistoryMaxBytes - 2000; d++) {
    if (d > 0) text += ',';
    text += "\"" + std::to_string(1000 + d) + R"(":{"cust_id":)" + std::to_string(1000 + d) +
            R"(,"name":"Zoë \"Z\" Ruiz \\ ü","number":"31","watched":true,"sessions":[)";
    for (int k = 0; k < 12; k++) {
      if (k > 0) text += ',';
      text += R"({"key":")" + std::to_string(k) +
              R"(|2","date":"2026-12-14","track":"Lakeside","series":null,"session_type":"Race","session_num":2,)"
              R"("contacts":[{"lap":6,"session_time":812.25}],"results":[],"last_inc":null})";
    }
    text += "]}";
  }
  text += "}}";
  ASSERT_LE(text.size(), kDriverHistoryMaxBytes);
  ASSERT_TRUE(json::accept(text));

  EXPECT_EQ(call("driver_history_save", {{"json", text}}), true);
  EXPECT_EQ(testutil::read_file(history_), text);
  EXPECT_EQ(call("driver_history_read"), json(text));
  EXPECT_FALSE(fs::exists(dir_ / "driver_history.json.tmp"));
  EXPECT_TRUE(events("driver_history_save_failed").empty());
}

TEST_F(IncidentsCommands, AFailedSaveKeepsTheFileAsItWas) {
  const std::string kept = R"({"v":1,"drivers":{"7":{"name":"A"}}})";
  struct Case {
    const char* what;
    fs::path blocked;  // a folder where the save needs a file
  };
  const Case cases[] = {
      {"the temporary name taken", temp_name_beside(dir_ / "driver_history.json", 1)},
      {"the file itself a folder", dir_ / "driver_history.json"},
  };
  const FixedTempTag fixed(1);
  for (const auto& c : cases) {
    fs::remove_all(history_);
    fs::remove_all(temp_name_beside(dir_ / "driver_history.json", 1));
    if (c.blocked != history_) testutil::write_file(history_, kept);
    testutil::write_file(c.blocked / "inside", "x");

    EXPECT_EQ(call("driver_history_save", {{"json", R"({"v":1,"drivers":{}})"}}), false) << c.what;
    EXPECT_FALSE(events("driver_history_save_failed").back()["err"].get<std::string>().empty()) << c.what;
    if (c.blocked == history_) {
      EXPECT_TRUE(fs::is_directory(history_)) << c.what;
      EXPECT_FALSE(fs::exists(dir_ / "driver_history.json.tmp")) << c.what;
    } else {
      EXPECT_EQ(testutil::read_file(history_), kept) << c.what;
    }
  }
}

TEST_F(IncidentsCommands, AnUnreadableHistoryIsMovedAsideByTheFirstSave) {
  struct Case {
    const char* what;
    std::string bytes;
    bool read_as_text;  // handed to the page as it is (which takes it as no history)
  };
  const Case cases[] = {
      {"not JSON", "{\"drivers\":{", true},
      {"no drivers", R"({"v":1,"people":{}})", true},
      {"drivers not an object", R"({"drivers":[]})", true},
      {"not UTF-8", "{\"drivers\":{\"1\":{\"name\":\"\xff\"}}}", false},
      {"too long", std::string(4000001, ' '), false},
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    const applog::Log log = applog::open_overlay_log(dir.path(), "incidents");
    DriverHistoryStore store(dir.path());
    testutil::write_file(dir / "driver_history.json", c.bytes);
    EXPECT_EQ(read_driver_history(dir.path()), c.read_as_text ? c.bytes : "{}") << c.what;

    EXPECT_EQ(store.save(R"({"v":1,"drivers":{}})", log), "") << c.what;
    EXPECT_EQ(testutil::read_file(dir / "driver_history.json"), R"({"v":1,"drivers":{}})");
    const std::vector<fs::path> aside = set_aside_in(dir.path());
    ASSERT_EQ(aside.size(), 1u) << c.what;
    EXPECT_EQ(testutil::read_file(aside[0]), c.bytes) << c.what;
    EXPECT_NE(testutil::read_file(log.path()).find("\"driver_history_set_aside\""), std::string::npos);

    // Later saves of the run replace the file the run wrote.
    EXPECT_EQ(store.save(R"({"v":1,"drivers":{"3":{}}})", log), "");
    EXPECT_EQ(set_aside_in(dir.path()).size(), 1u) << c.what;
  }
}

}  // namespace
