/*
 * Runs the page's update commands and the build information against throwaway folders, and
 * compares the results with tables of cases. The command tests build a new UpdaterRig for each
 * case: a stub tool stands in for the real one and writes down the words it was started with,
 * while the rig collects log lines and shutdown requests. The tool's script has to be set before
 * the call, since it decides the answer. Because each rig starts without a record, the mere
 * presence of that file shows whether a tool was started. The last test needs no tool and only
 * lays out files and a made-up environment.
 */
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "settings/section_store.h"
#include "shell_fixture.h"
#include "stub_core.h"
#include "updater/beta_info.h"
#include "updater/updater_commands.h"

using json = nlohmann::json;
using testutil::log_events;
using testutil::log_fields;
using testutil::recorded_lines;
using testutil::StubCore;
using testutil::TempDir;
using testutil::write_file;
namespace fs = std::filesystem;

namespace {

// The commands' host over a stub tool, a log in `app` and a recording shutdown hook.
struct UpdaterRig {
  StubCore core;
  TempDir app;
  // Has to stay below app, whose path it opens the log under.
  applog::Log log = applog::open_shell_log(app.path());
  std::vector<std::string> shutdowns;

  // The host borrows from the rig: it points at the rig's log, and its shutdown hook writes into
  // the rig's list. The rig must therefore outlive the host. The beta value is copied into the
  // lambda and has no such tie.
  UpdaterHost host(const json& beta) {
    UpdaterHost h;
    h.app_dir = app.path();
    h.log = &log;
    h.place = core.place;
    h.read_beta = [beta] { return beta; };
    h.begin_shutdown = [this](std::string_view reason) { shutdowns.emplace_back(reason); };
    return h;
  }
};

// A shell command, so it can be the whole tool or follow another line, as in the slow tool below.
const std::string kReady = R"(echo '{"ok":true,"state":"ready"}')";

}  // namespace

TEST(UpdaterCall, AnswersToolWordsShutdownAndLogLine) {
  struct Case {
    const char* name;
    json beta;
    std::string op;
    std::string args;
    std::string tool;
    json answer;
    std::optional<std::string> sent_args;  // the tool's last word; none: no tool started
    bool shuts_down;
    json log;  // the `updater_call` line's fields; null: no line
  };
  const json off = {{"inapp_updates", false}};
  const json on = json::object();
  // Six seconds lie past the limit of a check but within that of a download, so the same script
  // gives a timeout for one and an answer for the other. These two cases wait in real time.
  const std::string slow = "sleep 6\n" + kReady;
  // Arguments that are not a JSON object are replaced by {}, while an object is handed on as the
  // text it came in: the space in {"channel": "stable"} survives. A shutdown follows approve or
  // go-back only when the tool's ok is the boolean true, and approve with "when":"next" does not
  // ask for one. The text "true" reaches the page unchanged but is logged as false.
  const std::vector<Case> cases = {
      {"unknown op", on, "install", "{}", kReady, {{"error", "unknown"}, {"ok", false}}, std::nullopt, false, nullptr},
      {"switched off", off, "check", "{}", kReady, {{"error", "off"}, {"ok", false}}, std::nullopt, false, nullptr},
      {"args not JSON", on, "download", "not json", kReady, {{"ok", true}, {"state", "ready"}}, "--args={}", false,
       {{"op", "download"}, {"ok", true}, {"busy", ""}}},
      {"args not an object", on, "check", "[1]", kReady, {{"ok", true}, {"state", "ready"}}, "--args={}", false,
       {{"op", "check"}, {"ok", true}, {"busy", ""}}},
      {"args as the page sent them", on, "set-channel", R"({"channel": "stable"})", kReady,
       {{"ok", true}, {"state", "ready"}}, R"(--args={"channel": "stable"})", false,
       {{"op", "set-channel"}, {"ok", true}, {"busy", ""}}},
      {"install now", on, "approve", "{}", kReady, {{"ok", true}, {"state", "ready"}}, "--args={}", true,
       {{"op", "approve"}, {"ok", true}, {"busy", ""}}},
      {"install at the next launch", on, "approve", R"({"when":"next"})", kReady, {{"ok", true}, {"state", "ready"}},
       R"(--args={"when":"next"})", false, {{"op", "approve"}, {"ok", true}, {"busy", ""}}},
      {"go back", on, "go-back", "{}", kReady, {{"ok", true}, {"state", "ready"}}, "--args={}", true,
       {{"op", "go-back"}, {"ok", true}, {"busy", ""}}},
      {"install now refused", on, "approve", "{}", R"(echo '{"error":"no_update","ok":false}')",
       {{"error", "no_update"}, {"ok", false}}, "--args={}", false, {{"op", "approve"}, {"ok", false}, {"busy", ""}}},
      {"ok that is not a boolean", on, "go-back", "{}", R"(echo '{"ok":"true"}')", {{"ok", "true"}}, "--args={}",
       false, {{"op", "go-back"}, {"ok", false}, {"busy", ""}}},
      {"no answer line", on, "later", "{}", "echo later", {{"error", "no_answer"}, {"ok", false}}, "--args={}", false,
       {{"op", "later"}, {"ok", false}, {"busy", ""}}},
      {"a check past its 5 s", on, "check", "{}", slow, {{"error", "timeout"}, {"ok", false}}, "--args={}", false,
       {{"op", "check"}, {"ok", false}, {"busy", ""}}},
      {"a download past 5 s", on, "download", "{}", slow, {{"ok", true}, {"state", "ready"}}, "--args={}", false,
       {{"op", "download"}, {"ok", true}, {"busy", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterRig rig;
    // The recording part runs first, so the words are there even when the tool then sleeps past
    // its limit or prints no usable answer.
    rig.core.set_tool(rig.core.record() + c.tool);
    EXPECT_EQ(updater_call(rig.host(c.beta), c.op, c.args), c.answer);
    // An unknown op and a switched off updater must be answered without starting the tool at all.
    EXPECT_EQ(fs::exists(rig.core.calls()), c.sent_args.has_value());
    if (c.sent_args) {
      const auto words = recorded_lines(rig.core.calls());
      // Stops here on a wrong count, because the next lines index into the list: word 2 is the op
      // and word 8 the arguments.
      ASSERT_EQ(words.size(), 9u);
      EXPECT_EQ(words[2], c.op);
      EXPECT_EQ(words[8], *c.sent_args);
    }
    // Compares the whole list, so a second request for the same call would fail as well.
    EXPECT_EQ(rig.shutdowns, c.shuts_down ? std::vector<std::string>{"update"} : std::vector<std::string>{});
    const auto lines = log_events(rig.app.path(), "updater_call");
    if (c.log.is_null()) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(log_fields(lines[0]), c.log);
    }
  }
}

TEST(UpdaterStatus, OffAnswersFixedElseTheToolsStatus) {
  struct Case {
    const char* name;
    json beta;
    json answer;
    bool asked;
  };
  const json status = {{"ok", true}, {"state", "idle"}};
  // Only the case with inapp_updates false is answered without the tool. A beta.json that lacks
  // the switch counts as switched on, and the tool's status is then passed through as it is.
  const std::vector<Case> cases = {
      {"switched off",
       {{"inapp_updates", false}},
       {{"available", nullptr}, {"busy_reason", ""}, {"channel", "beta"}, {"current", "0.0.167"}, {"state", "off"}},
       false},
      {"beta.json without the switch", {{"update_channel", "stable"}}, status, true},
      {"switched on", {{"inapp_updates", true}}, status, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterRig rig;
    rig.core.set_tool(rig.core.record() + R"(echo '{"ok":true,"state":"idle"}')");
    EXPECT_EQ(updater_status(rig.host(c.beta)), c.answer);
    EXPECT_EQ(fs::exists(rig.core.calls()), c.asked);
    if (c.asked) {
      const auto words = recorded_lines(rig.core.calls());
      ASSERT_EQ(words.size(), 9u);
      EXPECT_EQ(words[2], "status");
      EXPECT_EQ(words[8], "--args={}");
    }
  }
}

TEST(BetaInfo, BuildPlacesAndAddresses) {
  struct Case {
    const char* name;
    // No beta.json at all is nullopt here and becomes a JSON null under defaults in the answer.
    std::optional<json> defaults;
    bool crash_log;
    json section;  // the settings' `beta` section; null: no settings file
    json expected_defaults;
    std::string update_url;
  };
  const json shipped = {{"update_url", "https://shipped/u"}, {"inapp_updates", false}};
  const std::vector<Case> cases = {
      {"no beta.json, no crash", std::nullopt, false, nullptr, nullptr, ""},
      {"beta.json and a crash log", shipped, true, nullptr, shipped, "https://shipped/u"},
      {"the settings before beta.json", shipped, false, {{"update_url", "https://mine/u"}}, shipped, "https://mine/u"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir app;
    // Only the presence of this file sets the crash flag; the test expects nothing of its text in
    // the answer.
    if (c.crash_log) write_file(app / "logs/crash-last.log", "panic\n");
    if (!c.section.is_null()) write_file(app / "settings/settings.json", json{{"beta", c.section}}.dump());
    // Settings are cached between calls, so the cache is dropped once this case's file is in
    // place, or is known to be absent.
    invalidate_settings_cache();
    // Replaces the real environment, so variables set on the machine cannot change the result. The
    // name is wrapped in a string_view because == on two char pointers would compare addresses.
    const platform::EnvLookup env = [&](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "OMBRIK_LOGO_PACK_URL") return "https://env/logos.zip";
      if (std::string_view(name) == "OMBRIK_LOGOS_DIR") return (app / "my-logos").string();
      return std::nullopt;
    };
    json info = beta_info(app.path(), c.defaults, env);
    // The commit differs from build to build, so only its form is checked, 40 lower-case hex
    // digits, and it is taken out before the exact comparison. A missing commit reads as empty and
    // fails the pattern.
    const std::string commit = info.value("commit", "");
    EXPECT_TRUE(std::regex_match(commit, std::regex("[0-9a-f]{40}"))) << commit;
    info.erase("commit");
    const json expected = {{"app_dir", app.path().string()},
                           {"beta", true},
                           {"channel", "beta"},
                           {"crash", c.crash_log},
                           {"defaults", c.expected_defaults},
                           {"logo_pack_url", "https://env/logos.zip"},
                           {"update_url", c.update_url},
                           {"report_url", ""},
                           {"logos_dir", (app / "my-logos").string()},
                           {"version", "0.0.167"}};
    EXPECT_EQ(info, expected);
  }
}
