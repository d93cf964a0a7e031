#pragma once
// One-shot calls into the core program's tool entry: start it, hand it a request,
// read the one JSON object line it answers with.

#include <filesystem>
#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "app_dir.h"
#include "platform/files.h"
#include "platform/process.h"

using ToolWords = std::vector<std::string>;
using ToolEnv = std::vector<std::pair<std::string, std::string>>;

// Where tool programs are looked for: the running executable (the core sits in
// `core/` beside it) and the search path for the interpreter.
struct ToolPlace {
  std::optional<std::filesystem::path> exe_path;
  std::string search_path;
};
ToolPlace current_tool_place();

inline constexpr const char* kCoreExeRelative = "core/ombrik-core";
inline constexpr const char* kToolInterpreter = "python3";
inline constexpr const char* kToolModule = "ombrik.beta.tool";

// `core/ombrik-core` beside the executable, when it is a regular file.
std::optional<std::filesystem::path> core_exe_path(const std::optional<std::filesystem::path>& exe_path);
std::optional<std::filesystem::path> core_exe_path();

// The tool command for the request words, streams not yet chosen. An error when
// neither the core executable nor the interpreter exists.
Result<platform::SpawnSpec> helper_command(const ToolWords& words, const ToolPlace& place);

// Starts the tool child for the words: its output captured, its errors dropped, its
// input a pipe only when asked. The error text says why it could not start.
Result<platform::ChildProcess> start_tool_child(const ToolWords& words, const ToolEnv& env, bool with_input,
                                                const ToolPlace& place);

// The answers the shell makes up itself: exactly `error` and `ok` false.
nlohmann::json helper_error_answer(std::string_view error);
inline constexpr const char* kNoHelper = "no_helper";
inline constexpr const char* kNoAnswer = "no_answer";
inline constexpr const char* kTimeout = "timeout";

// A tool's error text as logs keep it: its a-z and "_" only, at most 24 of them; a
// value that is not text gives "".
std::string helper_error_word(const nlohmann::json& error);

// The first line that is one whole JSON object, else the "no_answer" answer.
nlohmann::json parse_helper_answer(std::string_view text);

// No request text, no time limit.
nlohmann::json run_helper_json(const ToolWords& words, const ToolPlace& place = current_tool_place());

// No request text and no time limit, but a stop request ends the wait: the tool child
// is then ended and waited for, and the answer is "no_answer".
nlohmann::json run_helper_until_stopped(const ToolWords& words, std::stop_token stop,
                                        const ToolPlace& place = current_tool_place());

// A request text on standard input, no time limit.
nlohmann::json run_helper_with_input(const ToolWords& words, std::string_view request, const ToolEnv& env,
                                     const ToolPlace& place = current_tool_place());

// Empty standard input and a limit over the whole call: a child still running at
// the limit is ended, even after it has answered.
nlohmann::json run_helper_timed(const ToolWords& words, const ToolEnv& env, int64_t limit_secs,
                                const ToolPlace& place = current_tool_place());

// The same with a request text on standard input.
nlohmann::json run_helper_timed_with_input(const ToolWords& words, std::string_view request, const ToolEnv& env,
                                           int64_t limit_secs, const ToolPlace& place = current_tool_place());

// Reads `fd` to its end (or until `cancel` is called), closes it and sends the text;
// an empty text when the bytes are not UTF-8.
void helper_output_reader(int fd, const platform::ReadCancel& cancel, std::promise<std::string> channel);

