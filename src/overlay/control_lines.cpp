/*
 * Turns a byte stream into commands in two independent steps. The reader gathers chunks in a
 * buffer and hands out one line per call, keeping the bytes after the line feed for the next call.
 * The parser holds no state and maps a line to a command, which stays `none` unless a branch
 * accepts it.
 */
#include "overlay/control_lines.h"

#include <limits>
#include <vector>

#include "common/text.h"
#include "common/white_space.h"
#include "platform/files.h"

namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

bool is_pitdash_key(std::string_view key) {
  static constexpr std::string_view kKeys[] = {"view", "next", "prev", "inc", "dec", "toggle", "use_finish", "clear"};
  for (std::string_view k : kKeys) {
    if (key == k) return true;
  }
  return false;
}

ControlLine parse_control_line(std::string_view raw) {
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  const std::string_view line = trim_white_space(raw);
  ControlLine out;
  if (line == "quit") {
    out.command = LineCommand::quit;
  } else if (line == "crash") {
    out.command = LineCommand::crash;
  } else if (line == "hide on") {
    out.command = LineCommand::hide_on;
  } else if (line == "hide off") {
    out.command = LineCommand::hide_off;
  } else if (line == "edit on") {
    out.command = LineCommand::edit_on;
  } else if (line == "edit off") {
    out.command = LineCommand::edit_off;
  } else if (starts_with(line, "move ")) {
    // Tokens that are no number or do not fit 32 bits are left out, and the count of the rest
    // decides: "move 5 x 7" gives 5 and 7, "move 5" gives `none`.
    std::vector<int32_t> taken;
    for (std::string_view token : split_white_space(line.substr(5))) {
      int64_t v = 0;
      if (parse_i64(token, v) && v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
        taken.push_back(static_cast<int32_t>(v));
      }
    }
    if (taken.size() == 2) {
      out.command = LineCommand::move;
      out.x = taken[0];
      out.y = taken[1];
    }
  } else if (starts_with(line, "pitdash ")) {
    const std::string_view key = trim_white_space(line.substr(8));
    if (is_pitdash_key(key)) {
      out.command = LineCommand::pitdash;
      out.arg = std::string(key);
    }
  } else if (starts_with(line, "scroll ")) {
    out.command = LineCommand::scroll;
    // The whole line is compared, so any other argument means reset.
    out.arg = line == "scroll up" ? "up" : line == "scroll down" ? "down" : "reset";
  } else if (starts_with(line, "askkey ")) {
    const std::string_view state = trim_white_space(line.substr(7));
    if (state == "down" || state == "up" || state == "none") {
      out.command = LineCommand::askkey;
      out.arg = std::string(state);
    }
  } else if (line == "show") {
    out.command = LineCommand::show;
  }
  return out;
}

LineReader::Outcome LineReader::next(std::string& line) {
  for (;;) {
    const size_t lf = buffer_.find('\n');
    // At the end of the input a non-empty remainder counts as a line: "a\nb" gives "a", then "b",
    // then the end.
    if (lf != std::string::npos || (eof_ && !buffer_.empty())) {
      const size_t end = lf == std::string::npos ? buffer_.size() : lf;
      line.assign(buffer_, 0, end);
      buffer_.erase(0, lf == std::string::npos ? end : end + 1);
      if (!is_valid_utf8(line)) {
        // Dropping the buffer and setting the end flag makes each later call return the end too,
        // even if good lines followed.
        buffer_.clear();
        eof_ = true;
        return Outcome::end;
      }
      return Outcome::line;
    }
    if (eof_) return Outcome::end;
    char chunk[4096];
    const auto n = platform::read_some(fd_, chunk, sizeof chunk);
    if (!n) {
      // A failed read ends the input; a line cut short by it is not carried out.
      buffer_.clear();
      eof_ = true;
      return Outcome::end;
    }
    if (*n == 0) {
      // Goes round once more so that a remainder in the buffer is handed out before the end is
      // reported.
      eof_ = true;
      continue;
    }
    buffer_.append(chunk, *n);
  }
}
