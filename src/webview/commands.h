#pragma once
// A window's command table: what a page may ask its process through the bridge.
// Each command declares its arguments, so a missing or wrongly typed one is refused
// here, before the handler runs. No Qt: tables are built and tested on their own.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace webview {

enum class ArgKind {
  text,           // a JSON string
  number,         // any JSON number
  integer,        // a JSON number with no fraction
  boolean,
  array,
  object,
  array_or_null,  // an array, null, or absent
  bytes,          // an array of integers 0..255 (a file's bytes)
  any,            // present, of any kind
};

struct ArgSpec {
  std::string name;
  ArgKind kind = ArgKind::any;
  bool optional = false;  // may be absent or null; otherwise it must be of its kind
};

// A handler's answer is the JSON value the page's promise resolves with; an error
// rejects the promise with its text.
using Handler = std::function<Result<nlohmann::json>(const nlohmann::json& args)>;

// Where the bridge runs a command. The event loop is kept for quick, lock-free work
// that touches windows; anything that takes the child-table lock, touches a file or
// waits on a process runs on a worker, so a slow command never freezes the windows.
// Either way the commands of one page run one at a time, in the order it asked them.
// A command that waits on another process for seconds or minutes runs on a pool of its
// own beside its page's queue, which goes on at once; it answers when it ends.
enum class RunsOn {
  worker,
  event_loop,
  long_wait,
};

struct Command {
  std::string name;
  std::vector<ArgSpec> args;
  Handler run;
  RunsOn runs_on = RunsOn::worker;
};

class CommandTable {
 public:
  // A second command of the same name is a programming error: it throws
  // std::logic_error while the table is built, and the first one stays.
  void add(Command command);
  const Command* find(std::string_view name) const;
  bool empty() const { return commands_.empty(); }
  std::vector<std::string> names() const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

std::string command_not_found_text(std::string_view name);

// The page whose command runs on this thread: its window's label and its address, for
// the few commands whose answer depends on who asks. Empty outside a bridge call.
struct CallerInfo {
  std::string window_label;
  std::string page_url;
};
const CallerInfo& current_caller();

// Names the caller for the calling thread while it lives.
class CallerScope {
 public:
  explicit CallerScope(CallerInfo caller);
  ~CallerScope();
  CallerScope(const CallerScope&) = delete;
  CallerScope& operator=(const CallerScope&) = delete;

 private:
  CallerInfo previous_;
};

// Work a command leaves for after its answer has reached the page that asked, such as
// ending the shell, which would otherwise cut the answer off. Outside a page's call
// (tests, other callers) it runs at once.
void after_answer(std::function<void()> work);

// While it lives, what after_answer is given on this thread is kept for `take`; what
// is left untaken when it ends runs then, so nothing is lost.
class AfterAnswerScope {
 public:
  AfterAnswerScope();
  ~AfterAnswerScope();
  AfterAnswerScope(const AfterAnswerScope&) = delete;
  AfterAnswerScope& operator=(const AfterAnswerScope&) = delete;
  std::vector<std::function<void()>> take();

 private:
  std::vector<std::function<void()>> work_;
  std::vector<std::function<void()>>* previous_;
};

// The argument object a page sent: an empty or "null" text counts as no arguments.
// Text nested deeper than kJsonMaxDepth is refused like text that is not JSON.
Result<nlohmann::json> parse_command_args(std::string_view name, std::string_view args_json);

// Checks the arguments against the command's declaration.
Status check_command_args(const Command& command, const nlohmann::json& args);

// Runs a command on arguments already checked; an exception becomes an error.
Result<nlohmann::json> run_command(const Command& command, const nlohmann::json& args);

// Parses and checks the arguments of a command already found, then runs it: the one
// way into a command, for the bridge and for dispatch_command alike.
Result<nlohmann::json> run_command_text(const Command& command, std::string_view args_json);

// The same with one string member of the arguments carried apart from their text:
// `key` is set to `text` in the argument object before the check.
Result<nlohmann::json> run_command_text(const Command& command, std::string_view args_json, const std::string& key,
                                        std::string text);

// Finds the command, checks its arguments and runs it on the calling thread.
Result<nlohmann::json> dispatch_command(const CommandTable& table, std::string_view name,
                                        std::string_view args_json);

// The text the bridge hands back to the page: {"ok":true,"value":...} or
// {"ok":false,"error":"..."}.
std::string answer_envelope(const Result<nlohmann::json>& answer);

}  // namespace webview
