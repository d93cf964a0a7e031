#pragma once
// The core's tool entry: `ombrik-core tool <role> [<op>] [--opt=value...]`, with a
// JSON request on standard input for the operations that take one, and one JSON
// answer line on standard output. Long jobs print their last status line the same way.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common.h"

namespace core_sim {

struct ToolCall {
  std::string role;
  std::string op;                             // empty for roles without an operation word
  std::map<std::string, std::string> options;  // "--name=value" as name -> value
};

struct ToolOutcome {
  json answer;
  int exit_code = 0;
};

// Where a call's progress lines go; a job prints them about 100 ms apart. Without a
// `progress` they are dropped.
struct ToolIo {
  std::function<void(const json& line)> progress;
  void say(const json& line) const {
    if (progress) progress(line);
  }
};

// Splits the words after "tool"; an error text for a call that cannot be read.
Result<ToolCall> parse_tool_call(const std::vector<std::string>& words);

// Runs one call. `read_request` gives standard input, read only by operations
// that take a request.
ToolOutcome run_tool(const std::vector<std::string>& words, const std::function<std::string()>& read_request,
                     const ToolIo& io = {});

}  // namespace core_sim
