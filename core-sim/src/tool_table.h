#pragma once
// The tool entry's operations as a table: each role adds its own rows (add_*_ops, one
// file per role), and a call runs the row of its role and operation. Long jobs print
// progress lines through the call's io before their last line, the answer.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common.h"
#include "tool.h"

namespace core_sim {

struct ToolOp {
  std::string role;
  std::string op;              // empty for roles without an operation word
  bool reads_request = false;  // takes a JSON object on standard input
  std::function<json(const ToolCall&, const json& request, const ToolIo& io)> run;
};

using ToolTable = std::vector<ToolOp>;

void add_updater_ops(ToolTable& table);
void add_logo_pack_ops(ToolTable& table);
void add_voice_pack_ops(ToolTable& table);
void add_update_ops(ToolTable& table);
void add_report_ops(ToolTable& table);
void add_heartrate_ops(ToolTable& table);
void add_engineer_ops(ToolTable& table);

// The option's value; empty when absent.
std::string tool_option(const ToolCall& call, const char* name);

// A job's last line: done, with ok, the stage "done" and the given fields.
json job_done(bool ok, json fields = json::object());
json job_failed(const std::string& error, json fields = json::object());

// The file a `file://` address names (percent escapes decoded); none for any other address.
std::optional<std::filesystem::path> file_address(std::string_view address);

// The member's text; empty when missing or not a string.
std::string text_of(const json& doc, const char* key);

// Dotted version numbers compared part by part; a part that is not a number counts as 0.
bool version_newer(const std::string& offered, const std::string& current);

// The 64 lower-case hex digits of the bytes' SHA-256.
std::string sha256_hex(std::string_view bytes);

}  // namespace core_sim
