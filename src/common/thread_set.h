#pragma once
// The owner of a process's long-lived threads: each is started here with a name and a
// stop token, and all are stopped and joined in one place.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/result.h"

class ThreadSet {
 public:
  ThreadSet() = default;
  ThreadSet(const ThreadSet&) = delete;
  ThreadSet& operator=(const ThreadSet&) = delete;
  // Stops and joins what is left.
  ~ThreadSet();

  // Runs `body` on a new thread that carries `name` (the system shows its first 15
  // bytes). Refused once the set was stopped, so nothing starts after the shutdown
  // took its threads down, and when the system gives no thread.
  Status start(std::string name, std::function<void(std::stop_token)> body);

  // Asks every thread to stop, then joins each. The calling thread, when it is one of
  // the set, cannot join itself: it stays listed and a later call joins it. A call
  // returns once the threads it found are joined, also when another call runs; two
  // threads of the set must not call it at once (the shutdown runs only once).
  void stop_and_join();

  // The names of the threads not joined yet, in start order.
  std::vector<std::string> running() const;

 private:
  std::mutex join_lock_;     // held over a whole stop and join; `lock_` is taken under it
  mutable std::mutex lock_;  // guards the fields below; nothing is taken under it
  bool stopped_ = false;
  struct Entry {
    std::string name;
    std::shared_ptr<std::atomic<bool>> ended;  // set when the body has returned
    std::jthread thread;
  };
  // Threads whose body returned are joined and dropped at the next start, so a set
  // that starts one thread per short job does not grow for the whole run.
  std::vector<Entry> threads_;
};

// Sleeps `delay` unless `stop` is requested first; answers whether the full time passed.
bool sleep_unless_stopped(std::stop_token stop, std::chrono::milliseconds delay);
