/*
 * Evaluates an expression in a page through a series of short scripts. The start script returns
 * the answer at once or leaves a promise's answer in an object on the page's window, which the
 * take script then polls. Each script is queued to the event loop while the calling thread waits
 * on state shared with the callback, so calling from the loop's own thread would block the very
 * loop that has to answer. One deadline, fixed at entry, covers all the asks and the pauses
 * between them.
 */
#include "webview/page_eval.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "common/thread_set.h"
#include "webview/gui_thread.h"
#include "webview/window.h"

namespace webview {

namespace {

constexpr std::string_view kOwnPages = "ombrik://localhost/";
constexpr std::chrono::milliseconds kSettleCheck{50};

// One script run in a page, waited for by a thread off the event loop.
struct Ask {
  std::mutex mutex;
  // The `_any` kind, because only it has waits that take a stop token.
  std::condition_variable_any answered_cv;
  bool answered = false;
  // Tells "no page matched" apart from "the page gave no value"; both leave `value` empty.
  bool no_page = false;
  std::optional<std::string> value;
};

enum class AskOutcome { value, no_value, no_page, no_loop, late, stopped };

// One round trip to the page. `value` is written only when the outcome is AskOutcome::value.
AskOutcome ask_page(const std::string& address_prefix, const std::string& script,
                    std::chrono::steady_clock::time_point deadline, std::stop_token stop, std::string& value) {
  // Shared with the callback, which may still answer after this function has returned late or
  // stopped; it then writes to an Ask nobody reads. The queued work copies the prefix and the
  // script for the same reason.
  auto ask = std::make_shared<Ask>();
  auto answer = [ask](bool no_page, std::optional<std::string> v) {
    std::lock_guard lock(ask->mutex);
    ask->answered = true;
    ask->no_page = no_page;
    ask->value = std::move(v);
    ask->answered_cv.notify_all();
  };
  const bool posted = post_to_gui([address_prefix, script, answer] {
    if (!eval_text_in_page(address_prefix, script, [answer](std::optional<std::string> v) { answer(false, std::move(v)); })) {
      answer(true, std::nullopt);
    }
  });
  if (!posted) return AskOutcome::no_loop;
  std::unique_lock lock(ask->mutex);
  // False means there is still no answer, either at the deadline or on a stop request; an answer
  // already there wins over both.
  if (!ask->answered_cv.wait_until(lock, stop, deadline, [&] { return ask->answered; })) {
    return stop.stop_requested() ? AskOutcome::stopped : AskOutcome::late;
  }
  if (ask->no_page) return AskOutcome::no_page;
  if (!ask->value) return AskOutcome::no_value;
  value = std::move(*ask->value);
  return AskOutcome::value;
}

}  // namespace

// A thrown error or a rejected promise becomes an `ok: false` answer, but a syntax error in the
// expression keeps the whole script from running, its `try` included, so no answer text comes
// back. An undefined value is sent as null, since JSON.stringify would leave the key out.
std::string page_eval_start_script(std::string_view expression, uint64_t id) {
  const std::string key = std::to_string(id);
  // The expression stands alone on its lines, so a closing line comment ends there.
  return "(function () {\n"
         "  var box = window.__ombrikTestEval;\n"
         "  if (!box) { box = {}; Object.defineProperty(window, '__ombrikTestEval', { value: box }); }\n"
         "  function answer(ok, v) {\n"
         "    try {\n"
         "      return JSON.stringify(ok ? { ok: true, value: v === undefined ? null : v }\n"
         "                               : { ok: false, error: String(v && v.message || v) });\n"
         "    } catch (e) { return JSON.stringify({ ok: false, error: 'the value is not JSON' }); }\n"
         "  }\n"
         "  var v;\n"
         "  try { v = (function () { return (\n" +
         std::string(expression) +
         "\n); })(); } catch (e) { return answer(false, e); }\n"
         "  if (!v || typeof v.then !== 'function') return answer(true, v);\n"
         "  v.then(function (x) { box[" + key + "] = answer(true, x); },\n"
         "         function (e) { box[" + key + "] = answer(false, e); });\n"
         "  return 'pending';\n"
         "})()";
}

// Gives '' both when nothing was ever stored and while the promise is pending. The id is written
// as the same number literal in both scripts, so they reach the same key even where JavaScript
// rounds it.
std::string page_eval_take_script(uint64_t id) {
  const std::string key = std::to_string(id);
  return "(function () { var b = window.__ombrikTestEval, a = b && b[" + key + "]; if (!a) return ''; delete b[" + key +
         "]; return a; })()";
}

Result<std::string> eval_in_page(std::string_view page, std::string_view expression, std::chrono::milliseconds limit,
                                 std::stop_token stop) {
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + limit;
  // Unique within the page: the asks of one caller follow one another.
  const auto id = static_cast<uint64_t>(start.time_since_epoch().count());
  // An empty `page` leaves just the common prefix, which any of the program's own pages matches.
  const std::string prefix = std::string(kOwnPages) + std::string(page);
  const std::string shown = page.empty() ? std::string("no page of the program") : "no page " + std::string(page);
  std::string value;
  std::string script = page_eval_start_script(expression, id);
  for (bool first = true;; first = false) {
    switch (ask_page(prefix, script, deadline, stop, value)) {
      case AskOutcome::value:
        // "pending" and the empty string mean ask again. A real answer cannot be mistaken for
        // them, as it is always a JSON object: the string "pending" arrives as
        // {"ok":true,"value":"pending"}. An expression that threw also returns here, as text with
        // `ok` false and not as an error Result.
        if (value != "pending" && !value.empty()) return value;
        break;
      case AskOutcome::no_value:
        return make_error(first ? "the expression does not compile" : "the page went away before the answer");
      case AskOutcome::no_page:
        return make_error(first ? shown + " is shown" : "the page went away before the answer");
      case AskOutcome::no_loop: return make_error("the application is not running");
      case AskOutcome::late: return make_error("no answer in time");
      case AskOutcome::stopped: return make_error("the shell is closing");
    }
    // Gives up early when the next pause would reach the deadline: with a limit of 200 ms, a check
    // at 160 ms ends here, as 160 + 50 passes 200.
    if (std::chrono::steady_clock::now() + kSettleCheck >= deadline) return make_error("no answer in time");
    if (!sleep_unless_stopped(stop, kSettleCheck)) return make_error("the shell is closing");
    // From the second round on only the take script runs, so the expression is evaluated once
    // however long its promise takes.
    script = page_eval_take_script(id);
  }
}

}  // namespace webview
