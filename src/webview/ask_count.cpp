/*
 * Keeps a tally per page label and command name that grows with each ask, until take() turns it
 * into report lines and starts the next span.
 */
#include "webview/ask_count.h"

#include <charconv>
#include <cstring>

namespace webview {

namespace {
AskCount* g_count = nullptr;
}  // namespace

std::optional<int> ask_count_interval(const char* text) {
  if (!text) return std::nullopt;
  const char* end = text + std::strlen(text);
  int secs = 0;
  const auto [ptr, ec] = std::from_chars(text, end, secs);
  // The end check refuses trailing text and the range check a zero: "60" gives 60, "60s" and "0"
  // give nothing.
  if (ec != std::errc() || ptr != end || secs < 1 || secs > 3600) return std::nullopt;
  return secs;
}

void AskCount::page(const std::string& label) { pages_.try_emplace(label); }

void AskCount::ask(const std::string& label, std::string_view command) {
  auto& by_command = pages_[label];
  const auto it = by_command.find(command);
  if (it != by_command.end()) {
    ++it->second;
  } else {
    by_command.emplace(std::string(command), 1);
  }
}

std::vector<AskCount::PageAsks> AskCount::take(int64_t now_ms) {
  std::vector<PageAsks> out;
  for (auto& [label, by_command] : pages_) {
    PageAsks line{label, 0, now_ms - since_ms_, {}};
    for (const auto& [name, n] : by_command) {
      line.asks += n;
      if (!line.commands.empty()) line.commands += ' ';
      line.commands += name + "=" + std::to_string(n);
    }
    // Only the counts go. The label stays, so a page that asks nothing in the next span still gets
    // a line, with 0 asks.
    by_command.clear();
    out.push_back(std::move(line));
  }
  since_ms_ = now_ms;
  return out;
}

AskCount* ask_count() { return g_count; }

void detail::set_ask_count(AskCount* count) { g_count = count; }

}  // namespace webview
