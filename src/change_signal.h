#pragma once
// The shell's facts that pages show (the children's states, move mode, hide all, the
// panel's rows, ...) tell the pages when they change, so a page reads again then
// instead of asking on a timer. The owner of a fact calls `changed` where it writes it,
// once per real change; the shell connects the sender to its pages at start.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class ChangeSignal {
 public:
  // Gets the topic and its count. Called under this object's lock, so it must take none
  // of the shell's (the pages' sender only queues the signal to the event loop).
  using Send = std::function<void(const std::string& topic, double stamp)>;

  // Set once at start; without it a change is counted and told no one.
  void connect(Send send) {
    std::lock_guard lock(lock_);
    send_ = std::move(send);
  }

  // `topic`'s fact changed: its count goes up by one and the pages hear the new count.
  void changed(const std::string& topic) {
    std::lock_guard lock(lock_);
    const uint64_t count = ++counts_[topic];
    if (send_) send_(topic, static_cast<double>(count));
  }

 private:
  std::mutex lock_;
  std::map<std::string, uint64_t, std::less<>> counts_;
  Send send_;
};

// The topic of what the overlay panel and Home's status show: the children's states and
// move mode, hide all, the panel's rows, selection and group move, the overlays' notices.
inline constexpr const char* kShellTopic = "shell";
// The topic of the Ask the Engineer switch file: the switch the core's engineer tool
// answers for, read by Home's card only when the file changed.
inline constexpr const char* kEngineerTopic = "engineer";
// The topic of the updater's state file: the core's updater role writes it whenever what
// `updater_status` answers changes, so pages read the status on this signal alone.
inline constexpr const char* kUpdaterTopic = "updater";
