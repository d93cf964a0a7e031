#pragma once
// Evaluates an expression in one of the program's own pages for a thread off the event
// loop and waits for its value (a promise's once it settles), as JSON text. The shell's
// test commands read and drive its pages this way, with no DevTools server open.

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "common/result.h"

namespace webview {

// The script that starts evaluating `expression` in a page: its value is the answer
// (`{"ok":true,"value":...}` or `{"ok":false,"error":"..."}`) when the expression's value
// is no promise, else "pending" while the answer waits in the page under `id`.
std::string page_eval_start_script(std::string_view expression, uint64_t id);
// The script whose value is the answer kept under `id` once the promise settled ("" until
// then); the answer is taken out of the page.
std::string page_eval_take_script(uint64_t id);

// The answer of `expression` in the first own page whose address begins with
// `ombrik://localhost/<page>`. Fails when no such page is shown, or no answer came within
// `limit`, or when `stop` is requested first. Never on the event loop's thread.
Result<std::string> eval_in_page(std::string_view page, std::string_view expression, std::chrono::milliseconds limit,
                                 std::stop_token stop = {});

}  // namespace webview
