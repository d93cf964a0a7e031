#include "hotkeys/ask_key_watch.h"

namespace {

// Follows the key from `last` (the line the window has, "" when not known); false when
// told to end.
bool follow(const AskKeyWatchIo& io, std::string last) {
  const int64_t start = io.now_ms();
  for (int64_t next = start + kAskKeyPollMs;; next += kAskKeyPollMs) {
    if (next >= start + kAskKeyWatchMs) {
      if (!io.sleep_until(start + kAskKeyWatchMs)) return false;
      // No longer followed: the window must not keep a held key it cannot see released.
      if (last != ask_key_line(std::nullopt)) io.send(ask_key_line(std::nullopt));
      return true;
    }
    if (!io.sleep_until(next)) return false;
    const std::optional<bool> down = io.read();
    const std::string line = ask_key_line(down);
    if (line != last) io.send(line);
    last = line;
    if (down != true) return true;
  }
}

}  // namespace

std::string ask_key_line(std::optional<bool> down) {
  return down ? (*down ? "askkey down" : "askkey up") : "askkey none";
}

bool AskKeyWatch::claim() {
  again_.store(true);
  return !running_.exchange(true);
}

void AskKeyWatch::run(const AskKeyWatchIo& io) {
  std::string last = ask_key_line(true);
  for (;;) {
    again_.store(false);
    if (!follow(io, last)) break;
    running_.store(false);
    // A press that came meanwhile and found the watch running is followed now, from
    // a state sent afresh, since its "down" may have crossed this watch's last line.
    if (!again_.load() || running_.exchange(true)) return;
    last.clear();
  }
  running_.store(false);
}
