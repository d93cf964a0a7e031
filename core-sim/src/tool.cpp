#include "tool.h"

#include <chrono>

#include "app_dir.h"
#include "files.h"
#include "heartrate.h"

namespace core_sim {

namespace {

struct ToolOp {
  std::string role;
  std::string op;
  bool reads_request = false;  // takes a JSON object on standard input
  std::function<json(const ToolCall&, const json& request)> run;
};

json unknown(const std::string& detail) { return {{"ok", false}, {"error", "unknown"}, {"detail", detail}}; }

// The heart-rate operations, each on the application folder the shell names.
json heartrate_op(const ToolCall& call, const json& request) {
  HeartrateToolEnv env;
  env.paths = AppPaths{resolve_app_dir(std::nullopt, process_env)};
  env.shell_exe = process_env("OMBRIK_SHELL_EXE");
  env.now_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  env.bpm = 72;
  auto answer = heartrate_tool(call.op, request, env);
  return answer ? *answer : unknown("this core has no \"heartrate\" operation \"" + call.op + "\"");
}

// The operations this core knows. Each answer carries `ok`, and `error` when it is false.
const std::vector<ToolOp>& tool_ops() {
  static const std::vector<ToolOp> ops = {
      // In-app updates: this core never has an update waiting.
      {"updater", "startup", false,
       [](const ToolCall&, const json&) {
         return json{{"ok", true}, {"restored", false}, {"applying", false}, {"error", ""}};
       }},
      {"updater", "on-close", false,
       [](const ToolCall&, const json&) { return json{{"ok", true}, {"starting", false}}; }},
      // The car-logo pack: a long job whose last line has `done`. Without an
      // address there is nothing to fetch, and retrying will not change that.
      {"logo-pack", "", false,
       [](const ToolCall& call, const json&) {
         const auto it = call.options.find("manifest");
         const bool has_address = it != call.options.end() && it->second.find_first_not_of(" \t") != std::string::npos;
         return json{{"stage", "done"}, {"pct", 0}, {"done", true}, {"ok", false},
                     {"error", has_address ? "this core cannot download packs" : "no address"},
                     {"retry", false}};
       }},
      {"heartrate", "token-status", false, heartrate_op},
      {"heartrate", "token-set", true, heartrate_op},
      {"heartrate", "token-clear", false, heartrate_op},
      {"heartrate", "token-test", false, heartrate_op},
      {"heartrate", "connect-start", false, heartrate_op},
      {"heartrate", "connect-poll", true, heartrate_op},
      {"heartrate", "ble-scan", false, heartrate_op},
  };
  return ops;
}


}  // namespace

Result<ToolCall> parse_tool_call(const std::vector<std::string>& words) {
  ToolCall call;
  for (const auto& w : words) {
    if (w.rfind("--", 0) == 0) {
      const auto eq = w.find('=');
      const std::string name = w.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      if (name.empty()) return Error{"an option needs a name: " + w};
      if (!call.options.count(name)) call.options.emplace(name, eq == std::string::npos ? "" : w.substr(eq + 1));
    } else if (call.role.empty()) {
      call.role = w;
    } else if (call.op.empty()) {
      call.op = w;
    } else {
      return Error{"unexpected word: " + w};
    }
  }
  if (call.role.empty()) return Error{"no role given"};
  return call;
}

ToolOutcome run_tool(const std::vector<std::string>& words, const std::function<std::string()>& read_request) {
  const auto call = parse_tool_call(words);
  if (!call) return {{{"ok", false}, {"error", "bad_call"}, {"detail", call.error()}}, 2};
  bool role_known = false;
  for (const auto& op : tool_ops()) {
    if (op.role != call->role) continue;
    role_known = true;
    if (op.op != call->op) continue;
    json request = json::object();
    if (op.reads_request) {
      const std::string text = read_request ? read_request() : std::string();
      if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
        auto parsed = parse_json_text(text);
        if (!parsed || !parsed->is_object()) {
          return {{{"ok", false}, {"error", "bad_request"}, {"detail", "the request is not a JSON object"}}, 1};
        }
        request = std::move(*parsed);
      }
    }
    json answer = op.run(*call, request);
    const bool ok = answer.value("ok", false);
    return {std::move(answer), ok ? 0 : 1};
  }
  if (!role_known) return {unknown("this core has no tool role \"" + call->role + "\""), 1};
  return {unknown("this core has no \"" + call->role + "\" operation \"" + call->op + "\""), 1};
}

}  // namespace core_sim
