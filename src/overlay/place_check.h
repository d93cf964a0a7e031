#pragma once
// Putting an overlay window back on its stored place when it has drifted: when the
// shell shows or unhides it, and when its page asks.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "applog.h"

// Does nothing in move mode or during a drag, without a window, or when the settings
// file cannot be read. Logs "position_drift" when it moves the window back, then
// "position_restore".
void place_check(const std::filesystem::path& root, const applog::Log& log, std::string_view source);

// `reconnect` and `session_change` as given; any other page source is `page`.
std::string_view place_check_label(std::string_view source);

// Page requests closer than one second to the last accepted one are dropped.
class PlaceCheckThrottle {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  bool accept(Instant now);

 private:
  std::mutex lock_;
  std::optional<Instant> last_;
};

// The page command `overlay_place_check`: throttled, then `place_check`.
void overlay_place_check(const std::filesystem::path& root, const applog::Log& log, std::string_view source);
