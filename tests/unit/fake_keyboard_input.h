#pragma once
// A keyboard for the hotkey tests without a display: combinations another program
// holds are refused, key events are fed by the test, and what the hotkey thread asked
// of the keyboard is kept for the test to read. Thread-safe.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "platform/input.h"

class FakeKeyboardInput final : public platform::KeyboardInput {
 public:
  // Set before the hotkey thread starts.
  std::set<std::pair<uint32_t, uint32_t>> held_elsewhere;  // (mods, vk) another program holds
  bool hook_works = true;
  bool grab_works = true;
  std::atomic<uint32_t> mods_now{0};

  void feed(const platform::KeyboardEvent& ev) {
    {
      std::lock_guard lock(lock_);
      queue_.push_back(ev);
    }
    cv_.notify_all();
  }
  void key_down(uint32_t vk, bool injected = false) {
    platform::KeyboardEvent ev;
    ev.kind = platform::KeyboardEvent::Kind::key_down;
    ev.vk = vk;
    ev.injected = injected;
    {
      std::lock_guard lock(lock_);
      down_.insert(vk);
    }
    feed(ev);
  }
  void key_up(uint32_t vk) {
    platform::KeyboardEvent ev;
    ev.kind = platform::KeyboardEvent::Kind::key_up;
    ev.vk = vk;
    let_go_unseen(vk);
    feed(ev);
  }
  // The key let go with no release reported: only the keyboard's state says so.
  void let_go_unseen(uint32_t vk) {
    std::lock_guard lock(lock_);
    down_.erase(vk);
  }
  // How many times the hotkey thread asked whether a key is down.
  int down_reads() const { return down_reads_.load(); }
  void hotkey(uint32_t id) {
    platform::KeyboardEvent ev;
    ev.kind = platform::KeyboardEvent::Kind::hotkey;
    ev.id = id;
    feed(ev);
  }

  std::map<uint32_t, std::pair<uint32_t, uint32_t>> registered() const {
    std::lock_guard lock(lock_);
    return registered_;
  }
  bool grabbed() const {
    std::lock_guard lock(lock_);
    return grabbed_;
  }

  bool post(platform::KeyMessage message, uint32_t id) override {
    platform::KeyboardEvent ev;
    ev.kind = platform::KeyboardEvent::Kind::message;
    ev.message = message;
    ev.id = id;
    feed(ev);
    return true;
  }
  bool register_hotkey(uint32_t id, uint32_t mods, uint32_t vk) override {
    std::lock_guard lock(lock_);
    if (held_elsewhere.count({mods, vk})) return false;
    registered_[id] = {mods, vk};
    return true;
  }
  void unregister_hotkey(uint32_t id) override {
    std::lock_guard lock(lock_);
    registered_.erase(id);
  }
  bool hook() override { return hook_works; }
  void unhook() override {}
  uint32_t modifiers_down() override { return mods_now; }
  bool key_down_now(uint32_t vk) override {
    ++down_reads_;
    std::lock_guard lock(lock_);
    return down_.count(vk) > 0;
  }
  bool grab_keyboard() override {
    std::lock_guard lock(lock_);
    grabbed_ = grab_works;
    return grabbed_;
  }
  void ungrab_keyboard() override {
    std::lock_guard lock(lock_);
    grabbed_ = false;
  }
  platform::KeyboardEvent wait(std::optional<std::chrono::milliseconds> limit) override {
    std::unique_lock lock(lock_);
    auto ready = [&] { return !queue_.empty(); };
    if (limit) {
      if (!cv_.wait_for(lock, *limit, ready)) return {};
    } else {
      cv_.wait(lock, ready);
    }
    platform::KeyboardEvent ev = queue_.front();
    queue_.pop_front();
    return ev;
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable cv_;
  std::deque<platform::KeyboardEvent> queue_;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> registered_;
  bool grabbed_ = false;
  std::set<uint32_t> down_;
  std::atomic<int> down_reads_{0};
};
