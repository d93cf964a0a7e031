#pragma once
// Work handed to the event loop's thread from any thread. Windows and pages may only
// be touched there; other threads (the control-line reader, watchdogs, workers)
// queue their work through these.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace webview {

inline constexpr std::chrono::milliseconds kGuiCallLimit{10000};

// True on the thread that runs the event loop (false when there is no application).
bool on_gui_thread();

// Whether there is an application whose loop can take work; from any thread.
bool gui_available();

// Queues the work to the event loop and returns at once. False when there is no
// running application to take it.
bool post_to_gui(std::function<void()> work);

// Runs the work on the event loop's thread and waits for it; on that thread it runs
// at once. False when there is no application, the loop has ended, or the work had not
// started within `limit` (a closing loop never leaves a caller waiting for good); such
// work never runs later, so it may use the caller's locals.
bool run_on_gui(const std::function<void()>& work, std::chrono::milliseconds limit = kGuiCallLimit);

template <class T>
std::optional<T> call_on_gui(const std::function<T()>& work, std::chrono::milliseconds limit = kGuiCallLimit) {
  auto out = std::make_shared<std::optional<T>>();
  if (!run_on_gui([out, work] { *out = work(); }, limit)) return std::nullopt;
  return std::move(*out);
}

// Called by the application when its loop ends: later calls fail at once.
void mark_gui_closed();

}  // namespace webview
