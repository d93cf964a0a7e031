#pragma once
// The core's chat followed natively for the pages of this process: a loopback request
// costs microseconds here, where a page's poll wakes its whole engine. While a page reads
// (it read within the last kChatFollowKeepMs), the core is asked every pass for what is
// new; when something changed, the pages get a "chat" change signal and read once with
// `chat_news`, which answers in the core's own form ({seq, messages}) from what was kept.
// The alerts player also has the alerts' mute followed and its alert box's state word
// reported to the core.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

#include "webview/commands.h"

// A page that stopped reading for this long is no longer followed for. Longer than a
// minute: the engine may run a hidden page's timers (its safety-net read) only once a
// minute, and the signal is what wakes it sooner.
inline constexpr int64_t kChatFollowKeepMs = 90000;
// The alert box's unchanged state word is sent again after this long, so a core that
// started over learns it.
inline constexpr int64_t kChatFollowBoxResendMs = 5000;
// As many messages as the core keeps.
inline constexpr size_t kChatFollowKept = 200;

// The chat as the core last answered it: its place and the messages it still holds.
class ChatMemory {
 public:
  // Takes one answer of the core to "since=<place()>"; whether the place moved (new
  // messages, or a core that started over, which drops what was kept). An answer that is
  // not the core's form changes nothing.
  bool take(const nlohmann::json& answer);
  // The core's form for a reader at `since`: the place and the kept messages after it.
  nlohmann::json since(int64_t since) const;
  std::optional<int64_t> place() const { return place_; }

 private:
  std::optional<int64_t> place_;
  std::deque<nlohmann::json> kept_;
};

struct ChatFollowOptions {
  std::chrono::milliseconds every{1000};  // between two passes while followed
  bool mute = false;                      // also follow /ombrik/alerts/state's mute
  // When set, the alert box's word ("" reads as "off") goes to the core when it changes
  // and every kChatFollowBoxResendMs.
  std::function<std::string()> box_word;
};

// The effects, handed in so the follower runs against a fake core and clock in tests.
struct ChatFollowEnv {
  // The core's port, read again each pass (the core may move).
  std::function<std::optional<uint16_t>()> port;
  // The body of a 200 answer to GET `path`; none otherwise. `from_pages`: the request
  // carries our pages' origin (a report only the alerts player sends).
  std::function<std::optional<std::string>(uint16_t port, const std::string& path, bool from_pages)> get;
  std::function<int64_t()> now_ms;  // a steady clock
  // Tells the pages that what `chat_news` answers changed; `stamp` grows with each change.
  std::function<void(double stamp)> changed;
};

class ChatFollower {
 public:
  ChatFollower(ChatFollowOptions options, ChatFollowEnv env);

  // What a page reads: the core's form after `since` (none: only the place), with
  // "muted" when the mute is followed; null while the core does not answer. Asks the
  // core first when the last pass is older than one interval and no pass is under way
  // (one under way is not waited for), and keeps the follower passing for
  // kChatFollowKeepMs. From any thread.
  nlohmann::json read(std::optional<int64_t> since);

  // One pass, unless one is under way: asks the core, keeps what is new, signals a
  // change. From any thread.
  void pass();

  // Passes every interval while a page reads, sleeping otherwise, until `stop`.
  void run(std::stop_token stop);

  // Whether a page read recently enough to be followed for.
  bool wanted() const;

 private:
  bool wanted_locked() const;
  // A pass with `lock` held on entry and on return, released while the core is asked;
  // false when another pass was under way.
  bool pass_once(std::unique_lock<std::mutex>& lock);

  ChatFollowOptions options_;
  ChatFollowEnv env_;
  // Over the follower's state, never over a request to the core: a read never waits
  // for the core.
  mutable std::mutex lock_;
  std::condition_variable_any wake_;  // a page read after a rest, or a pass ended
  bool passing_ = false;              // one pass at a time asks the core
  ChatMemory memory_;
  bool answered_ = false;  // the last pass had the core's answer
  std::optional<bool> muted_;
  std::optional<int64_t> last_pass_ms_;
  std::optional<int64_t> last_read_ms_;
  std::string box_sent_;
  std::optional<int64_t> box_sent_ms_;
  double stamp_ = 0;
};

// The effects of this process: the core's port from the settings and the core's port
// files, loopback requests, the steady clock and the pages' change signal.
ChatFollowEnv system_chat_follow_env(const std::filesystem::path& app_dir);

// `chat_news {since}` for the pages (since: a number; none or null for the place only).
// The process's one follower is made at the first read and handed to `start`, which
// runs its passes on a thread of its own.
void add_chat_news_command(webview::CommandTable& table, ChatFollowOptions options, ChatFollowEnv env,
                           std::function<void(std::shared_ptr<ChatFollower>)> start);
