// Parsing the shell's control lines and reading them off a pipe.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "overlay/control_lines.h"

namespace {

// These three helpers fill the fields a command does not use with zeros and an empty text. Lines
// are compared whole, so a parser that left a stray value in an unused field would fail.
ControlLine cmd(LineCommand c) { return ControlLine{c, 0, 0, ""}; }
ControlLine move(int32_t x, int32_t y) { return ControlLine{LineCommand::move, x, y, ""}; }
ControlLine with_arg(LineCommand c, const char* arg) { return ControlLine{c, 0, 0, arg}; }

}  // namespace

// Maps each line to the one result it must give; anything not recognised gives `none` instead of
// an error.
TEST(ControlLines, ParsesEachLineAsTheShellWritesIt) {
  const ControlLine none = cmd(LineCommand::none);
  // Keywords match exactly, including case and the single blank in "hide on". "move" skips words
  // that are not 32-bit numbers and then needs exactly two, so "10 abc 20" works and "1 2 3" does
  // not. Extra blanks are dropped for "pitdash" and "askkey", but "scroll  up" becomes "reset", as
  // does any unknown scroll word.
  const std::vector<std::pair<std::string, ControlLine>> cases = {
      {"quit", cmd(LineCommand::quit)},
      {"  quit \t", cmd(LineCommand::quit)},
      {"quit\r", cmd(LineCommand::quit)},
      {"\xC2\xA0quit\xE2\x80\x83", cmd(LineCommand::quit)},  // Unicode blanks trim too
      {"Quit", none},
      {"quit now", none},
      {"crash", cmd(LineCommand::crash)},
      {"hide on", cmd(LineCommand::hide_on)},
      {"hide off", cmd(LineCommand::hide_off)},
      {"hide  on", none},
      {"edit on", cmd(LineCommand::edit_on)},
      {"edit off", cmd(LineCommand::edit_off)},
      {"show", cmd(LineCommand::show)},
      {"move 10 20", move(10, 20)},
      {"move 10 abc 20", move(10, 20)},
      {"move +7 -8", move(7, -8)},
      {"move -50000 0", move(-50000, 0)},
      {"move 10", none},
      {"move 1 2 3", none},
      {"move 10 2147483648", none},  // not a 32-bit number: skipped, one left
      {"move", none},
      {"move10 20", none},
      {"pitdash view", with_arg(LineCommand::pitdash, "view")},
      {"pitdash   use_finish", with_arg(LineCommand::pitdash, "use_finish")},
      {"pitdash clearx", none},
      {"pitdash", none},
      {"scroll up", with_arg(LineCommand::scroll, "up")},
      {"scroll down", with_arg(LineCommand::scroll, "down")},
      {"scroll  up", with_arg(LineCommand::scroll, "reset")},
      {"scroll sideways", with_arg(LineCommand::scroll, "reset")},
      {"scroll", none},
      {"askkey down", with_arg(LineCommand::askkey, "down")},
      {"askkey  up ", with_arg(LineCommand::askkey, "up")},
      {"askkey none", with_arg(LineCommand::askkey, "none")},
      {"askkey held", none},
      {"askkey", none},
      {"", none},
  };
  for (const auto& [line, want] : cases) {
    EXPECT_EQ(parse_control_line(line), want) << "line: [" << line << "]";
  }
}

// Sends raw bytes through a real pipe and collects lines until the reader reports something other
// than a line.
TEST(ControlLines, ReaderSplitsLinesAndEndsOnBadUtf8OrEndOfInput) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"show\nhide on\r\n", {"show", "hide on\r"}},
      {"quit", {"quit"}},  // the last line needs no line feed
      {"a\n\nb\n", {"a", "", "b"}},
      {"show\n\xff\xfe\nquit\n", {"show"}},  // invalid UTF-8 ends the input there
      {"", {}},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread writer([&] {
      // Written in small pieces, so lines arrive split across reads.
      for (size_t i = 0; i < c.bytes.size(); i += 3) {
        const std::string piece = c.bytes.substr(i, 3);
        ASSERT_EQ(write(fds[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
      }
      // Closing the write end is what signals end of input. Without it the reader would wait
      // forever, and a final "quit" with no line feed would never be returned.
      close(fds[1]);
    });
    LineReader reader(fds[0]);
    std::vector<std::string> got;
    std::string line;
    while (reader.next(line) == LineReader::Outcome::line) got.push_back(line);
    // The reader may stop early at invalid UTF-8 while the writer still has bytes to send. Joining
    // first keeps the read end open until then, as writing to a pipe without a reader raises
    // SIGPIPE.
    writer.join();
    close(fds[0]);
    EXPECT_EQ(got, c.lines) << c.bytes;
  }
}
