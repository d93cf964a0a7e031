// JSON nested deeper than the bounded reader takes, in every file and answer the
// program reads from outside: copying or writing such a value recurses once per level
// and would overflow the stack, so each reader treats it as unparsable.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app_dir.h"
#include "common/json_depth.h"
#include "engineer/engineer_switch.h"
#include "overlay/placement.h"
#include "panel/panel_layout.h"
#include "panel/panel_model.h"
#include "settings/load_at_start.h"
#include "settings/section_read.h"
#include "shell/engineer_call.h"
#include "shell_fixture.h"
#include "supervisor/run_files.h"
#include "supervisor/supervisor_tick.h"
#include "supervisor/tool_call.h"
#include "updater/tool_jobs.h"

using nlohmann::json;
using testutil::read_file;
using testutil::ShellFixture;
using testutil::write_file;
namespace fs = std::filesystem;

namespace {

// An object whose member `deep` holds arrays far deeper than any stack could copy,
// after the members given.
std::string deep_object(const std::string& members = "") {
  constexpr size_t kLevels = 200000;
  return "{" + members + (members.empty() ? "" : ",") + "\"deep\":" + std::string(kLevels, '[') +
         std::string(kLevels, ']') + "}";
}

}  // namespace

TEST(DeepJson, EveryOutsideReaderTreatsItAsUnparsable) {
  struct Case {
    const char* reader;
    std::function<void(ShellFixture& f)> check;
  };
  const std::vector<Case> cases = {
      {"a settings section", [](ShellFixture& f) {
         write_file(f.settings_file(), R"({"alerts":)" + deep_object(R"("x":1)") + "}");
         EXPECT_EQ(read_settings_section(f.settings_dir(), "alerts"), json::object());
       }},
      {"settings.json at start", [](ShellFixture& f) {
         write_file(f.settings_file(), R"({"shell":)" + deep_object() + "}");
         const SettingsLoad load = load_settings_at_start(f.app());
         EXPECT_EQ(load.code, 2);
         EXPECT_TRUE(load.detail.starts_with("settings.corrupt-")) << load.detail;
         EXPECT_TRUE(fs::exists(f.settings_dir() / load.detail));
         EXPECT_FALSE(fs::exists(f.settings_file()));
       }},
      {"settings.json under a save", [](ShellFixture& f) {
         const std::string before = R"({"alerts":)" + deep_object() + "}";
         write_file(f.settings_file(), before);
         EXPECT_FALSE(save_settings_section(f.settings_dir(), "chat", json{{"x", 1}}).ok());
         EXPECT_EQ(read_file(f.settings_file()), before);
       }},
      {"a tool answer", [](ShellFixture&) {
         EXPECT_EQ(parse_helper_answer("note\n" + deep_object(R"("ok":true)") + "\n"), helper_error_answer(kNoAnswer));
       }},
      {"beta.json", [](ShellFixture& f) {
         write_file(f.app() / "beta.json", deep_object(R"("inapp_updates":true)"));
         EXPECT_EQ(read_beta_object_at(f.app() / "beta.json"), std::nullopt);
       }},
      {"a run file", [](ShellFixture& f) {
         const fs::path file = f.app() / "run" / "pos-relative.json";
         write_file(file, deep_object(R"("x":10,"y":20)"));
         EXPECT_EQ(take_run_json(file, f.sh->log), std::nullopt);
         EXPECT_FALSE(fs::exists(file));
         const auto dropped = f.events("run_file_dropped");
         ASSERT_EQ(dropped.size(), 1u);
         EXPECT_EQ(dropped[0]["file"], "pos-relative.json");
         EXPECT_EQ(dropped[0]["why"], "too deep");
       }},
      {"the panel layout", [](ShellFixture& f) {
         write_file(panel_layout_path(f.app()), deep_object(R"("order":["relative"])"));
         EXPECT_EQ(read_panel_layout(f.app()), json::object());
       }},
      {"core-port.json marked failed", [](ShellFixture& f) {
         write_file(core_port_path(f.app()), deep_object(R"("port":8775)"));
         ASSERT_TRUE(write_core_failed(f.app(), "gone"));
         EXPECT_EQ(json::parse(read_file(core_port_path(f.app()))), json({{"engine", "failed"}, {"error", "gone"}}));
       }},
      {"core-port.json for the Engineer", [](ShellFixture& f) {
         write_file(core_port_path(f.app()), deep_object(R"("port":8775)"));
         EXPECT_EQ(engineer_core_port(f.app()), std::nullopt);
       }},
      {"core-port.json for the core section", [](ShellFixture& f) {
         write_file(core_port_path(f.app()), deep_object(R"("port":9100)"));
         EXPECT_EQ(json::parse(read_section_with_core_status("core", f.app()))["engine"], "starting");
       }},
      {"the Engineer's switch", [](ShellFixture& f) {
         write_file(engineer_flag_path(f.app()), deep_object(R"("on":true)"));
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    ShellFixture f;
    invalidate_settings_cache();
    c.check(f);
  }
}

// The bound leaves room for the deepest section a page can save, one level inside the
// document: such a file is read, not moved aside.
TEST(DeepJson, TheDeepestSectionAPageCanSaveStillLoads) {
  ShellFixture f;
  const BoundedJson value = parse_json_bounded(R"({"a":)" + std::string(63, '[') + std::string(63, ']') + "}");
  ASSERT_TRUE(value.ok());
  ASSERT_TRUE(save_settings_section(f.settings_dir(), "chat", value.value).ok());
  invalidate_settings_cache();
  EXPECT_EQ(read_settings_section(f.settings_dir(), "chat"), value.value);
  EXPECT_EQ(load_settings_at_start(f.app()).code, 1);
}
