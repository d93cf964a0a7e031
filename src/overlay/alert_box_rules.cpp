/*
 * Judges addresses, window positions and title messages, each from the arguments alone. An address
 * goes through two passes: quick size and prefix tests on the trimmed text, then a small parser
 * whose scheme and host decide. The park spot and the nearness test fit together: 800 of width
 * plus 1000 of margin make the 1800 of offset, so a window that stays where it was parked does not
 * count as near, unless the left limit cut the offset short.
 */
#include "overlay/alert_box_rules.h"

#include <algorithm>
#include <limits>

#include "common/text.h"
#include "common/white_space.h"

namespace {

constexpr std::string_view kTitlePrefix = "OMBRIKAB|";

// Works on whole code points, so white space of several bytes is found too; next_code_point moves
// `pos` on, which is why the loop has no step.
bool has_white_space(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    if (is_white_space(next_code_point(text, pos))) return true;
  }
  return false;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A host as an address may carry it: a bracketed IPv6 literal, or a name without the
// characters that end or corrupt one.
bool valid_host(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    return std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
    });
  }
  return host.find_first_of("#%/:<>?@[\\]^|\"`{}") == std::string_view::npos;
}

bool valid_port(std::string_view port) {
  if (port.empty()) return true;  // "host:" alone names the default port
  // Five digits give at most 99999, so the sum cannot overflow before the range test: "65535"
  // passes and "65536" fails.
  if (port.size() > 5) return false;
  uint32_t n = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  return n <= 65535;
}

struct ParsedAddress {
  std::string scheme;
  std::string host;  // lower case
};

// An absolute http(s) address: "scheme://", an authority with a host, then anything.
// The text has no white space by now; control characters and broken UTF-8 fail.
std::optional<ParsedAddress> parse_address(std::string_view url) {
  if (!is_valid_utf8(url)) return std::nullopt;
  if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return std::nullopt;
  }
  const size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  ParsedAddress out;
  out.scheme = ascii_lower(url.substr(0, sep));
  std::string_view authority = url.substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  std::string_view host = authority;
  std::string_view port;
  const size_t colon = authority.rfind(':');
  // Colons inside brackets belong to the IPv6 literal: "[::1]" stays whole, while "[::1]:8080" is
  // split at the last colon. front() is reached only after a colon was found, hence never on empty
  // text.
  if (colon != std::string_view::npos && (authority.front() != '[' || colon > authority.rfind(']'))) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (!valid_host(host) || !valid_port(port)) return std::nullopt;
  out.host = ascii_lower(host);
  return out;
}

}  // namespace

AlertBoxAddressCheck check_alert_box_address(std::string_view raw) {
  const std::string_view url = trim_white_space(raw);
  // Starts out as refused, so an early return that sets no verdict is a refusal.
  AlertBoxAddressCheck out;
  if (url.empty() || url.size() > kAlertBoxUrlMaxBytes || has_white_space(url) ||
      !(starts_with(url, "https://") || starts_with(url, "http://127.0.0.1") || starts_with(url, "http://localhost"))) {
    return out;
  }
  const auto parsed = parse_address(url);
  if (!parsed) {
    out.verdict = AlertBoxAddress::unparsable;
    return out;
  }
  const bool allowed = parsed->scheme == "https" ||
                       (parsed->scheme == "http" && (parsed->host == "127.0.0.1" || parsed->host == "localhost"));
  if (!allowed) return out;
  out.verdict = AlertBoxAddress::ok;
  out.url = std::string(url);
  return out;
}

Point alert_box_park_position(const MonitorList& work_areas) {
  if (work_areas.empty()) return Point{-kAlertBoxParkOffset, 0};
  int64_t left = std::numeric_limits<int64_t>::max();
  int32_t top = std::numeric_limits<int32_t>::max();
  for (const MonitorRect& a : work_areas) {
    left = std::min<int64_t>(left, a.left);
    top = std::min(top, a.top);
  }
  // With work areas starting at -1920 and 0 the result is -1920 - 1800 = -3720. The subtraction is
  // done in 64 bits and limited before the cast: a left edge of -32000 would give -33800 and
  // becomes -32768.
  return Point{static_cast<int32_t>(std::max<int64_t>(left - kAlertBoxParkOffset, kAlertBoxMinX)), top};
}

bool alert_box_on_monitor(const Rect& window, const MonitorList& work_areas) {
  const int64_t left = window.x, top = window.y;
  const int64_t right = left + window.w, bottom = top + window.h;
  const int64_t m = kAlertBoxMonitorMargin;
  return std::any_of(work_areas.begin(), work_areas.end(), [&](const MonitorRect& a) {
    // For a work area starting at 0, a window 800 wide at -1800 ends at -1000, and 0 - 1000 <
    // -1000 is false: not near. At -1799 it would be.
    return left < a.right + m && a.left - m < right && top < a.bottom + m && a.top - m < bottom;
  });
}

std::optional<std::string> alert_box_title_state(std::string_view title) {
  if (!starts_with(title, kTitlePrefix)) return std::nullopt;
  std::string_view event = title.substr(kTitlePrefix.size());
  // Only the part up to the next "|" is the event, or all the rest without one. "blocked" may
  // carry a suffix, and an unknown or empty event still shows that the page's script is running,
  // so it reads as "connected".
  event = event.substr(0, event.find('|'));
  if (event == "playing") return "playing";
  if (starts_with(event, "blocked")) return "blocked";
  return "connected";
}
