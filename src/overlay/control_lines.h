#pragma once
// The lines the shell writes to an overlay process's standard input: reading them
// one by one and telling which command each one is.

#include <cstdint>
#include <string>
#include <string_view>

enum class LineCommand { none, quit, crash, hide_on, hide_off, edit_on, edit_off, move, pitdash, scroll, show, askkey };

struct ControlLine {
  LineCommand command = LineCommand::none;
  int32_t x = 0;    // move
  int32_t y = 0;    // move
  std::string arg;  // the pit-dash key, the scroll direction (up, down, reset), the Ask key state (down, up, none)
  bool operator==(const ControlLine&) const = default;
};

// One line without its line feed; a carriage return before it is dropped here. A line
// that matches no command, or one with bad arguments, gives `none`.
ControlLine parse_control_line(std::string_view line);

// The pit-dash keys a `pitdash` line may carry.
bool is_pitdash_key(std::string_view key);

// Reads lines from a descriptor. A read that gives no bytes, a read error and a line
// that is not valid UTF-8 all end the input; a last line without a line feed still
// counts as a line.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  enum class Outcome { line, end };
  Outcome next(std::string& line);

 private:
  int fd_;
  std::string buffer_;
  bool eof_ = false;
};
