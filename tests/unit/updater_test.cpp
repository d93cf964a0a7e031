/*
 * Exercises the updater below the page's commands: starting the helper tool, the update step at
 * program start, the health report after an update, and the choice of download addresses. A stub
 * tool records its command line and prints a prepared answer, so each test can check both what was
 * asked and what was made of the reply. Outcomes are also read back from the log in a temporary
 * app folder. The health test replaces clock and sleep, so its 90 seconds pass at once. The
 * address tests start no tool; they write a settings file and drop the settings cache before each
 * lookup.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "settings/section_store.h"
#include "shell_fixture.h"
#include "stub_core.h"
#include "updater/updater.h"

using json = nlohmann::json;
using testutil::log_events;
using testutil::log_fields;
using testutil::read_file;
using testutil::recorded_lines;
using testutil::StubCore;
using testutil::TempDir;
using testutil::write_file;
namespace fs = std::filesystem;

TEST(Updater, HelperCommandLineAndEnvironment) {
  StubCore core;
  // The tool prints a plain word before its JSON, and the answer must still be found.
  core.set_tool(core.record() + "echo 'checking'\necho '{\"ok\":true,\"state\":\"idle\"}'");
  TempDir app;
  // The feed address is deliberately a number: a value that is not text is handed to the tool as
  // an empty string, as --defaults below shows.
  const json beta = {{"inapp_updates", true}, {"update_channel", "stable"}, {"update_feed_url", 7}};
  const json answer = run_updater_helper(app.path(), beta, "status", R"({"a":1})", 5, core.place);
  EXPECT_EQ(answer, json({{"ok", true}, {"state", "idle"}}));
  // The order is part of the contract: other tests pick the op at index 2 and the arguments from
  // the end of this list. --busy= is sent even when there is no reason to give.
  const std::vector<std::string> expected = {
      "tool",
      "updater",
      "status",
      "--app-dir=" + app.path().string(),
      "--current=0.0.167",
      "--busy=",
      "--exe=" + (core.dir / "ombrik").string(),
      R"(--defaults={"inapp_updates":true,"update_channel":"stable","update_feed_url":""})",
      R"(--args={"a":1})",
  };
  EXPECT_EQ(recorded_lines(core.calls()), expected);
  // The app folder also reaches the tool through its environment, which the stub leaves in
  // env.txt.
  EXPECT_EQ(read_file(core.dir / "env.txt"), app.path().string() + "\n");
}

TEST(Updater, UpdateStepAtStart) {
  struct Case {
    const char* name;
    json beta;
    std::string tool;  // empty: no tool at all
    bool asked;
    std::vector<json> lines;  // updater_startup, then updater_apply_at_start when applying
    bool applying;
  };
  // Values from the tool count only in their proper kind: "yes" and 1 are not true, and the error
  // 3 becomes empty. The switch is read the other way round: only a missing value or true leaves
  // updates on, while false, "off" and null all turn them off, with no tool started and no line
  // logged. The output [1] is valid JSON but not an object, so it is no_answer.
  const std::vector<Case> cases = {
      {"applying",
       json::object(),
       R"(echo '{"applying":true,"ok":true,"restored":false}')",
       true,
       {{{"restored", false}, {"applying", true}, {"error", ""}}, {{"exit", true}}},
       true},
      {"rolled back",
       {{"inapp_updates", true}},
       R"(echo '{"applying":false,"error":"rolled back","ok":true,"restored":true}')",
       true,
       {{{"restored", true}, {"applying", false}, {"error", "rolled back"}}},
       false},
      {"switch off by false", {{"inapp_updates", false}}, R"(echo '{"applying":true}')", false, {}, false},
      {"values of the wrong kind", json::object(), R"(echo '{"applying":"yes","error":3,"restored":1}')", true,
       {{{"restored", false}, {"applying", false}, {"error", ""}}}, false},
      {"no answer line", json::object(), "echo '[1]'", true,
       {{{"restored", false}, {"applying", false}, {"error", "no_answer"}}}, false},
      {"no tool, no interpreter", json::object(), "", false,
       {{{"restored", false}, {"applying", false}, {"error", "no_helper"}}}, false},
      {"switch off by a text", {{"inapp_updates", "off"}}, R"(echo '{"applying":true}')", false, {}, false},
      {"switch off by null", {{"inapp_updates", nullptr}}, R"(echo '{"applying":true}')", false, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StubCore core;
    // Without a script there is nothing to start. That still leaves a startup line, with no_helper
    // as its error, unlike the switched off cases.
    if (!c.tool.empty()) core.set_tool(core.record() + c.tool);
    TempDir app;
    const applog::Log log = applog::open_shell_log(app.path());
    // The result is true only when the tool reported applying as a boolean true; the log then has
    // the second line with exit as well.
    EXPECT_EQ(update_at_start(app.path(), c.beta, log, core.place), c.applying);
    EXPECT_EQ(fs::exists(core.calls()), c.asked);
    std::vector<json> lines;
    // The two events are gathered one after the other, so this checks which lines exist and what
    // they hold, not their order relative to each other in the log.
    for (const auto& l : log_events(app.path(), "updater_startup")) lines.push_back(log_fields(l));
    for (const auto& l : log_events(app.path(), "updater_apply_at_start")) lines.push_back(log_fields(l));
    EXPECT_EQ(lines, c.lines);
    if (!c.lines.empty()) {
      // Fields keep their order in the line.
      const std::string log_text = read_file(app.path() / "logs/shell.log");
      // Comparing json objects ignores the order of their keys, so the order can only be seen in
      // the raw text.
      EXPECT_NE(log_text.find(R"("ev":"updater_startup","restored":)"), std::string::npos) << log_text;
    }
  }
}

TEST(Updater, HealthReportWaitsForTheNewCoresPort) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    bool settings_ok;
    std::optional<std::string> old_file;   // the previous run's port file, there before the report
    std::optional<std::string> port_file;  // written when the fake clock reaches `appears_at`
    std::chrono::seconds appears_at;
    bool healthy;
    int64_t after_s;
  };
  const std::string good = R"({"engine":"running","port":8775})";
  // The report polls for the port file, first after 2 s, and gives up at 90 s. A port must be a
  // number from 1 to 65535, so 0, 65536, -1 and "8775" in quotes are all turned down, as is a good
  // port beside a failed engine. A leading UTF-8 byte order mark is accepted. With settings not
  // loaded, even a good port ends as unhealthy at 90 s.
  const std::vector<Case> cases = {
      {"port at the first poll", true, std::nullopt, good, 2s, true, 2},
      {"port after 40 s", true, std::nullopt, "\xEF\xBB\xBF{\"port\":8775}", 40s, true, 40},
      {"never a port", true, std::nullopt, std::nullopt, 0s, false, 90},
      {"settings not loaded", false, std::nullopt, good, 2s, false, 90},
      {"the previous run's file only", true, good, std::nullopt, 0s, false, 90},
      {"the previous run's file, then the new one", true, good, good, 10s, true, 10},
      {"port 0 of a core that never served", true, std::nullopt, R"({"port":0})", 2s, false, 90},
      {"a failed engine", true, std::nullopt, R"({"engine":"failed","error":"x","port":8775})", 2s, false, 90},
      {"port beyond the range", true, std::nullopt, R"({"port":65536})", 2s, false, 90},
      {"negative port", true, std::nullopt, R"({"port":-1})", 2s, false, 90},
      {"port as text", true, std::nullopt, R"({"port":"8775"})", 2s, false, 90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StubCore core;
    core.set_tool(core.record() + R"(echo '{"ok":true}')");
    TempDir app;
    const fs::path port_path = app / "run/core-port.json";
    if (c.old_file) {
      write_file(port_path, *c.old_file);
      // The old file can hold the very same text as the new one, so only its time tells them
      // apart. It is set an hour back on the real file clock, since the made-up clock below does
      // not touch file times.
      fs::last_write_time(port_path, fs::file_time_type::clock::now() - 1h);
    }
    // Time moves only when the code under test sleeps, so the waits cost nothing and after_s comes
    // out exact.
    auto now = std::chrono::steady_clock::time_point{} + 1000s;
    const auto began = now;
    bool written = false;
    HealthReportEnv env{core.place, [&] { return now; }, [&](std::chrono::milliseconds d) {
                          now += d;
                          // The file appears during the sleep that reaches appears_at, so the poll
                          // right after it finds the file: with 2 s and a first sleep of 2 s,
                          // after_s is 2. The written flag keeps later sleeps from writing the
                          // file again and renewing its time.
                          if (c.port_file && !written && now - began >= c.appears_at) {
                            write_file(port_path, *c.port_file);
                            written = true;
                          }
                        }};
    updater_health_report(app.path(), json::object(), c.settings_ok, applog::open_shell_log(app.path()), env);
    const auto lines = log_events(app.path(), "updater_health");
    ASSERT_EQ(lines.size(), 1u);
    // ok is the tool's reply to the report, not the verdict, so it is true for unhealthy runs too.
    EXPECT_EQ(log_fields(lines[0]), json({{"healthy", c.healthy}, {"after_s", c.after_s}, {"ok", true}}));
    const auto words = recorded_lines(core.calls());
    ASSERT_GE(words.size(), 4u);
    // The verdict travels as the op word itself; the arguments stay empty.
    EXPECT_EQ(words[2], c.healthy ? "healthy" : "unhealthy");
    EXPECT_EQ(words.back(), "--args={}");
  }
}

TEST(Updater, PackUrlLookupOrder) {
  struct Case {
    const char* name;
    std::string key;
    std::map<std::string, std::string> env;
    json section;  // the `beta` settings section; null: no settings file
    json beta;
    std::string expected;
  };
  // The first usable text wins: the environment, then the settings section, then beta.json, and an
  // empty string when none has one. A value of blanks only, an empty one and one that is not text
  // are passed over. Blanks around a real address do not disqualify it and are returned with it.
  // The environment variable answers for logo_pack_url alone, so update_url ignores it.
  const std::vector<Case> cases = {
      {"environment first", "logo_pack_url", {{"OMBRIK_LOGO_PACK_URL", "https://env/p"}},
       {{"logo_pack_url", "https://settings/p"}}, json::object(), "https://env/p"},
      {"blank environment falls through, kept as stored", "logo_pack_url", {{"OMBRIK_LOGO_PACK_URL", "  \t"}},
       {{"logo_pack_url", "  https://settings/p "}}, json::object(), "  https://settings/p "},
      {"environment is for the logo pack only", "update_url", {{"OMBRIK_LOGO_PACK_URL", "https://env/p"}},
       nullptr, {{"update_url", "https://beta/u"}}, "https://beta/u"},
      {"empty section value falls to beta.json", "update_url", {}, {{"update_url", ""}},
       {{"update_url", "https://beta/u"}}, "https://beta/u"},
      {"not a text falls through", "report_url", {}, {{"report_url", 5}}, {{"report_url", "https://beta/r"}},
       "https://beta/r"},
      {"nothing anywhere", "report_url", {}, nullptr, json::object(), ""},
      {"no built-in logo address", "logo_pack_url", {}, nullptr, json::object(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir app;
    if (!c.section.is_null()) write_file(app / "settings/settings.json", json{{"beta", c.section}}.dump());
    // Needed even when no file was written, so that a section cached by an earlier case cannot
    // answer for this one.
    invalidate_settings_cache();
    const platform::EnvLookup env = [&](const char* name) -> std::optional<std::string> {
      const auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(pack_url(app.path(), c.key, env, c.beta), c.expected);
  }
}

// A download address a page can write (the `beta` settings section) must be https, or
// http to this machine; the installer's own places (the environment, beta.json) are
// taken as they are, `file://` for the stand-in core among them.
TEST(Updater, PageWrittenAddressesMustBeSafe) {
  struct Case {
    const char* name;
    std::string key;
    std::string section;  // the settings' value; empty: none
    std::string beta;     // beta.json's value
    bool usable;
  };
  const std::vector<Case> cases = {
      {"https", "update_url", "https://updates.example/m.json", "", true},
      {"https with a port, kept as stored", "logo_pack_url", " https://packs.example:8443/p.json ", "", true},
      {"http to this machine", "update_url", "http://127.0.0.1:8089/m.json", "", true},
      {"http to localhost", "logo_pack_url", "http://LOCALHOST/p.json", "", true},
      {"http to the loopback of IPv6", "update_url", "http://[::1]:80/m.json", "", true},
      {"a local file", "update_url", "file:///tmp/m.json", "", false},
      {"plain http elsewhere", "logo_pack_url", "http://packs.example/p.json", "", false},
      {"a loopback name as a prefix", "update_url", "http://127.0.0.1.evil.example/m.json", "", false},
      {"a user part before the host", "update_url", "http://localhost@evil.example/m.json", "", false},
      {"a loopback user with a port", "update_url", "http://127.0.0.1:80@evil.example/m.json", "", false},
      {"a port that is no number", "update_url", "http://localhost:x/m.json", "", false},
      {"another scheme", "logo_pack_url", "ftp://packs.example/p.json", "", false},
      {"no host", "update_url", "https:///m.json", "", false},
      {"white space inside", "update_url", "https://updates.example/m.json x", "", false},
      {"a control character", "update_url", "https://updates.example/\x01", "", false},
      {"beta.json's local file", "update_url", "", "file:///srv/m.json", true},
      {"beta.json's plain http", "logo_pack_url", "", "http://packs.example/p.json", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir app;
    if (!c.section.empty()) write_file(app / "settings/settings.json", json{{"beta", {{c.key, c.section}}}}.dump());
    invalidate_settings_cache();
    // An environment that knows nothing leaves the section and beta.json as the only sources.
    const platform::EnvLookup env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    const json beta = c.beta.empty() ? json::object() : json{{c.key, c.beta}};
    const Result<PackAddress> address = usable_pack_url(app.path(), c.key, env, beta);
    EXPECT_EQ(address.ok(), c.usable) << (address ? address->url : address.error());
    if (address) {
      // The address comes back exactly as stored, so the surrounding blanks of the 8443 case are
      // still there.
      EXPECT_EQ(address->url, c.section.empty() ? c.beta : c.section);
    } else {
      // The message begins with the key, so the user can tell which of the addresses was turned
      // down.
      EXPECT_EQ(address.error(), c.key + " of the Beta settings: an address must be https:// (http:// only to this machine)");
    }
    // The section save refuses what a job would refuse.
    EXPECT_EQ(refused_beta_addresses(json{{c.key, c.section}}).empty(), c.usable || c.section.empty());
  }
}
