#include "webview/commands.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "common/json_depth.h"

namespace webview {

namespace {

const char* kind_text(ArgKind kind) {
  switch (kind) {
    case ArgKind::text: return "a string";
    case ArgKind::number: return "a number";
    case ArgKind::integer: return "an integer";
    case ArgKind::boolean: return "a boolean";
    case ArgKind::array: return "an array";
    case ArgKind::object: return "an object";
    case ArgKind::array_or_null: return "an array or null";
    case ArgKind::bytes: return "an array of bytes (integers 0..255)";
    case ArgKind::any: return "a value";
  }
  return "a value";
}

std::string found_text(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean";
    case nlohmann::json::value_t::string: return "string";
    case nlohmann::json::value_t::array: return "array";
    case nlohmann::json::value_t::object: return "object";
    case nlohmann::json::value_t::number_float: return "floating point";
    case nlohmann::json::value_t::number_unsigned:
      return v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX) ? "integer out of range" : "integer";
    default: return "integer";
  }
}

std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

bool is_of_kind(const nlohmann::json& v, ArgKind kind) {
  switch (kind) {
    case ArgKind::text: return v.is_string();
    case ArgKind::number: return v.is_number();
    case ArgKind::integer:
      // Handlers read integers as int64_t: a value beyond that range (a large unsigned
      // number, or a float, whose conversion is undefined) is refused here.
      if (v.is_number_unsigned()) return v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX);
      if (v.is_number_integer()) return true;
      if (v.is_number_float()) {
        // The reader keeps an integer beyond the signed range as the nearest double,
        // and -2^63 - 1 rounds to -2^63: a float at either end may stand for a value
        // out of range, so both ends are open. An in-range integer written without a
        // fraction arrives as an integer and never comes here.
        const double d = v.get<double>();
        return std::isfinite(d) && d == std::trunc(d) && d > -0x1p63 && d < 0x1p63;
      }
      return false;
    case ArgKind::boolean: return v.is_boolean();
    case ArgKind::array: return v.is_array();
    case ArgKind::object: return v.is_object();
    case ArgKind::array_or_null: return v.is_array() || v.is_null();
    case ArgKind::bytes:
      return v.is_array() && std::all_of(v.begin(), v.end(), [](const nlohmann::json& b) {
               return b.is_number_unsigned() && b.get<uint64_t>() <= 255;
             });
    case ArgKind::any: return true;
  }
  return false;
}

}  // namespace

void CommandTable::add(Command command) {
  std::string name = command.name;
  if (commands_.contains(name)) {
    // Two subsystems claiming one name: whichever came last would silently win.
    throw std::logic_error("command table: a second command named " + name);
  }
  commands_.emplace(std::move(name), std::move(command));
}

const Command* CommandTable::find(std::string_view name) const {
  const auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : commands_) out.push_back(name);
  return out;
}

namespace {
thread_local CallerInfo t_caller;
}

const CallerInfo& current_caller() { return t_caller; }

CallerScope::CallerScope(CallerInfo caller) : previous_(std::move(t_caller)) { t_caller = std::move(caller); }
CallerScope::~CallerScope() { t_caller = std::move(previous_); }

namespace {
thread_local std::vector<std::function<void()>>* t_after = nullptr;
}

void after_answer(std::function<void()> work) {
  if (t_after) {
    t_after->push_back(std::move(work));
    return;
  }
  work();
}

AfterAnswerScope::AfterAnswerScope() : previous_(t_after) { t_after = &work_; }

AfterAnswerScope::~AfterAnswerScope() {
  t_after = previous_;
  for (auto& work : work_) work();
}

std::vector<std::function<void()>> AfterAnswerScope::take() { return std::exchange(work_, {}); }

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

Result<nlohmann::json> parse_command_args(std::string_view name, std::string_view args_json) {
  if (args_json.empty()) return nlohmann::json::object();
  // Bounded here, so that no handler ever holds a value deep enough to overflow a stack.
  BoundedJson args = parse_json_bounded(args_json);
  if (!args.ok()) return make_error("invalid args for command `" + std::string(name) + "`: " + args.error());
  if (args.value.is_null()) return nlohmann::json::object();
  return std::move(args.value);
}

Status check_command_args(const Command& command, const nlohmann::json& args) {
  if (!args.is_object()) {
    return make_error("invalid args for command `" + command.name + "`: expected an object, found " +
                      found_text(args));
  }
  for (const ArgSpec& spec : command.args) {
    const auto it = args.find(spec.name);
    // A member the page set to undefined arrives absent; an optional one may be null too.
    const bool may_be_missing = spec.optional || spec.kind == ArgKind::array_or_null;
    if (it == args.end() || (it->is_null() && may_be_missing)) {
      if (may_be_missing) continue;
      return make_error(invalid_args(command.name, spec.name,
                                     "command " + command.name + " missing required key " + spec.name));
    }
    if (!is_of_kind(*it, spec.kind)) {
      return make_error(invalid_args(command.name, spec.name,
                                     "invalid type: " + found_text(*it) + ", expected " + kind_text(spec.kind)));
    }
  }
  return ok_status();
}

namespace {
Result<nlohmann::json> check_and_run(const Command& command, const Result<nlohmann::json>& args) {
  if (!args) return Error{args.error()};
  if (auto checked = check_command_args(command, *args); !checked) return Error{checked.error()};
  return run_command(command, *args);
}
}  // namespace

Result<nlohmann::json> run_command_text(const Command& command, std::string_view args_json) {
  return check_and_run(command, parse_command_args(command.name, args_json));
}

Result<nlohmann::json> run_command_text(const Command& command, std::string_view args_json, const std::string& key,
                                        std::string text) {
  auto args = parse_command_args(command.name, args_json);
  // Anything but an object is left as it came, for the check to refuse.
  if (args && args->is_object()) (*args)[key] = std::move(text);
  return check_and_run(command, args);
}

Result<nlohmann::json> dispatch_command(const CommandTable& table, std::string_view name,
                                        std::string_view args_json) {
  const Command* command = table.find(name);
  if (!command) return make_error(command_not_found_text(name));
  return run_command_text(*command, args_json);
}

Result<nlohmann::json> run_command(const Command& command, const nlohmann::json& args) {
  if (!command.run) return make_error(command_not_found_text(command.name));
  try {
    return command.run(args);
  } catch (const std::exception& e) {
    // No exception crosses the bridge: the page gets a plain rejection instead.
    return make_error("Command " + command.name + " failed: " + e.what());
  }
}

std::string answer_envelope(const Result<nlohmann::json>& answer) {
  nlohmann::json env = nlohmann::json::object();
  env["ok"] = answer.ok();
  if (answer.ok()) {
    env["value"] = answer.value();
  } else {
    env["error"] = answer.error();
  }
  // Invalid UTF-8 inside a handler's text must not make the answer itself fail.
  return env.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace webview
