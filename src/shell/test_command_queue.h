#pragma once
// The test commands the tick has taken, waiting for their own thread: an `eval` waits on
// a page for up to ten seconds, which the tick must never do.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

class TestCommandQueue {
 public:
  // A cmd.txt text, run after those queued before it.
  void push(std::string text) {
    {
      std::lock_guard lock(lock_);
      texts_.push_back(std::move(text));
    }
    queued_.notify_one();
  }

  // The next text, waited for; none once `stop` is requested.
  std::optional<std::string> next(std::stop_token stop) {
    std::unique_lock lock(lock_);
    if (!queued_.wait(lock, stop, [&] { return !texts_.empty(); })) return std::nullopt;
    std::string text = std::move(texts_.front());
    texts_.pop_front();
    return text;
  }

 private:
  std::mutex lock_;  // a leaf: guards `texts_`
  std::condition_variable_any queued_;
  std::deque<std::string> texts_;
};
