/*
 * Passes engineer requests from the pages to the core's command-line tool and keeps the shell in
 * step with the engineer switch. A request is checked against the known ops, run as a helper
 * process with a time limit for its op, and logged without its arguments. After `flag-set` the
 * shell reads the switch file again and updates the overlay, the panel and the hotkeys before the
 * page gets its answer. When the switch is off, it also sends the core a short loopback request.
 */
#include "shell/engineer_call.h"

#include <array>
#include <chrono>

#include "app_files.h"
#include "common/files.h"
#include "common/json_depth.h"
#include "common/text.h"
#include "engineer/engineer_switch.h"
#include "platform/net.h"
#include "settings/shell_settings_save.h"
#include "shell/shell_hotkeys.h"
#include "supervisor/tick_duties.h"

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A new op has to be added here, and also to engineer_call_limit_secs if it needs longer than the
// default.
constexpr std::array<std::string_view, 10> kOps = {"flag",       "flag-set",     "key-status",    "key-set",
                                                   "key-clear",  "key-test",     "speech-check",  "voices-status",
                                                   "voices-get", "preview"};
constexpr int64_t kDownloadLimitSecs = 600;
constexpr int64_t kSlowLimitSecs = 60;
constexpr int64_t kCallLimitSecs = 20;

// Short limits, because the page's answer waits for this request and a core that is not running
// must not hold it up.
constexpr auto kCoreConnectLimit = std::chrono::milliseconds(500);
constexpr auto kCoreReplyLimit = std::chrono::milliseconds(1500);
constexpr size_t kCoreReplyMax = 256;

}  // namespace

bool engineer_op_known(std::string_view op) {
  for (std::string_view known : kOps) {
    if (op == known) return true;
  }
  return false;
}

// `voices-get` gets 600 seconds and `key-test` 60; `flag-set` falls through to 20, as does any op
// not named here.
int64_t engineer_call_limit_secs(std::string_view op) {
  if (op == "voices-get") return kDownloadLimitSecs;
  if (op == "key-test" || op == "preview" || op == "speech-check" || op == "voices-status") return kSlowLimitSecs;
  return kCallLimitSecs;
}

json engineer_tool_call(std::string_view op, std::string_view args, const fs::path& app_dir, const ToolPlace& place,
                        int64_t limit_secs, const applog::Log& log) {
  if (!engineer_op_known(op)) return helper_error_answer("unknown");
  const ToolEnv env = {{"OMBRIK_APP_DIR", app_dir.string()}};
  // `args` travels on standard input and not among the arguments, since other processes can often
  // read a command line.
  json answer = run_helper_timed_with_input({"engineer", std::string(op), "--app-dir=" + app_dir.string()}, args, env,
                                            limit_secs, place);
  // Only a JSON true counts as success; a missing `ok`, the number 1 or the text "true" is logged
  // as a failure.
  const bool ok = answer.value("ok", json()) == json(true);
  applog::log_info(log, "engineer_call",
                   {{"op", op}, {"ok", ok}, {"error", ok ? std::string() : helper_error_word(answer.value("error", json()))}});
  return answer;
}

std::optional<uint16_t> engineer_core_port(const fs::path& app_dir) {
  const FileRead read = read_app_file(core_port_path(app_dir), kSmallFileMaxBytes);
  if (!read.ok()) return std::nullopt;
  const json doc = parse_json_bounded(strip_utf8_bom(read.bytes)).value;
  if (!doc.is_object()) return std::nullopt;
  const auto it = doc.find("port");
  // This test turns away negative numbers, fractions and text such as "8080".
  if (it == doc.end() || !it->is_number_unsigned()) return std::nullopt;
  // Read at 64 bits and checked before narrowing: 65537 cast straight to 16 bits would come out as
  // port 1.
  const uint64_t port = it->get<uint64_t>();
  if (port < 1 || port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

// Takes the state from the switch file, not from the tool's answer, so after a failed `flag-set`
// the shell still follows what is stored. Switching off leaves the saved setting untouched.
void follow_engineer_switch(Shared& sh, const ChildEnv& env) {
  const bool on = engineer_enabled(sh.app_dir);
  // A failed save is logged by the save itself; the switch still applies for this run.
  if (on) (void)settings_patch_and_save(sh, json{{"ask_engineer_enabled", true}});
  set_overlay_wanted(sh, kEngineerChild, on, env);
  advance_panel_revision(sh);
  apply_shell_hotkeys(sh);
  if (on) return;
  // Best effort: the core stops listening as soon as it reads its state with the switch off.
  if (const auto port = engineer_core_port(sh.app_dir)) {
    (void)platform::loopback_http_get(*port, "/ombrik/engineer/state", kCoreConnectLimit, kCoreReplyLimit,
                                      kCoreReplyMax);
  }
}

json engineer_call(Shared& sh, std::string_view op, std::string_view args, const EngineerCallEnv& env) {
  json answer = engineer_tool_call(op, args, sh.app_dir, env.tool, env.limit_secs(op), sh.log);
  if (op == "flag-set") follow_engineer_switch(sh, env.children);
  return answer;
}

void add_engineer_commands(webview::CommandTable& table, SharedHandle sh) {
  // A tool call may take minutes (a voice download): beside the page's queue.
  table.add({"engineer_call",
             {{"op", webview::ArgKind::text}, {"args", webview::ArgKind::text}},
             [sh](const json& a) -> Result<json> {
               // The tool's place and the child environment are looked up afresh for each call.
               const EngineerCallEnv env{current_tool_place(), system_child_env()};
               // The answer is dumped to text, so the page receives a JSON string that it has to
               // parse once more.
               return json(engineer_call(*sh, a.at("op").get<std::string>(), a.at("args").get<std::string>(), env).dump());
             },
             webview::RunsOn::long_wait});
}
