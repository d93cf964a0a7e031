// JSON nested deeper than the bounded reader takes, in every file and answer the
// program reads from outside: copying or writing such a value recurses once per level
// and would overflow the stack, so each reader treats it as unparsable.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app_dir.h"
#include "common/json_depth.h"
#include "common/thread_set.h"
#include "engineer/engineer_switch.h"
#include "overlay/placement.h"
#include "panel/panel_layout.h"
#include "panel/panel_model.h"
#include "settings/load_at_start.h"
#include "settings/section_read.h"
#include "shell/engineer_call.h"
#include "shell/single_shell.h"
#include "shell_fixture.h"
#include "streamdeck/deck_command.h"
#include "stub_core.h"
#include "supervisor/owned.h"
#include "supervisor/run_files.h"
#include "supervisor/supervisor_tick.h"
#include "supervisor/tool_call.h"
#include "updater/tool_jobs.h"
#include "updater/updater.h"
#include "updater/updater_commands.h"

using nlohmann::json;
using testutil::read_file;
using testutil::ShellFixture;
using testutil::write_file;
namespace fs = std::filesystem;

namespace {

// An object whose member `deep` holds arrays far deeper than any stack could copy,
// after the members given. `levels` fewer for a reader that takes only a small file:
// still far past the bound, so what it reads is unparsable, not the object it would be.
std::string deep_object(const std::string& members = "", size_t levels = 200000) {
  // The members come first and the brackets balance, so the text is valid JSON and its depth is
  // the only ground for refusing it. With the member "x":1 and two levels it is
  // {"x":1,"deep":[[]]}; without members the comma is left out, since a leading one would be a
  // syntax error.
  return "{" + members + (members.empty() ? "" : ",") + "\"deep\":" + std::string(levels, '[') +
         std::string(levels, ']') + "}";
}

// Within the cap of the small files (flags, port and run files), so they are read.
constexpr size_t kSmallFileLevels = 20000;

}  // namespace

// Each row plants members that would give a different result if the reader accepted them, such as
// "on":true for a switch expected to be off. A reader that skipped only the deep part would
// therefore fail its row too.
TEST(DeepJson, EveryOutsideReaderTreatsItAsUnparsable) {
  struct Case {
    const char* reader;
    std::function<void(ShellFixture& f)> check;
  };
  const std::vector<Case> cases = {
      {"a settings section", [](ShellFixture& f) {
         // The depth sits inside the section asked for, and the result is an empty object, not the
         // "x":1 beside it.
         write_file(f.settings_file(), R"({"alerts":)" + deep_object(R"("x":1)") + "}");
         EXPECT_EQ(read_settings_section(f.settings_dir(), "alerts"), json::object());
       }},
      {"settings.json at start", [](ShellFixture& f) {
         write_file(f.settings_file(), R"({"shell":)" + deep_object() + "}");
         // Code 2 goes with a file moved aside: detail is its new name, relative to the settings
         // folder, and settings.json itself is gone afterwards.
         const SettingsLoad load = load_settings_at_start(f.app());
         EXPECT_EQ(load.code, 2);
         EXPECT_TRUE(load.detail.starts_with("settings.corrupt-")) << load.detail;
         EXPECT_TRUE(fs::exists(f.settings_dir() / load.detail));
         EXPECT_FALSE(fs::exists(f.settings_file()));
       }},
      {"settings.json under a save", [](ShellFixture& f) {
         const std::string before = R"({"alerts":)" + deep_object() + "}";
         write_file(f.settings_file(), before);
         // The save is for another section, but the document around it cannot be read. It has to
         // fail and leave the file byte for byte as it was, or the alerts section would be lost.
         EXPECT_FALSE(save_settings_section(f.settings_dir(), "chat", json{{"x", 1}}).ok());
         EXPECT_EQ(read_file(f.settings_file()), before);
       }},
      {"a tool answer", [](ShellFixture&) {
         // The deep object stands on its own line after ordinary output. Although it says
         // "ok":true, the caller gets the same error answer as for a tool that gave none.
         EXPECT_EQ(parse_helper_answer("note\n" + deep_object(R"("ok":true)") + "\n"), helper_error_answer(kNoAnswer));
       }},
      {"beta.json", [](ShellFixture& f) {
         write_file(f.app() / "beta.json", deep_object(R"("inapp_updates":true)", kSmallFileLevels));
         // The result is no value at all, which a caller can tell apart from an empty object.
         EXPECT_EQ(read_beta_object_at(f.app() / "beta.json"), std::nullopt);
       }},
      {"a run file", [](ShellFixture& f) {
         const fs::path file = f.app() / "run" / "pos-relative.json";
         write_file(file, deep_object(R"("x":10,"y":20)", kSmallFileLevels));
         // Taking a run file uses it up even when its content is refused, so the same bad file is
         // not met again. The one event names the file without its folder and gives the depth as
         // the reason.
         EXPECT_EQ(take_run_json(file, f.sh->log), std::nullopt);
         EXPECT_FALSE(fs::exists(file));
         const auto dropped = f.events("run_file_dropped");
         ASSERT_EQ(dropped.size(), 1u);
         EXPECT_EQ(dropped[0]["file"], "pos-relative.json");
         EXPECT_EQ(dropped[0]["why"], "too deep");
       }},
      {"the panel layout", [](ShellFixture& f) {
         write_file(panel_layout_path(f.app()), deep_object(R"("order":["relative"])", kSmallFileLevels));
         EXPECT_EQ(read_panel_layout(f.app()), json::object());
       }},
      {"core-port.json marked failed", [](ShellFixture& f) {
         write_file(core_port_path(f.app()), deep_object(R"("port":8775)", kSmallFileLevels));
         // Marking the failure must work over an unreadable file. The exact comparison shows that
         // the document is replaced whole: neither the old port nor the deep member is carried
         // over.
         ASSERT_TRUE(write_core_failed(f.app(), "gone"));
         EXPECT_EQ(json::parse(read_file(core_port_path(f.app()))), json({{"engine", "failed"}, {"error", "gone"}}));
       }},
      {"core-port.json for the Engineer", [](ShellFixture& f) {
         write_file(core_port_path(f.app()), deep_object(R"("port":8775)", kSmallFileLevels));
         EXPECT_EQ(engineer_core_port(f.app()), std::nullopt);
       }},
      {"core-port.json for the core section", [](ShellFixture& f) {
         write_file(core_port_path(f.app()), deep_object(R"("port":9100)", kSmallFileLevels));
         // An unreadable port file counts as a core that has not reported yet, so the section says
         // "starting" and does not pass on port 9100.
         EXPECT_EQ(json::parse(read_section_with_core_status("core", f.app()))["engine"], "starting");
       }},
      {"the Engineer's switch", [](ShellFixture& f) {
         write_file(engineer_flag_path(f.app()), deep_object(R"("on":true)", kSmallFileLevels));
         // Off is the fallback, even though the file's readable part says "on":true.
         EXPECT_FALSE(engineer_enabled(f.app()));
       }},
      {"an inset file", [](ShellFixture&) {
         EXPECT_EQ(content_insets_from_bytes(deep_object(R"("l":5)")), ContentInsets{});
       }},
      {"a notice in a log tail", [](ShellFixture&) {
         EXPECT_EQ(last_notice_in(deep_object(R"("notice":"hello")")), std::nullopt);
       }},
      {"a tool job's status", [](ShellFixture&) {
         EXPECT_EQ(final_status(deep_object(R"("done":true)")), std::nullopt);
       }},
      {"a Stream Deck command file", [](ShellFixture& f) {
         DeckOps ops;
         ops.actions.app_dir = f.app();
         ops.actions.log = &f.sh->log;
         bool hidden = false;
         // The flag is captured by reference and declared before the folder, so it outlives the
         // folder that may call this.
         ops.hide_all = [&hidden](SwitchMode) { hidden = true; };
         // Long after the file was written: no press still being written.
         ops.now_ms = [] { return int64_t{1} << 50; };
         DeckFolder folder(ops);
         folder.start();
         write_file(folder.dir() / "press.json", deep_object(R"("act":"hide_all")", 2000));
         // The refused press does no work: the pass returns false, hide_all does not run, the file
         // is removed and one shell_cmd event is logged.
         EXPECT_FALSE(folder.pass());
         EXPECT_FALSE(hidden);
         EXPECT_FALSE(fs::exists(folder.dir() / "press.json"));
         const auto warned = f.events("shell_cmd");
         ASSERT_EQ(warned.size(), 1u);
         EXPECT_EQ(warned[0]["why"], "unknown request");
       }},
      {"owned.json at a second start", [](ShellFixture& f) {
         write_file(owned_json_path(f.app()),
                    deep_object(R"("shell":{"pid":1,"created":1},"owned":[])", kSmallFileLevels));
         // The file records another shell, but since it cannot be read this start is not refused.
         // No document is handed on, and the problem is logged once.
         const SecondShellCheck check = check_second_shell(*f.sh);
         EXPECT_FALSE(check.refused);
         EXPECT_FALSE(check.document.has_value());
         EXPECT_EQ(f.events("owned_file_invalid").size(), 1u);
       }},
      {"core-port.json after an update", [](ShellFixture& f) {
         // The new core's port file appears while the report waits, too deep to read:
         // the new version is reported unhealthy once the wait is over.
         auto now = std::chrono::steady_clock::time_point{};
         // Time moves only when the report sleeps, so the whole wait runs without real delay. The
         // first sleep writes the port file and later ones leave it alone; without adding d the
         // clock would stand still and the wait would not end.
         HealthReportEnv env{ToolPlace{}, [&now] { return now; }, [&](std::chrono::milliseconds d) {
                               if (!fs::exists(core_port_path(f.app()))) {
                                 write_file(core_port_path(f.app()), deep_object(R"("port":8775)", kSmallFileLevels));
                               }
                               now += d;
                             }};
         updater_health_report(f.app(), json::object(), true, f.sh->log, env);
         const auto health = f.events("updater_health");
         ASSERT_EQ(health.size(), 1u);
         EXPECT_EQ(health[0]["healthy"], false);
       }},
      {"an updater call's arguments", [](ShellFixture& f) {
         testutil::StubCore core;
         core.set_tool(core.record());
         UpdaterHost host;
         host.app_dir = f.app();
         host.place = core.place;
         host.read_beta = [] { return json::object(); };
         (void)updater_call(host, "later", deep_object(R"("version":"9.9")", 2000));
         // The stub tool records the words it is called with. The arguments come last and have
         // become an empty object, so version 9.9 does not reach the tool.
         const std::vector<std::string> words = testutil::recorded_lines(core.calls());
         ASSERT_FALSE(words.empty());
         EXPECT_EQ(words.back(), "--args={}");
       }},
      {"a tool job's options", [](ShellFixture& f) {
         testutil::StubCore core;
         const fs::path input = core.dir / "input.txt";
         // The stub copies its standard input to a file and only then prints the final status.
         // Once that status is seen, the input file is complete.
         core.set_tool("cat > '" + input.string() + R"('
printf '%s\n' '{"done":true,"ok":true}')");
         UpdaterState state;
         ThreadSet threads;
         ToolJobHost host;
         host.app_dir = f.app();
         host.log = &f.sh->log;
         host.state = &state;
         host.place = core.place;
         host.read_beta = [] { return json::object(); };
         host.start_thread = [&threads](std::string name, std::function<void(std::stop_token)> body) {
           return threads.start(std::move(name), std::move(body));
         };
         // The job still starts: unreadable options count as empty ones, so the tool receives an
         // empty text instead of "It froze".
         ASSERT_TRUE(start_tool_job(host, "report", deep_object(R"("text":"It froze")")));
         EXPECT_TRUE(testutil::wait_until([&] { return final_status(tool_job_status(host, "report")).has_value(); }));
         // The job's thread uses the host, the state and the stub, so it is joined before they go
         // out of scope.
         threads.stop_and_join();
         EXPECT_EQ(read_file(input), R"({"text":""})");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    // Each row gets a fresh folder and log, which keeps the event counts exact, and the cache is
    // dropped so no section from an earlier row is served. A failed ASSERT inside a check leaves
    // only that lambda, so the remaining rows still run.
    ShellFixture f;
    invalidate_settings_cache();
    c.check(f);
  }
}

// The bound leaves room for the deepest section a page can save, one level inside the
// document: such a file is read, not moved aside.
TEST(DeepJson, TheDeepestSectionAPageCanSaveStillLoads) {
  ShellFixture f;
  // The object and its 63 arrays make 64 levels. Saved as a section, the value lies one level
  // further down, so the settings document is 65 levels deep and must still be readable.
  const BoundedJson value = parse_json_bounded(R"({"a":)" + std::string(63, '[') + std::string(63, ']') + "}");
  ASSERT_TRUE(value.ok());
  ASSERT_TRUE(save_settings_section(f.settings_dir(), "chat", value.value).ok());
  // Without this the read could be answered from memory and would not show that the file itself
  // parses.
  invalidate_settings_cache();
  EXPECT_EQ(read_settings_section(f.settings_dir(), "chat"), value.value);
  EXPECT_EQ(load_settings_at_start(f.app()).code, 1);
}
