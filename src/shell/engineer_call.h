#pragma once
// `engineer_call`: the pages run the core's engineer tool through it (the On/Off switch,
// the cloud key, the voices), and after a switch change the shell follows the switch.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "applog.h"
#include "shell/shared.h"
#include "supervisor/child_table.h"
#include "supervisor/tool_call.h"
#include "webview/commands.h"

// Whether the core's engineer tool knows the op; an unknown one starts nothing.
bool engineer_op_known(std::string_view op);

// How long a call may take before the tool is ended: a voice-pack download may take
// minutes, a call into the cloud or the speech engine a minute, the rest are quick.
int64_t engineer_call_limit_secs(std::string_view op);

// One call of the core's tool with `args` on its standard input; the tool's answer as it
// gave it, or the shell's own failure answer. Logs the op and its outcome, never `args`
// (it may carry the cloud key).
nlohmann::json engineer_tool_call(std::string_view op, std::string_view args, const std::filesystem::path& app_dir,
                                  const ToolPlace& place, int64_t limit_secs, const applog::Log& log);

// The core's port from `run/core-port.json`, when it is a whole number 1..65535.
std::optional<uint16_t> engineer_core_port(const std::filesystem::path& app_dir);

// Brings the shell in line with the switch file: the Ask key's flag, the saved setting
// (on only), the `ask_engineer` overlay, the panel and the keys; when off, the core is
// asked for the engineer's state so it sees the switch at once.
void follow_engineer_switch(Shared& sh, const ChildEnv& env);

struct EngineerCallEnv {
  ToolPlace tool;
  ChildEnv children;
  int64_t (*limit_secs)(std::string_view op) = engineer_call_limit_secs;
};

// The command's work: the tool call, then for `flag-set`, whatever the tool answered,
// the shell follows the switch file.
nlohmann::json engineer_call(Shared& sh, std::string_view op, std::string_view args, const EngineerCallEnv& env);

void add_engineer_commands(webview::CommandTable& table, SharedHandle sh);
