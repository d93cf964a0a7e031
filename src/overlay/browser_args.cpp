/*
 * Builds the argument string from the fixed arguments plus the environment variable's tokens that
 * pass the allow list, and can rewrite that variable for later reads and child processes.
 */
#include "overlay/browser_args.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/text.h"
#include "common/white_space.h"
#include "webview/engine_env.h"

namespace {

constexpr std::string_view kPortPrefix = "--remote-debugging-port=";

bool is_allowed_port(std::string_view digits) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return false;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    // The limit is tested after each digit, so the value fits 32 bits before the next
    // multiplication and a long run of digits cannot wrap round into the accepted range.
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return false;
  }
  return value >= 1024 && value <= 65535;
}

}  // namespace

bool is_allowed_browser_token(std::string_view token) {
  if (token == "--force-renderer-accessibility") return true;
  if (token.substr(0, kPortPrefix.size()) == kPortPrefix) return is_allowed_port(token.substr(kPortPrefix.size()));
  return false;
}

std::string build_browser_args_from(const std::optional<std::string>& env_value) {
  std::string args(kFixedBrowserArgs);
  if (!env_value || !is_valid_utf8(*env_value)) return args;
  for (std::string_view token : split_white_space(*env_value)) {
    if (!is_allowed_browser_token(token)) continue;
    bool present = false;
    // Compared with the string built so far, fixed part included, so a repeated token is added
    // once, while two different ports are both kept.
    for (std::string_view held : split_white_space(args)) present = present || held == token;
    if (present) continue;
    args += ' ';
    args += token;
  }
  return args;
}

void keep_devtools_port_to_this_process() {
  const char* value = std::getenv(kBrowserArgsEnv);
  if (!value) return;
  setenv(kBrowserArgsEnv, webview::without_devtools_port(value).c_str(), 1);
}

std::string build_browser_args() {
  const char* value = std::getenv(kBrowserArgsEnv);
  return build_browser_args_from(value ? std::optional<std::string>(value) : std::nullopt);
}
