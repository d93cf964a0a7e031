// The heart-rate role: the token store, the sign-in and the Bluetooth scan, each on the
// application folder the shell names.

#include <chrono>

#include "app_dir.h"
#include "heartrate.h"
#include "tool_table.h"

namespace core_sim {

namespace {

// Serves every heart-rate row: call.op is passed on and heartrate_tool picks the action. The
// environment is built afresh for each call.
json heartrate_op(const ToolCall& call, const json& request, const ToolIo&) {
  HeartrateToolEnv env;
  // No folder is passed here, so an --app-dir option has no effect on this role, unlike the
  // engineer operations.
  env.paths = AppPaths{resolve_app_dir(std::nullopt, process_env)};
  env.shell_exe = process_env("OMBRIK_SHELL_EXE");
  env.now_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  env.bpm = 72;
  auto answer = heartrate_tool(call.op, request, env);
  // An empty result means the operation was not recognised; the reply below has the same shape as
  // run_tool's own.
  if (answer) return *answer;
  return json{{"ok", false}, {"error", "unknown"}, {"detail", "this core has no \"heartrate\" operation \"" + call.op + "\""}};
}

}  // namespace

void add_heartrate_ops(ToolTable& table) {
  // Only token-set and connect-poll take a request; the others leave standard input unread.
  for (const auto& [op, reads_request] : {std::pair{"token-status", false}, std::pair{"token-set", true},
                                          std::pair{"token-clear", false}, std::pair{"token-test", false},
                                          std::pair{"connect-start", false}, std::pair{"connect-poll", true},
                                          std::pair{"ble-scan", false}}) {
    table.push_back({"heartrate", op, reads_request, heartrate_op});
  }
}

}  // namespace core_sim
