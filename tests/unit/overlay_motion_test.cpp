// The motion command of animated pages: what it keeps of the page's note, and the text
// it writes for the window over faked window facts.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "applog.h"
#include "overlay/overlay_motion.h"
#include "test_util.h"

using nlohmann::ordered_json;

namespace {

// Parses every line of the log as JSON and keeps the flag_motion events in the order they were
// written. A line that is not valid JSON throws here, so the test also fails on a damaged log.
std::vector<ordered_json> motion_lines(const applog::Log& log) {
  std::vector<ordered_json> out;
  std::istringstream in(testutil::read_file(log.path()));
  for (std::string line; std::getline(in, line);) {
    const ordered_json j = ordered_json::parse(line);
    if (j.value("ev", "") == "flag_motion") out.push_back(j);
  }
  return out;
}

// Baseline facts that the cases change one or a few at a time. The expected texts depend on these
// numbers, so a change here means a change in nearly all of them.
MotionFacts facts() {
  MotionFacts f;
  f.self = 0x1200007;
  f.visible = true;
  f.minimised = false;
  f.cloaked = 0;
  // The four style bits add up to the 0x8080028 seen in the expected texts: 0x8, 0x20, 0x80000 and
  // 0x8000000.
  f.exstyle = platform::kWsExTopmost | platform::kWsExTransparent | platform::kWsExLayered | platform::kWsExNoActivate;
  // Left, top, width and height, printed as "rect -40,120 300x260". The negative left stands for a
  // window partly off the left edge.
  f.rect = Rect{-40, 120, 300, 260};
  f.front = platform::ActiveWindow{0x600003, "Openbox", 1920, 1080};
  return f;
}

}  // namespace

TEST(OverlayMotion, NoteKeepsPrintableTextUpTo500Characters) {
  struct Case {
    std::string raw;
    std::string kept;
  };
  const std::string long_note(600, 'n');
  std::string wide;
  // Each round adds one two-byte character, so the text is 520 characters in 1040 bytes, and a
  // limit counted in bytes would cut it at 250 characters.
  for (int i = 0; i < 520; ++i) wide += "\xC3\xA9";
  // In the third case the control bytes go but the printable rest of the escape sequence, "[31m",
  // stays. The literal is split because a hex escape takes in every hex digit after it: "\x7fd"
  // would be one escape, not a delete character followed by d.
  const Case cases[] = {
      {"flag motion: blue led default anim on", "flag motion: blue led default anim on"},
      {long_note, long_note.substr(0, 500)},
      {"a\nb\tc\x1b[31m\x7f" "d\xC2\x9B" "e", "abc[31mde"},
      {wide, wide.substr(0, 1000)},  // 500 characters, not bytes
  };
  for (const Case& c : cases) EXPECT_EQ(motion_note(c.raw), c.kept) << c.raw.substr(0, 40);
}

TEST(OverlayMotion, WindowTextOverFakedFacts) {
  struct Case {
    const char* name;
    std::function<void(MotionFacts&)> change;
    std::string text;
  };
  const Case cases[] = {
      {"another window in front", [](MotionFacts&) {},
       "visible yes minimised no cloaked 0 exstyle 0x8080028 rect -40,120 300x260 | in front: Openbox 1920x1080"},
      {"this window in front", [](MotionFacts& f) { f.front->handle = f.self; },
       "visible yes minimised no cloaked 0 exstyle 0x8080028 rect -40,120 300x260 | in front: Openbox 1920x1080 (this window)"},
      {"minimised, on another desktop, nothing in front",
       [](MotionFacts& f) {
         f.visible = false;
         f.minimised = true;
         f.cloaked = 2;
         f.exstyle = 0;
         f.front.reset();
       },
       "visible no minimised yes cloaked 2 exstyle 0x0 rect -40,120 300x260 | in front: nothing"},
      {"no desktops known", [](MotionFacts& f) { f.cloaked.reset(); },
       "visible yes minimised no cloaked unknown exstyle 0x8080028 rect -40,120 300x260 | in front: Openbox 1920x1080"},
      {"a class with control characters, or none",
       [](MotionFacts& f) { f.front->class_name = "Evil\n\x1b" "Class"; },
       "visible yes minimised no cloaked 0 exstyle 0x8080028 rect -40,120 300x260 | in front: EvilClass 1920x1080"},
      {"a window without a class", [](MotionFacts& f) { f.front->class_name.clear(); },
       "visible yes minimised no cloaked 0 exstyle 0x8080028 rect -40,120 300x260 | in front: nothing 1920x1080"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, since the changes write into it and must not reach the next one.
    MotionFacts f = facts();
    c.change(f);
    EXPECT_EQ(motion_window_text(f), c.text) << c.name;
  }
}

TEST(OverlayMotion, LogsTheNoteAndTheWindowWhenItCouldBeRead) {
  testutil::TempDir dir;
  const applog::Log log = applog::open_overlay_log(dir.path(), "flag");
  run_overlay_motion(log, "flag motion: yellow\x01 led", facts());
  // Without facts the line is still written, with its note but no "window" key.
  run_overlay_motion(log, "flag motion: gone", std::nullopt);
  const auto lines = motion_lines(log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["note"], "flag motion: yellow led");
  // The logged text is compared with the formatter's own result, so the wording is pinned in one
  // place, the table above.
  EXPECT_EQ(lines[0]["window"], motion_window_text(facts()));
  EXPECT_EQ(lines[1]["note"], "flag motion: gone");
  EXPECT_FALSE(lines[1].contains("window"));
}
