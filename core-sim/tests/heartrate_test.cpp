// The heart-rate stand-in: the token and sign-in store, the reader's lines as answers,
// and the reading the overlay polls.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "heartrate.h"
#include "support.h"

using core_sim::json;

namespace {

// An application folder with the tool's environment around it. The clock hook holds this object's
// address, so a HeartApp must not be copied or moved.
struct HeartApp {
  test::TempDir app;
  core_sim::HeartrateToolEnv env;
  // Milliseconds; a test adds to it to let a sign-in expire.
  int64_t now = 1'700'000'000'000;

  HeartApp() {
    env.paths = core_sim::AppPaths{app.path()};
    env.now_ms = [this] { return now; };
    // The rate token-test reports once a token is stored.
    env.bpm = 77;
  }
  // An op the tool does not know gives no value. It is turned into a plain string here, so it
  // cannot be mistaken for an error answer, which is an object.
  json call(const std::string& op, const json& request = json::object()) {
    return core_sim::heartrate_tool(op, request, env).value_or(json("no such op"));
  }
};

}  // namespace

TEST(HeartrateTool, TokenIsStoredForTheUserAloneAndNeverInSettings) {
  HeartApp h;
  EXPECT_EQ(h.call("token-status"), json({{"client_id", true}, {"ok", true}, {"set", false}}));
  // With nothing stored, the test reports a rejected token rather than a missing one.
  EXPECT_EQ(h.call("token-test")["result"], "token_rejected");
  EXPECT_EQ(h.call("token-set", {{"token", "short"}}), json({{"error", "bad_token"}, {"ok", false}}));
  // Twelve letters with spaces between them, 23 characters in all: being longer than "short" does
  // not help.
  EXPECT_EQ(h.call("token-set", {{"token", "a b c d e f g h i j k l"}})["error"], "bad_token");
  EXPECT_EQ(h.call("token-set", {{"token", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"}}), json({{"ok", true}}));
  EXPECT_EQ(h.call("token-status")["set"], true);
  EXPECT_EQ(h.call("token-test"), json({{"bpm", 77}, {"ok", true}, {"result", "live"}}));

  struct stat st {};
  const auto store = core_sim::heartrate_store_file(h.env.paths);
  ASSERT_EQ(::stat(store.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: the file for its owner alone,
  // and its folder as well.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(store.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(std::filesystem::exists(h.app.path() / "settings" / "settings.json"));

  EXPECT_EQ(h.call("token-clear"), json({{"ok", true}}));
  EXPECT_EQ(h.call("token-status")["set"], false);
  EXPECT_EQ(h.call("token-steal"), json("no such op"));
}

// Two codes take part: the user code goes to the verify page, the device code to the polls. A
// token is stored by the poll that follows an approval, not by the approval itself.
TEST(HeartrateTool, SignInThroughTheLoopbackPage) {
  HeartApp h;
  EXPECT_EQ(h.call("connect-start"), json({{"error", "offline"}, {"ok", false}}));  // no core port yet
  // The sign-in address takes its port from this file, so no core has to be running.
  test::write_text(h.app.path() / "run" / "core-port.json", R"({"port":8790})");

  // Approved: the next poll stores a token.
  const json start = h.call("connect-start");
  ASSERT_EQ(start["ok"], true);
  const std::string user = start["user_code"];
  EXPECT_EQ(start["verification_uri_complete"], "http://127.0.0.1:8790/ombrik/heartrate/verify?code=" + user);
  EXPECT_EQ(start["interval"], 5);
  const json poll = {{"device_code", start["device_code"]}};
  EXPECT_EQ(h.call("connect-poll", poll)["error"], "authorization_pending");
  // The bool says whether the user declines. A wrong code is refused and leaves the pending
  // sign-in as it was, since the right code still works on the next line.
  EXPECT_FALSE(core_sim::heartrate_verify(h.env.paths, "WRONG-CODE", false, h.now).first);
  EXPECT_TRUE(core_sim::heartrate_verify(h.env.paths, user, false, h.now).first);
  EXPECT_FALSE(core_sim::heartrate_verify(h.env.paths, user, false, h.now).first);  // only once
  EXPECT_EQ(h.call("connect-poll", poll), json({{"ok", true}}));
  EXPECT_EQ(h.call("token-status")["set"], true);
  // Only the sign-in is used up; the token it stored remains.
  EXPECT_EQ(h.call("connect-poll", poll)["error"], "expired");  // used up

  // Declined, and one left to expire.
  const json declined = h.call("connect-start");
  // Declining is a valid answer too, so verify reports success and the poll then gets "denied".
  EXPECT_TRUE(core_sim::heartrate_verify(h.env.paths, declined["user_code"], true, h.now).first);
  EXPECT_EQ(h.call("connect-poll", {{"device_code", declined["device_code"]}})["error"], "denied");
  const json late = h.call("connect-start");
  // Ten minutes to the millisecond is already too late, for the page and for the poll.
  h.now += 10 * 60 * 1000;
  EXPECT_FALSE(core_sim::heartrate_verify(h.env.paths, late["user_code"], false, h.now).first);
  EXPECT_EQ(h.call("connect-poll", {{"device_code", late["device_code"]}})["error"], "expired");
  // A device code that is not a string is treated like an unknown one.
  EXPECT_EQ(h.call("connect-poll", {{"device_code", 5}})["error"], "expired");
}

TEST(HeartrateTool, ScanAnswersFromTheReadersLines) {
  struct Case {
    const char* name;
    std::string output;
    int code;
    json answer;
  };
  const std::string scanning = R"({"ev":"status","state":"scanning"})";
  // Status lines are not devices, and a device with an empty name is kept. Failed scans still
  // carry an empty devices array, so a reader of the answer can go through it in each case.
  const std::vector<Case> cases = {
      {"two devices", scanning + "\n" + R"({"ev":"device","id":"AA:BB:CC:DD:EE:FF","name":"Strap"})" + "\n" +
                          R"({"ev":"device","id":"11:22:33:44:55:66","name":""})" + "\n",
       0,
       {{"devices", {{{"id", "AA:BB:CC:DD:EE:FF"}, {"name", "Strap"}}, {{"id", "11:22:33:44:55:66"}, {"name", ""}}}},
        {"ok", true}}},
      {"nothing found", scanning + "\n", 0, {{"devices", json::array()}, {"ok", true}}},
      {"bluetooth off", scanning + "\n" + R"({"ev":"status","state":"bt_off"})" + "\n", 4,
       {{"devices", json::array()}, {"error", "bt_off"}, {"ok", false}}},
      {"crashed", "garbage\n", -1, {{"devices", json::array()}, {"error", "error"}, {"ok", false}}},
  };
  for (const auto& c : cases) EXPECT_EQ(core_sim::scan_answer(c.output, c.code), c.answer) << c.name;
  // The environment names no helper, so the scan is refused before there are any lines to read.
  HeartApp no_shell;
  EXPECT_EQ(no_shell.call("ble-scan"), json({{"error", "no_helper"}, {"ok", false}}));
}

TEST(HeartrateTool, BeatsPerMinuteFromTheMeasurementBytes) {
  // The low bit of the first byte gives the width of the rate. In 164e it is clear, so one byte
  // follows: 0x4e is 78. In 012c01 it is set, so two bytes follow, low one first: 0x012c is 300. A
  // missing byte or a digit that is not hex gives no value.
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"164e", 78}, {"0048", 72}, {"01c800", 200}, {"012c01", 300}, {"16", std::nullopt}, {"01c8", std::nullopt},
      {"zz48", std::nullopt}};
  for (const auto& [hex, bpm] : cases) EXPECT_EQ(core_sim::hrm_bpm(hex), bpm) << hex;
}

TEST(HeartrateReading, FollowsTheSectionsSource) {
  HeartApp h;
  core_sim::StrapReader strap;
  // The rate offered is 91 in each call, so a null bpm means the reading withheld it. The store is
  // read anew each time, which lets the token set further down take effect.
  auto reading = [&](const json& section) {
    return core_sim::heartrate_reading(h.env.paths, section, 91, h.now, std::nullopt, strap);
  };
  // An empty section falls back to the source that needs a token.
  const json no_token = reading(json::object());
  EXPECT_EQ(no_token["status"], "disconnected");
  EXPECT_EQ(no_token["why"], "no_token");
  EXPECT_TRUE(no_token["bpm"].is_null());
  ASSERT_EQ(h.call("token-set", {{"token", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"}})["ok"], true);
  EXPECT_EQ(reading({{"source", "pulsoid"}}),
            json({{"battery", nullptr}, {"bpm", 91}, {"source", "pulsoid"}, {"status", "live"}, {"ts", h.now}, {"why", ""}}));
  EXPECT_EQ(reading({{"source", "strap"}})["why"], "no_device");
  // A null device counts the same as none chosen.
  EXPECT_EQ(reading({{"source", "heartcast"}, {"ble_device", nullptr}})["why"], "no_device");
  // With a device chosen the missing reader is the next obstacle, so the reason changes from
  // "no_device" to "no_helper".
  const json no_reader = reading({{"source", "strap"}, {"ble_device", {{"id", "AA:BB:CC:DD:EE:FF"}, {"name", ""}}}});
  EXPECT_EQ(no_reader["why"], "no_helper");
  EXPECT_EQ(no_reader["source"], "strap");
}
