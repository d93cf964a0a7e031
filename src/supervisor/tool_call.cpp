/*
 * Starts a helper process from a list of words, optionally feeds it a request, and reduces its
 * standard output to one JSON object. The run functions share start_tool_child, which gets its
 * command from helper_command, and finish in parse_helper_answer or with a made-up error object.
 * The untimed path simply blocks; the stoppable path blocks in a read that a stop request can
 * cancel; the timed path reads on a second thread so that the calling thread can watch the
 * deadline. Where a child is left to end by itself, its output is read first, because a child
 * stuck writing to a full pipe would never exit.
 */
#include "supervisor/tool_call.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/json_depth.h"
#include "common/text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/thread.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The code points with the Unicode White_Space property. The zero-width space 0x200B lies just
// past the 0x2000 to 0x200A range and does not count.
bool is_unicode_space(int32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

std::string_view trim_unicode_space(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t pos = start;
    if (!is_unicode_space(next_code_point(s, pos))) break;
    start = pos;
  }
  s.remove_prefix(start);
  // From the end: find the start of the last code point and test it.
  while (!s.empty()) {
    // Continuation bytes have the form 10xxxxxx, so stepping back over them finds the lead byte:
    // for E3 80 80 (0x3000) begin moves back two bytes to E3.
    size_t begin = s.size() - 1;
    while (begin > 0 && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80) --begin;
    size_t pos = begin;
    const int32_t cp = next_code_point(s, pos);
    // A decode that stops short of the end means the tail is not one whole character, such as a
    // stray continuation byte. It is kept, and trimming ends there.
    if (pos != s.size() || !is_unicode_space(cp)) break;
    s.remove_suffix(s.size() - begin);
  }
  return s;
}

// A missing request and an empty one differ: without a request the child's input is the null
// device, with an empty one it is a pipe that carries nothing. Output that is not valid UTF-8 is
// repaired here, while the timed path discards it whole.
nlohmann::json run_untimed(const ToolWords& words, std::optional<std::string_view> request, const ToolEnv& env,
                           const ToolPlace& place) {
  auto child = start_tool_child(words, env, request.has_value(), place);
  if (!child) return helper_error_answer(kNoHelper);
  const std::string out = child->feed_and_collect(request.value_or(std::string_view()));
  if (!child->wait()) return helper_error_answer(kNoAnswer);
  return parse_helper_answer(utf8_lossy(out));
}

}  // namespace

ToolPlace current_tool_place() {
  ToolPlace place;
  place.exe_path = platform::executable_path();
  // getenv gives null when the variable is unset, and a std::string must not be built from null.
  const char* path = std::getenv("PATH");
  place.search_path = path ? path : "";
  return place;
}

std::optional<fs::path> core_exe_path(const std::optional<fs::path>& exe_path) {
  if (!exe_path || !exe_path->has_parent_path()) return std::nullopt;
  fs::path p = exe_path->parent_path() / kCoreExeRelative;
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  return p;
}

std::optional<fs::path> core_exe_path() { return core_exe_path(platform::executable_path()); }

// Prefers the core executable and falls back to the interpreter. For the words {"a", "b"} the
// arguments are "tool a b" in the first case and "-m ombrik.beta.tool a b" in the second. The
// fallback starts in the executable's folder because Python's -m also looks for modules in the
// current directory.
Result<platform::SpawnSpec> helper_command(const ToolWords& words, const ToolPlace& place) {
  platform::SpawnSpec spec;
  if (auto core = core_exe_path(place.exe_path)) {
    spec.program = *core;
    spec.args.push_back("tool");
  } else {
    auto interpreter = platform::find_on_path(kToolInterpreter, place.search_path);
    if (!interpreter) return Error{std::string(kToolInterpreter) + " not found on the search path"};
    spec.program = *interpreter;
    spec.args = {"-m", kToolModule};
    if (place.exe_path && place.exe_path->has_parent_path()) spec.cwd = place.exe_path->parent_path();
  }
  spec.args.insert(spec.args.end(), words.begin(), words.end());
  return spec;
}

Result<platform::ChildProcess> start_tool_child(const ToolWords& words, const ToolEnv& env, bool with_input,
                                                const ToolPlace& place) {
  auto spec = helper_command(words, place);
  if (!spec) return Error{spec.error()};
  spec->env.insert(spec->env.end(), env.begin(), env.end());
  spec->input = with_input ? platform::SpawnSpec::Input::pipe : platform::SpawnSpec::Input::null_device;
  spec->output = platform::SpawnSpec::Output::capture;
  spec->error = platform::SpawnSpec::Output::null_device;
  return platform::spawn_process(*spec);
}

std::string helper_error_word(const nlohmann::json& error) {
  constexpr size_t kMax = 24;
  std::string word;
  if (!error.is_string()) return word;
  // The limit counts kept characters, not characters read: "Time out: E5" gives "imeout", since
  // capitals, spaces, digits and punctuation are dropped.
  for (char c : error.get_ref<const std::string&>()) {
    if (word.size() == kMax) break;
    if ((c >= 'a' && c <= 'z') || c == '_') word.push_back(c);
  }
  return word;
}

nlohmann::json helper_error_answer(std::string_view error) {
  return nlohmann::json{{"error", std::string(error)}, {"ok", false}};
}

nlohmann::json parse_helper_answer(std::string_view text) {
  size_t pos = 0;
  // The bound includes text.size() so that an empty text, or the empty rest after a final newline,
  // still makes one pass, which sets last and leaves the loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_unicode_space(line);
    if (!line.empty() && line.front() == '{') {
      // A line that opens with a brace but yields no object is passed over, so with "{starting" on
      // one line and {"ok":true} on the next, the second is the answer.
      auto value = parse_json_bounded(line).value;
      if (value.is_object()) return value;
    }
    if (last) break;
    pos = end + 1;
  }
  return helper_error_answer(kNoAnswer);
}

nlohmann::json run_helper_json(const ToolWords& words, const ToolPlace& place) {
  return run_untimed(words, std::nullopt, {}, place);
}

nlohmann::json run_helper_until_stopped(const ToolWords& words, std::stop_token stop, const ToolPlace& place) {
  auto child = start_tool_child(words, {}, false, place);
  if (!child) return helper_error_answer(kNoHelper);
  const platform::ReadCancel cancel;
  // The callback runs on the thread that requests the stop, or right here if that has already
  // happened. It is declared after cancel so that it is destroyed first and cannot touch a dead
  // object.
  std::stop_callback wake(stop, [&cancel] { cancel.cancel(); });
  const int fd = child->take_stdout();
  const platform::ReadAllResult read = platform::read_all(fd, {.deadline = std::nullopt, .cancel = &cancel});
  platform::close_descriptor(fd);
  // The stop is tested again because it can arrive just after the read reached its end; a complete
  // answer is then dropped too.
  if (read.end == platform::ReadAllResult::End::cancelled || stop.stop_requested()) {
    child->terminate();
    (void)child->wait();
    return helper_error_answer(kNoAnswer);
  }
  if (!child->wait()) return helper_error_answer(kNoAnswer);
  return parse_helper_answer(utf8_lossy(read.bytes));
}

nlohmann::json run_helper_with_input(const ToolWords& words, std::string_view request, const ToolEnv& env,
                                     const ToolPlace& place) {
  return run_untimed(words, request, env, place);
}

void helper_output_reader(int fd, const platform::ReadCancel& cancel, std::promise<std::string> channel) {
  platform::name_current_thread("tool_reader");
  std::string out = platform::read_all(fd, {.deadline = std::nullopt, .cancel = &cancel}).bytes;
  platform::close_descriptor(fd);
  if (!is_valid_utf8(out)) out.clear();
  channel.set_value(std::move(out));
}

namespace {

nlohmann::json run_timed(const ToolWords& words, std::optional<std::string_view> request, const ToolEnv& env,
                         int64_t limit_secs, const ToolPlace& place) {
  // The clock starts before the child does, so starting it and writing the request use up the
  // limit. A negative limit counts as 0.
  const auto deadline = Clock::now() + std::chrono::seconds(limit_secs < 0 ? 0 : limit_secs);
  auto child = start_tool_child(words, env, request.has_value(), place);
  if (!child) return helper_error_answer(kNoHelper);
  if (request) {
    // A request is a few hundred bytes, well inside the pipe's buffer; a write that
    // would not fit fails instead of blocking, and the tool sees a short request.
    (void)child->write_stdin(*request);
    // Closing the pipe gives the tool its end of input; one that reads to the end would otherwise
    // wait until the deadline.
    child->close_stdin();
  }

  // The reader can be told to stop: a grandchild that kept our pipe open must not
  // keep this call waiting past its limit.
  const platform::ReadCancel cancel;
  if (!cancel.ok()) {
    child->terminate();
    (void)child->wait();
    return helper_error_answer(kNoAnswer);
  }
  std::promise<std::string> promise;
  std::future<std::string> answer = promise.get_future();
  // The reader refers to cancel on this stack frame, so each return below must first go through
  // finish. Destroying a std::thread that was not joined would also end the whole program.
  std::thread reader(helper_output_reader, child->take_stdout(), std::cref(cancel), std::move(promise));
  auto finish = [&] {
    cancel.cancel();
    reader.join();
  };

  if (answer.wait_until(deadline) != std::future_status::ready) {
    child->terminate();
    (void)child->wait();
    finish();
    return helper_error_answer(kTimeout);
  }
  std::string text = answer.get();
  finish();
  // The answer is in; a child that then lingers is still ended at the limit.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  auto ended = child->wait_for(std::max(left, std::chrono::milliseconds(0)));
  // An empty value inside a good result means the child is still running at the deadline. It is
  // ended, but the answer it gave in time is still parsed and returned.
  if (ended && !ended->has_value()) {
    child->terminate();
    if (!child->wait()) return helper_error_answer(kNoAnswer);
  } else if (!ended) {
    return helper_error_answer(kNoAnswer);
  }
  return parse_helper_answer(text);
}

}  // namespace

nlohmann::json run_helper_timed(const ToolWords& words, const ToolEnv& env, int64_t limit_secs,
                                const ToolPlace& place) {
  return run_timed(words, std::nullopt, env, limit_secs, place);
}

nlohmann::json run_helper_timed_with_input(const ToolWords& words, std::string_view request, const ToolEnv& env,
                                           int64_t limit_secs, const ToolPlace& place) {
  return run_timed(words, request, env, limit_secs, place);
}
