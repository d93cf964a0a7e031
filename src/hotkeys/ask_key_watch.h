#pragma once
// Hold-to-talk for the Engineer's window: the shell tells the window the Ask key's state
// with `askkey down|up|none` lines, one just before each press's "scroll reset", and
// while the key reads down one watch follows it and sends each change until the key is
// released or unreadable, the time limit passes, or the shell shuts down.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

inline constexpr int64_t kAskKeyPollMs = 30;
inline constexpr int64_t kAskKeyWatchMs = 35'000;

// "askkey down", "askkey up", or "askkey none" when the state cannot be read.
std::string ask_key_line(std::optional<bool> down);

struct AskKeyWatchIo {
  std::function<std::optional<bool>()> read;       // the key's state now
  std::function<void(std::string_view line)> send;  // to the Engineer's window
  std::function<int64_t()> now_ms;                 // a steady clock
  // Waits until that time on the clock; false when the watch must end (shutdown).
  std::function<bool(int64_t until_ms)> sleep_until;
};

// At most one watch runs; a press while one runs is followed by it.
class AskKeyWatch {
 public:
  // After a press sent "askkey down": true when the caller is to start a thread that
  // runs `run`; false when the running watch takes the press.
  bool claim();
  // The thread could not be started.
  void unclaim() { running_.store(false); }
  // The watch thread's body.
  void run(const AskKeyWatchIo& io);
  bool running() const { return running_.load(); }

 private:
  std::atomic<bool> running_{false};
  std::atomic<bool> again_{false};  // a press came while the watch ran
};
