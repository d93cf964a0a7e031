#pragma once
// The alert box's pure rules: which outside address it may open, where its hidden
// window is parked, when the system has put it too near a monitor, and what the page's
// title messages mean. No Qt, no I/O.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/geom.h"

inline constexpr std::string_view kAlertBoxLabel = "alert-box";
inline constexpr std::string_view kAlertBoxTitle = "Ombrik Alert Box";
inline constexpr int32_t kAlertBoxW = 800;
inline constexpr int32_t kAlertBoxH = 600;
inline constexpr int32_t kAlertBoxParkOffset = 1800;
inline constexpr int32_t kAlertBoxMonitorMargin = 1000;
inline constexpr size_t kAlertBoxUrlMaxBytes = 2000;
// X keeps window positions in 16 bits: a park spot further left would wrap round to
// the right of the desktop.
inline constexpr int32_t kAlertBoxMinX = -32768;

enum class AlertBoxAddress {
  ok,
  refused,     // not https, nor plain http to this machine: logged
  unparsable,  // passes the prefix but is no absolute address: answered false silently
};

struct AlertBoxAddressCheck {
  AlertBoxAddress verdict = AlertBoxAddress::refused;
  std::string url;  // trimmed; set when ok
};

// Trimmed of Unicode white space; refused when empty, over 2000 bytes, holding any
// white space, or not beginning with "https://", "http://127.0.0.1" or
// "http://localhost" (case counts); then it must parse as an absolute address whose
// scheme is https, or http with the host exactly 127.0.0.1 or localhost, so a host
// that merely begins like one ("http://localhost.example/") is refused too.
AlertBoxAddressCheck check_alert_box_address(std::string_view raw);

// Left of the leftmost work area by the park offset, at the topmost top; (-1800, 0)
// without monitors.
Point alert_box_park_position(const MonitorList& work_areas);

// Whether the window's rectangle comes within the margin of any work area (strictly).
bool alert_box_on_monitor(const Rect& window, const MonitorList& work_areas);

// The state a title message of the page sets; none for a title that is not one.
std::optional<std::string> alert_box_title_state(std::string_view title);
