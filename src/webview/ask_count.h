#pragma once
// How often each page asks its process something through the page bridge, for the
// benchmark of the program at rest. Off unless OMBRIK_ASK_COUNT=SECONDS is set when the
// application starts; off, the bridge only tests a null pointer per call. On, every
// SECONDS (and as the application ends) the process logs one `page_asks` line per page
// with the asks since the last line, over how long, and by command.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webview {

// The interval in seconds OMBRIK_ASK_COUNT's text names, or nothing (off) when it is
// missing, not a whole number or outside 1..3600.
std::optional<int> ask_count_interval(const char* text);

class AskCount {
 public:
  struct PageAsks {
    std::string page;
    uint64_t asks = 0;
    int64_t ms = 0;          // the span the asks were counted over
    std::string commands;    // "name=count" by command, in name order, space separated
  };

  explicit AskCount(int64_t now_ms) : since_ms_(now_ms) {}

  // A page's bridge was made: it gets a line even if it never asks.
  void page(const std::string& label);
  void ask(const std::string& label, std::string_view command);
  // The lines for the span up to `now_ms`, one per page seen, and a new span begins.
  std::vector<PageAsks> take(int64_t now_ms);

 private:
  std::map<std::string, std::map<std::string, uint64_t, std::less<>>> pages_;
  int64_t since_ms_;
};

// The running application's counter, or null when counting is off. Only on the event
// loop's thread.
AskCount* ask_count();

namespace detail {
// Set by the application as it starts (null: off) and cleared as it ends.
void set_ask_count(AskCount* count);
}  // namespace detail

}  // namespace webview
