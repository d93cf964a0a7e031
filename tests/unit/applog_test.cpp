/*
 * Checks the log lines byte by byte, the rotation of log files by size, and the cutting and
 * cleaning of text that a page hands to the log. Line bytes are compared whole through
 * build_log_line, which takes the time as an argument; the tests that go through an opened log
 * look for fragments, count lines or compare the rotated files instead. Each test that writes has
 * its own TempDir, and rotation is provoked by planting a file of a chosen size before the next
 * log call.
 */
#include "applog.h"

#include <gtest/gtest.h>

#include "test_util.h"

using applog::Field;
using applog::Fields;
using applog::Level;
using testutil::read_file;
using testutil::TempDir;
using testutil::write_file;

TEST(AppLog, LineBytes) {
  struct Case {
    const char* what;
    Level level;
    std::string event;
    Fields fields;
    std::string expected;
  };
  // Raw literals show escapes as they stand in the JSON, while ordinary literals are used where a
  // real byte must appear, such as DEL, which passes through unescaped. Redaction goes by the
  // field's name, whatever its case or value type: "Bearer_Id" with 5 is hidden, but the value
  // "token" under "name" is kept.
  const std::vector<Case> cases = {
      {"no fields", Level::info, "start", {}, R"({"ts":42,"level":"info","ev":"start"})"},
      {"escapes", Level::warn, "e", {{"t", std::string("q\"b\\t\tc\x01")}},
       R"({"ts":42,"level":"warn","ev":"e","t":"q\"b\\t\tc\u0001"})"},
      {"newlines, form feed and DEL", Level::info, "e", {{"t", std::string("a\nb\rc\fd\x7f")}},
       "{\"ts\":42,\"level\":\"info\",\"ev\":\"e\",\"t\":\"a\\nb\\rc\\u000cd\x7f\"}"},
      {"integers and booleans in order", Level::error, "e", {{"n", -42}, {"b", true}, {"f", false}},
       R"({"ts":42,"level":"error","ev":"e","n":-42,"b":true,"f":false})"},
      {"redacted by name, any kind", Level::info, "e",
       {{"hotkey", "Ctrl+Shift+H"}, {"Bearer_Id", 5}, {"api-key", true}, {"name", "token"}},
       R"({"ts":42,"level":"info","ev":"e","hotkey":"[redacted]","Bearer_Id":"[redacted]","api-key":"[redacted]","name":"token"})"},
      {"a secret settings member under its own name", Level::info, "e",
       {{"alert_box_url", "https://box.example/?k=s3cret"}, {"url", "https://example.com/"}},
       R"({"ts":42,"level":"info","ev":"e","alert_box_url":"[redacted]","url":"https://example.com/"})"},
      {"non-ASCII kept, broken UTF-8 replaced", Level::info, "e", {{"t", std::string("é\xff")}},
       "{\"ts\":42,\"level\":\"info\",\"ev\":\"e\",\"t\":\"é\xEF\xBF\xBD\"}"},
  };
  for (const auto& c : cases) {
    // The builder ends the line itself, so the table leaves the newline out.
    EXPECT_EQ(applog::build_log_line(42, c.level, c.event, c.fields), c.expected + "\n") << c.what;
  }
}

TEST(AppLog, WritesLinesAndCreatesFolder) {
  TempDir dir;
  const auto log = applog::open_log(dir / "logs", "shell", 2000000, 5);
  EXPECT_FALSE(std::filesystem::exists(dir / "logs")) << "opening touches nothing";
  applog::log_info(log, "one", {{"n", 1}});
  applog::log_overlay_crash(log);
  const std::string text = read_file(dir / "logs/shell.log");
  EXPECT_NE(text.find(R"("level":"info","ev":"one","n":1})"), std::string::npos);
  EXPECT_NE(text.find(R"("level":"warn","ev":"overlay_crash"})"), std::string::npos);
  // Two calls give exactly two newlines, so neither call adds a blank or extra line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST(AppLog, RotatesAtLimitWithMissingAndFullBackups) {
  TempDir dir;
  const auto log = applog::open_log(dir.path(), "shell", 100, 3);
  EXPECT_EQ(applog::rotated_log_path(log, 2), dir / "shell.2.log");

  // First rotation: no backups exist yet.
  write_file(dir / "shell.log", std::string(100, 'a'));
  // At exactly 100 bytes the limit is already reached: the old content moves away whole before the
  // new line starts a fresh file.
  applog::log_info(log, "next");
  EXPECT_EQ(read_file(dir / "shell.1.log"), std::string(100, 'a'));
  EXPECT_NE(read_file(dir / "shell.log").find("\"next\""), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "shell.2.log"));

  // Full set: the oldest goes, every other backup moves up by one.
  write_file(dir / "shell.log", std::string(150, 'L'));
  // Each backup's content names its starting place, so a skipped or overwritten move would show: 1
  // lands in 2, 2 in 3, and the old 3 is gone.
  write_file(dir / "shell.1.log", "1");
  write_file(dir / "shell.2.log", "2");
  write_file(dir / "shell.3.log", "3");
  applog::log_info(log, "again");
  EXPECT_EQ(read_file(dir / "shell.1.log"), std::string(150, 'L'));
  EXPECT_EQ(read_file(dir / "shell.2.log"), "1");
  EXPECT_EQ(read_file(dir / "shell.3.log"), "2");
  EXPECT_FALSE(std::filesystem::exists(dir / "shell.4.log"));

  // Below the limit nothing rotates; the file may pass the limit by one line.
  write_file(dir / "shell.log", std::string(99, 'x'));
  applog::log_info(log, "fits");
  // The 150 bytes from the previous rotation are still here, which shows that the 99-byte file was
  // appended to and not moved.
  EXPECT_EQ(read_file(dir / "shell.1.log"), std::string(150, 'L'));
  EXPECT_GT(std::filesystem::file_size(dir / "shell.log"), 100u);
}

TEST(AppLog, StemlessFileRotatesAsLog) {
  TempDir dir;
  const auto log = applog::open_log(dir.path(), "", 10, 2);
  EXPECT_EQ(applog::rotated_log_path(log, 1), dir / "log.1.log");
}

TEST(AppLog, ConcurrentWritersOfOneFileKeepEveryLineWhole) {
  TempDir dir;
  constexpr int kThreads = 4;
  // 800 lines of roughly 60 bytes fill about a dozen files of 4000 bytes, well under the 50
  // backups, so no line is rotated out of existence and the final count can be exact.
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Separate log objects for the same file, as the shell's side threads hold them.
      const auto log = applog::open_log(dir.path(), "shell", 4000, 50);
      for (int i = 0; i < kLines; ++i) applog::log_info(log, "line", {{"t", t}, {"i", i}});
    });
  }
  for (auto& th : threads) th.join();
  size_t lines = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string text = read_file(entry.path());
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      ++lines;
      EXPECT_EQ(line.front(), '{');
      EXPECT_EQ(line.back(), '}');
    }
  }
  EXPECT_EQ(lines, static_cast<size_t>(kThreads * kLines)) << "every line lands whole in one of the files";
}

TEST(AppLog, UiNoteText) {
  const std::string printable500(500, 'x');
  struct Case {
    std::string msg;
    std::string note;
  };
  // The cut counts characters, not bytes: 299 y's and the two-byte ñ make 300, so only the z is
  // dropped. "\x85" and "b" are separate literals because b is a hex digit and would otherwise
  // join the escape.
  const std::vector<Case> cases = {
      {printable500, std::string(300, 'x')},
      {"\x01\x02\n\t", ""},
      {"setup: ok\n", "setup: ok"},
      // C1 controls (U+0080..U+009F) go too; other non-ASCII characters count as one each.
      {"a\xC2\x85" "b", "ab"},
      {std::string(299, 'y') + "ñz", std::string(299, 'y') + "ñ"},
  };
  for (const auto& c : cases) EXPECT_EQ(applog::cut_page_text(c.msg), c.note);

  TempDir dir;
  const auto log = applog::open_log(dir.path(), "shell", 2000000, 5);
  applog::ui_note(log, "bind popup: \x01hi");
  EXPECT_NE(read_file(dir / "shell.log").find(R"("ev":"ui_note","note":"bind popup: hi"})"),
            std::string::npos);
}
