// Reference laps stored through the page commands: the same checks and texts from the
// shell's table and an overlay's, the file written whole, and the failures logged.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "applog.h"
#include "overlay/overlay_commands.h"
#include "shell/shell_commands.h"
#include "shell_fixture.h"
#include "telemetry/telemetry_ref_store.h"
#include "webview/commands.h"

using nlohmann::json;
using testutil::read_file;
using testutil::ShellFixture;
namespace fs = std::filesystem;

namespace {

// The command's own answer, parsed from the JSON text it gives.
json call(const webview::CommandTable& table, const std::string& name, const json& args) {
  // The arguments go in as text and the answer comes back as JSON text inside a JSON string, hence
  // the second parse. A refusal by the dispatcher itself gets the key "rejected", so it can never
  // equal kOk or a failed() answer.
  const Result<json> r = webview::dispatch_command(table, name, args.dump());
  if (!r.ok()) return json{{"rejected", r.error()}};
  return json::parse(r->get<std::string>());
}

std::vector<json> events_in(const fs::path& log_file, const std::string& event) {
  std::vector<json> out;
  // A log that does not exist yet reads as empty text, so the count before the first failure is 0.
  std::istringstream in(fs::exists(log_file) ? read_file(log_file) : "");
  for (std::string line; std::getline(in, line);) {
    json j = json::parse(line);
    if (j.value("ev", "") == event) out.push_back(std::move(j));
  }
  return out;
}

json failed(const std::string& error) { return json{{"error", error}, {"ok", false}}; }
const json kOk = {{"ok", true}};

// A reference document padded with spaces to exactly `size` bytes.
std::string padded_ref(size_t size) {
  std::string text = R"({"v":1,"meta":{"id":"x"},"data":{"speed":[]}})";
  // The spaces go in before the closing brace, where JSON allows them, so the document stays
  // valid. The text starts at 45 bytes, so a size of 6000000 takes 5999955 spaces; a size below 45
  // would wrap the unsigned subtraction.
  text.insert(text.size() - 1, size - text.size(), ' ');
  return text;
}

// Both command tables over one fixture, so either can be called against the same refs() folder.
// Members are built in this order: the fixture first, since the log and both tables are made from
// it, then the log that the overlay table takes. They are destroyed in reverse, the fixture last.
struct Tables {
  ShellFixture f;
  applog::Log overlay_log = applog::open_overlay_log(f.app(), "telemetry");
  webview::CommandTable shell = shell_invoke_router(f.sh);
  webview::CommandTable overlay = overlay_invoke_router(overlay_log, f.app());
  fs::path refs() const { return f.app() / "settings" / "telemetry-refs"; }
};

}  // namespace

TEST(TelemetryRefStore, SaveChecksInOrderThroughBothTables) {
  // 2 + 61 + 1 characters: the longest accepted name. It ends in a hyphen, which is refused only
  // as the first character.
  const std::string id64 = "a_" + std::string(61, '9') + "-";
  ASSERT_EQ(id64.size(), 64u);
  // Odd spacing, a line break and a non-ASCII letter: parsing the JSON and writing it out again
  // would change these bytes, so the comparison below would catch it.
  const std::string good = "{ \"v\" : 1,\n \"meta\" : {\"name\":\"Zoë\"}, \"data\":{} }";
  struct Case {
    const char* what;
    std::string id;
    std::string text;
    json answer;
  };
  const std::vector<Case> cases = {
      {"letters, digits, _ and -", "spa_gt3-2", good, kOk},
      {"64 characters", id64, good, kOk},
      {"a leading hyphen", "-spa", good, failed("not a valid reference name")},
      {"65 characters", id64 + "x", good, failed("not a valid reference name")},
      {"upper case", "Spa", good, failed("not a valid reference name")},
      {"a path", "../spa", good, failed("not a valid reference name")},
      {"empty", "", good, failed("not a valid reference name")},
      // The name is checked first, the size before any parse.
      {"a bad name and too big", "-x", std::string(6000001, '['), failed("not a valid reference name")},
      {"6,000,001 bytes", "big", padded_ref(6000001), failed("the reference is too big")},
      {"6,000,001 bytes not JSON", "big", std::string(6000001, '['), failed("the reference is too big")},
      {"6,000,000 bytes", "big", padded_ref(6000000), kOk},
      {"cut short", "cut", R"({"meta":{},"data":{})", failed("not valid JSON")},
      {"an array", "arr", R"([{"meta":{},"data":{}}])", failed("not a reference lap")},
      {"no data", "nodata", R"({"meta":{}})", failed("not a reference lap")},
      {"meta not an object", "meta", R"({"meta":[],"data":{}})", failed("not a reference lap")},
      {"data null", "datanull", R"({"meta":{},"data":null})", failed("not a reference lap")},
  };
  // Fresh Tables for each pass, so the overlay's checks cannot pass on files the shell's pass left
  // behind.
  for (const char* which : {"shell", "overlay"}) {
    Tables t;
    const bool in_shell = std::string(which) == "shell";
    const webview::CommandTable& table = in_shell ? t.shell : t.overlay;
    const fs::path log_file = in_shell ? t.f.app() / "logs" / "shell.log" : t.overlay_log.path();
    for (const Case& c : cases) {
      const auto before = events_in(log_file, "telemetry_ref_save_failed").size();
      EXPECT_EQ(call(table, "telemetry_ref_save", {{"id", c.id}, {"json", c.text}}), c.answer) << which << ": " << c.what;
      const auto logged = events_in(log_file, "telemetry_ref_save_failed");
      const fs::path file = t.refs() / (c.id + ".json");
      if (c.answer == kOk) {
        // The received text itself, byte for byte, and nothing logged.
        EXPECT_EQ(read_file(file), c.text) << which << ": " << c.what;
        EXPECT_EQ(logged.size(), before) << which << ": " << c.what;
      } else {
        // Exactly one line per refusal. ASSERT stops here on a mismatch, since back() below needs
        // a non-empty vector.
        ASSERT_EQ(logged.size(), before + 1) << which << ": " << c.what;
        EXPECT_EQ(logged.back()["level"], "warn");
        EXPECT_EQ(logged.back()["id"], c.id) << which;
        EXPECT_EQ(logged.back()["err"], c.answer["error"]) << which;
      }
    }
    // Only the accepted names have files, and no temporary file stays.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(t.refs())) names.push_back(e.path().filename().string());
    // Directory iteration has no set order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{id64 + ".json", "big.json", "spa_gt3-2.json"})) << which;
  }
}

TEST(TelemetryRefStore, AFileWhereTheFolderShouldBe) {
  Tables t;
  // write_file makes the parent folder and puts a plain file at the refs path. The name and
  // document sent are valid, so the refusal comes from the folder step.
  testutil::write_file(t.refs(), "not a folder");
  const json got = call(t.shell, "telemetry_ref_save", {{"id", "spa"}, {"json", R"({"meta":{},"data":{}})"}});
  ASSERT_EQ(got["ok"], false);
  const std::string error = got["error"].get<std::string>();
  // rfind from position 0 can match only at the start, so this is a prefix check. The system's
  // reason varies, so the next line asks only that something stands between the parentheses.
  EXPECT_EQ(error.rfind("could not create the folder (", 0), 0u) << error;
  EXPECT_GT(error.size(), std::string("could not create the folder ()").size()) << error;
  EXPECT_EQ(error.back(), ')');
  EXPECT_EQ(read_file(t.refs()), "not a folder");
  EXPECT_EQ(t.f.events("telemetry_ref_save_failed").back()["err"], error);
}

TEST(TelemetryRefStore, AFailedReplaceKeepsWhatWasThereAndLeavesNoTemporaryFile) {
  Tables t;
  const std::string old_ref = R"({"meta":{"id":"spa"},"data":{}})";
  ASSERT_EQ(call(t.overlay, "telemetry_ref_save", {{"id", "spa"}, {"json", old_ref}}), kOk);
  EXPECT_FALSE(fs::exists(t.refs() / "spa.json.tmp"));
  // A folder in the way of the rename: the write of the temporary file succeeds, the
  // replace fails.
  testutil::write_file(t.refs() / "monza.json" / "kept", old_ref);
  const json got = call(t.overlay, "telemetry_ref_save", {{"id", "monza"}, {"json", old_ref}});
  ASSERT_EQ(got["ok"], false);
  // This prefix differs from the folder failure's, so it shows that the save got past creating the
  // folder.
  EXPECT_EQ(got["error"].get<std::string>().rfind("could not save (", 0), 0u) << got;
  EXPECT_EQ(read_file(t.refs() / "monza.json" / "kept"), old_ref);
  EXPECT_FALSE(fs::exists(t.refs() / "monza.json.tmp"));
  EXPECT_EQ(read_file(t.refs() / "spa.json"), old_ref);
  EXPECT_EQ(events_in(t.overlay_log.path(), "telemetry_ref_save_failed").back()["err"], got["error"]);
}

TEST(TelemetryRefStore, DeleteIsTheShellsAndAMissingFileCountsAsDeleted) {
  Tables t;
  // The overlay's table lacks this command, so its dispatcher refuses the name and call() gives
  // "rejected" rather than an answer with "ok".
  EXPECT_EQ(call(t.overlay, "telemetry_ref_delete", {{"id", "spa"}}),
            json({{"rejected", "Command telemetry_ref_delete not found"}}));
  ASSERT_EQ(call(t.shell, "telemetry_ref_save", {{"id", "spa"}, {"json", R"({"meta":{},"data":{}})"}}), kOk);
  struct Case {
    const char* what;
    std::string id;
    json answer;
  };
  // The rows run in order on one folder: the first removes the file saved above, so the second
  // finds it missing.
  const std::vector<Case> cases = {
      {"a stored lap", "spa", kOk},
      {"again, now missing", "spa", kOk},
      {"never stored", "monza", kOk},
      {"a bad name", "../settings", failed("not a valid reference name")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(t.shell, "telemetry_ref_delete", {{"id", c.id}}), c.answer) << c.what;
  }
  EXPECT_FALSE(fs::exists(t.refs() / "spa.json"));
  EXPECT_TRUE(fs::exists(t.f.settings_dir()));
  // What cannot be removed answers the system's text.
  testutil::write_file(t.refs() / "full.json" / "inside", "x");
  const json got = call(t.shell, "telemetry_ref_delete", {{"id", "full"}});
  ASSERT_EQ(got["ok"], false);
  // The expected text comes from the standard error code, not a literal, and stands bare, without
  // the prefix and parentheses a failed save has.
  EXPECT_EQ(got["error"], std::make_error_code(std::errc::directory_not_empty).message());
  const auto logged = t.f.events("telemetry_ref_delete_failed");
  // Two lines: the bad name and the non-empty folder. Deleting a missing file logs no failure.
  // ASSERT guards the two indexes below.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(testutil::log_fields(logged[0]), json({{"err", "not a valid reference name"}, {"id", "../settings"}}));
  EXPECT_EQ(logged[1]["err"], got["error"]);
}
