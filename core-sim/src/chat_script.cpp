/*
 * Reads a chat script into a list of entries ordered by time. Lines are checked one by one and the
 * first bad one ends the parse with an error, so a caller gets the whole script or none of it.
 */
#include "chat_script.h"

#include <cmath>

#include "files.h"

namespace core_sim {

namespace {
constexpr size_t kMaxLines = 10'000;
// One day in seconds, the last moment a line may name.
constexpr double kMaxAtS = 86'400;
}  // namespace

Result<ChatScript> parse_chat_script(std::string_view content) {
  content = strip_bom(content);
  ChatScript out;
  size_t start = 0, number = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    const std::string_view line = content.substr(start, end - start);
    start = end + 1;
    ++number;
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    const std::string where = "chat script line " + std::to_string(number) + ": ";
    // Text that does not parse becomes null and so fails the same object check as a valid `5`.
    const json obj = parse_json_text(line).value_or(json());
    if (!obj.is_object()) return Error{where + "not a JSON object"};
    const auto at = obj.find("at_s");
    if (at == obj.end() || !at->is_number() || !std::isfinite(at->get<double>()) || at->get<double>() < 0 ||
        at->get<double>() > kMaxAtS) {
      return Error{where + "needs \"at_s\", seconds after the start"};
    }
    ChatScriptLine sl;
    // Order is compared after rounding to milliseconds: 1.0004 followed by 1.0001 passes, as both
    // become 1000. Equal times are allowed.
    sl.at_ms = std::llround(at->get<double>() * 1000);
    if (!out.empty() && sl.at_ms < out.back().at_ms) return Error{where + "\"at_s\" goes back"};
    const auto message = obj.find("message");
    const auto status = obj.find("status");
    const auto restart = obj.find("restart");
    // Counts keys, not values, so a `"status": null` is present here and refused further down.
    const int parts = (message != obj.end()) + (status != obj.end()) + (restart != obj.end());
    if (parts != 1) return Error{where + "needs one of \"message\", \"status\" and \"restart\""};
    if (message != obj.end()) {
      if (!message->is_object()) return Error{where + "\"message\" is an object"};
      sl.message = *message;
    } else if (status != obj.end()) {
      if (!status->is_object()) return Error{where + "\"status\" is an object of platforms"};
      for (const auto& [platform, keys] : status->items()) {
        if (!keys.is_object()) return Error{where + "the status of " + platform + " is an object"};
      }
      sl.status = *status;
    } else {
      if (*restart != json(true)) return Error{where + "\"restart\" is true"};
      sl.restart = true;
    }
    // Checked before adding, so 10,000 entries pass and one more fails; blank lines do not count.
    if (out.size() == kMaxLines) return Error{where + "too many lines"};
    out.push_back(std::move(sl));
  }
  return out;
}

Result<ChatScript> load_chat_script(const std::filesystem::path& path) {
  const auto content = read_file(path);
  if (!content) return Error{"cannot read the chat script " + path.string()};
  return parse_chat_script(*content);
}

}  // namespace core_sim
