/*
 * Starts named threads, each with a stop token, and takes them all down together. `lock_` guards
 * the list and the stopped flag, while `join_lock_` makes a second stop wait for the first. A stop
 * empties the list under `lock_` and joins outside it, so a thread that is winding down can still
 * call into the set.
 */
#include "common/thread_set.h"

#include <pthread.h>

#include <condition_variable>
#include <system_error>

ThreadSet::~ThreadSet() {
  stop_and_join();
  // Only a thread of the set that drops the set itself is left: it cannot join itself,
  // and it ends right after this.
  for (auto& entry : threads_) {
    if (entry.thread.joinable()) entry.thread.detach();
  }
}

Status ThreadSet::start(std::string name, std::function<void(std::stop_token)> body) {
  std::lock_guard lock(lock_);
  if (stopped_) return make_error("the thread set is stopped: " + name);
  std::erase_if(threads_, [](Entry& e) {
    // A thread calling start() is skipped, since joining itself would fail; for the others the
    // flag means that the join has little left to wait for.
    if (!e.ended->load() || e.thread.get_id() == std::this_thread::get_id()) return false;
    e.thread.join();
    return true;
  });
  try {
    // Linux limits a thread name to 15 bytes and a terminator; a longer one would be refused, not
    // cut.
    std::string shown = name.substr(0, 15);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread([shown = std::move(shown), body = std::move(body), ended](std::stop_token stop) {
      pthread_setname_np(pthread_self(), shown.c_str());
      body(stop);
      ended->store(true);
    });
    threads_.push_back({name, std::move(ended), std::move(thread)});
  } catch (const std::system_error& e) {
    return make_error("failed to start the thread " + name + ": " + e.what());
  }
  return ok_status();
}

void ThreadSet::stop_and_join() {
  std::lock_guard joining(join_lock_);
  std::vector<Entry> threads;
  {
    std::lock_guard lock(lock_);
    stopped_ = true;
    threads.swap(threads_);
  }
  // All are asked before the first join, so they wind down side by side and not one after another.
  for (auto& entry : threads) entry.thread.request_stop();
  std::vector<Entry> kept;
  for (auto& entry : threads) {
    if (entry.thread.get_id() == std::this_thread::get_id()) {
      kept.push_back(std::move(entry));
    } else if (entry.thread.joinable()) {
      entry.thread.join();
    }
  }
  std::lock_guard lock(lock_);
  for (auto& entry : kept) threads_.push_back(std::move(entry));
}

std::vector<std::string> ThreadSet::running() const {
  std::lock_guard lock(lock_);
  std::vector<std::string> names;
  for (const auto& entry : threads_) names.push_back(entry.name);
  return names;
}

bool sleep_unless_stopped(std::stop_token stop, std::chrono::milliseconds delay) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  // The predicate is never true, so the wait ends by time or by stop; the last test also catches a
  // stop that came just as the time ran out.
  return !cv.wait_for(lock, stop, delay, [] { return false; }) && !stop.stop_requested();
}
