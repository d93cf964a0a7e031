#pragma once
// The pending crash of a burst: a burst of crashes gives one crash marker, this long
// after the last of them.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

inline constexpr std::chrono::seconds kCrashNoticeDelay{5};

// Its lock may be taken under the child-table lock, never the reverse.
class CrashNotice {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  // A newer crash replaces a pending one and restarts the delay.
  void set(Instant at, std::string text);
  // The pending text once it is at least the delay old (whole seconds); it is then cleared.
  std::optional<std::string> take_due(Instant now);
  // When the pending text turns due; none when nothing is pending.
  std::optional<Instant> due_at();

 private:
  std::mutex lock_;
  Instant time_{};
  std::optional<std::string> text_;
};
