// The Pit Limiter's on-screen command: what it keeps of the page's texts, when it lifts
// the window, what it logs in which order, and which overlays its probe names.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "applog.h"
#include "overlay/pitlimiter_onscreen.h"
#include "test_util.h"

using nlohmann::ordered_json;

namespace {

// Each call reads the log from its start, so a later call also returns the lines of earlier runs.
// ordered_json keeps the keys as written; plain json would sort them and the check of their order
// would prove nothing. A line that is not JSON throws and fails the test.
std::vector<ordered_json> log_lines(const applog::Log& log) {
  std::vector<ordered_json> out;
  std::istringstream in(testutil::read_file(log.path()));
  for (std::string line; std::getline(in, line);) {
    const ordered_json j = ordered_json::parse(line);
    if (j.value("ev", "") == "pitlimiter_onscreen") out.push_back(j);
  }
  return out;
}

platform::StackedWindow stacked(std::string label, bool visible, Rect r) {
  platform::StackedWindow w;
  w.label = std::move(label);
  w.visible = visible;
  w.rect = r;
  return w;
}

}  // namespace

TEST(PitlimiterOnscreen, KeepsTheStateAndThePageClean) {
  struct Case {
    std::string raw;
    std::string state;
    std::string page;
  };
  // The state drops the space and the punctuation but keeps the underscore, and is cut at 20
  // characters. The page text keeps both and the é, and loses control characters: newline, 0x01,
  // 0x7F and U+0085 (the bytes C2 85). The literals are split because a hex escape takes in every
  // hex digit that follows it.
  const Case cases[] = {
      {"to_box", "to_box", "to_box"},
      {"to box;\"x\"\n", "toboxx", "to box;\"x\""},
      {std::string(25, 'b'), std::string(20, 'b'), std::string(25, 'b')},
      {"a\x01" "b\x7f" "c\xC2\x85" "d\xC3\xA9", "abcd", "abcd\xC3\xA9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(onscreen_state(c.raw), c.state) << c.raw;
    EXPECT_EQ(onscreen_page(c.raw), c.page) << c.raw;
  }
  // 200 characters, not bytes: a two-byte character counts once.
  std::string wide;
  for (int i = 0; i < 250; ++i) wide += "\xC3\xA9";
  // 250 characters make 500 bytes here; the 200 kept are the first 400.
  EXPECT_EQ(onscreen_page(wide), wide.substr(0, 400));
}

TEST(PitlimiterOnscreen, RaisesOncePerShowInAPitState) {
  OnscreenMemory m;
  struct Step {
    const char* label;
    bool shown;
    const char* state;
    bool raise;
  };
  // The steps share one memory, so their order counts. A hide arms the next show. overlay-other
  // raises while the pit limiter is shown, so labels are remembered apart. Near the end a show
  // begins in the state hidden: that raises nothing but uses up the show, and to_box after it no
  // longer raises.
  const Step steps[] = {
      {"overlay-pitlimiter", true, "to_box", true},   {"overlay-pitlimiter", true, "brake", false},
      {"overlay-pitlimiter", false, "hidden", false}, {"overlay-pitlimiter", true, "in_box", true},
      {"overlay-pitlimiter", false, "hidden", false}, {"overlay-pitlimiter", true, "in_box", true},
      {"overlay-other", true, "go", true},            {"overlay-pitlimiter", false, "hidden", false},
      {"overlay-pitlimiter", true, "hidden", false},  {"overlay-pitlimiter", true, "to_box", false},
  };
  int i = 0;
  for (const Step& s : steps) EXPECT_EQ(m.take(s.label, s.shown, s.state), s.raise) << "step " << i++;
}

TEST(PitlimiterOnscreen, TheProbeNamesVisibleOverlappingOverlaysOfTheProgram) {
  const Rect own{100, 100, 336, 150};
  // The panel covers x 100 to 435, so the fuel window at 436 shares no pixel with it. An empty
  // label stands for another program's window. Names lose the overlay- prefix, spaces, slashes and
  // dots, and the second overlay-test adds no second name.
  const std::vector<platform::StackedWindow> above = {
      stacked("overlay-test", true, {0, 0, 800, 600}),
      stacked("overlay-relative", false, {100, 100, 300, 300}),
      stacked("overlay-fuel", true, {436, 100, 100, 100}),  // touches the edge only
      stacked("overlay-pitlimiter", true, own),
      stacked("", true, {0, 0, 1920, 1080}),
      stacked("settings-fuel", true, {0, 0, 1920, 1080}),
      stacked("overlay-data blocks/../x", true, {150, 150, 10, 10}),
      stacked("overlay-test", true, {120, 120, 10, 10}),
  };
  EXPECT_EQ(covering_overlays("overlay-pitlimiter", own, above), "test datablocksx");
  EXPECT_EQ(covering_overlays("overlay-pitlimiter", own, {}), "none");
  EXPECT_EQ(monitor_text(platform::WindowMonitor{"HDMI-1 (main)", {1920, 0, 2560, 1440}}), "HDMI1main 2560x1440 at 1920,0");
  EXPECT_EQ(monitor_text(std::nullopt), "unknown");
}

TEST(PitlimiterOnscreen, LogsAShowInOrderWithTheProbeBeforeAndAfterTheRaise) {
  testutil::TempDir dir;
  const applog::Log log = applog::open_overlay_log(dir.path(), "pitlimiter");
  OnscreenMemory memory;
  std::vector<platform::StackedWindow> stack = {stacked("overlay-test", true, {0, 0, 800, 800})};
  int raises = 0;
  OnscreenWindow w;
  w.label = "overlay-pitlimiter";
  w.monitor = [] { return std::optional<platform::WindowMonitor>(platform::WindowMonitor{"screen", {0, 0, 1280, 1024}}); };
  w.has_handle = [] { return true; };
  w.rect = [] { return std::optional<Rect>(Rect{60, 600, 336, 160}); };
  w.visible = [] { return true; };
  // Reads the list afresh on each call; the raise below empties it, so the probe finds test before
  // and nothing after.
  w.above = [&] { return stack; };
  w.raise = [&] {
    ++raises;
    stack.clear();
    return true;
  };
  run_pitlimiter_onscreen(log, memory, w, true, "to_box", "opacity=1 wrap_hidden=false panel=336x160\n");
  run_pitlimiter_onscreen(log, memory, w, true, "brake", "again");
  // Logs nothing but ends the show, so the go that follows raises a second time.
  run_pitlimiter_onscreen(log, memory, w, false, "hidden", "gone");
  run_pitlimiter_onscreen(log, memory, w, true, "go", "back");

  const auto lines = log_lines(log);
  ASSERT_EQ(lines.size(), 3u) << "a hide logs nothing";
  std::vector<std::string> keys;
  for (const auto& [k, v] : lines[0].items()) keys.push_back(k);
  const std::vector<std::string> order = {"state", "page", "raise", "monitor", "visible",
                                          "rect",  "above_before", "raised", "above_after"};
  // Only the last nine keys are compared, since the line also holds ev. Without this check a
  // shorter list would put the start of the range before begin().
  ASSERT_GE(keys.size(), order.size());
  EXPECT_EQ(std::vector<std::string>(keys.end() - order.size(), keys.end()), order);
  EXPECT_EQ(lines[0]["page"], "opacity=1 wrap_hidden=false panel=336x160");
  EXPECT_EQ(lines[0]["monitor"], "screen 1280x1024 at 0,0");
  EXPECT_EQ(lines[0]["rect"], "60,600 336x160");
  EXPECT_EQ(lines[0]["raise"], true);
  EXPECT_EQ(lines[0]["above_before"], "test");
  EXPECT_EQ(lines[0]["raised"], true);
  EXPECT_EQ(lines[0]["above_after"], "none");
  EXPECT_EQ(lines[1]["raise"], false);
  // Nothing lies above the panel by now, yet raised is false: it takes a raise in this same call.
  EXPECT_EQ(lines[1]["raised"], false);
  EXPECT_EQ(lines[2]["raise"], true);
  EXPECT_EQ(raises, 2);

  // Without a native handle only the first four fields are known.
  w.has_handle = [] { return false; };
  // Ends the running show; otherwise to_exit would belong to it and raise would be false.
  run_pitlimiter_onscreen(log, memory, w, false, "hidden", "");
  run_pitlimiter_onscreen(log, memory, w, true, "to_exit", "");
  const auto more = log_lines(log);
  ASSERT_EQ(more.size(), 4u);
  EXPECT_FALSE(more[3].contains("rect"));
  EXPECT_EQ(more[3]["raise"], true);
}

// `raised` is what the window did, read from the probe after the raise: a window kept
// above the panel (the Blind Spot's walls are, by design) leaves it not raised.
TEST(PitlimiterOnscreen, RaisedSaysWhetherTheRaiseLeftThePanelUncovered) {
  const Rect own{60, 600, 336, 160};
  struct Case {
    const char* what;
    bool raise_taken;
    std::vector<platform::StackedWindow> after;  // the windows above once the raise is done
    bool raised;
    std::string above_after;
  };
  // raised needs an accepted raise and no visible window over the panel, which spans x 60 to 395;
  // a window at 400 is beside it. The other program's window gives false although above_after
  // reads none, because that text names only the program's overlays.
  const Case cases[] = {
      {"nothing above", true, {}, true, "none"},
      {"the Blind Spot kept over the panel", true, {stacked("overlay-blindspot", true, {0, 0, 1280, 1024})}, false,
       "blindspot"},
      {"another program's window over it", true, {stacked("", true, {100, 650, 50, 50})}, false, "none"},
      {"a window above beside it", true, {stacked("overlay-blindspot", true, {400, 600, 100, 100})}, true, "none"},
      {"a hidden window above", true, {stacked("overlay-blindspot", false, own)}, true, "none"},
      {"the raise refused", false, {}, false, "none"},
  };
  for (const Case& c : cases) {
    testutil::TempDir dir;
    const applog::Log log = applog::open_overlay_log(dir.path(), "pitlimiter");
    OnscreenMemory memory;
    std::vector<platform::StackedWindow> stack = {stacked("overlay-test", true, {0, 0, 800, 800})};
    OnscreenWindow w;
    w.label = "overlay-pitlimiter";
    w.monitor = [] { return std::optional<platform::WindowMonitor>(); };
    w.has_handle = [] { return true; };
    w.rect = [&] { return std::optional<Rect>(own); };
    w.visible = [] { return true; };
    w.above = [&] { return stack; };
    w.raise = [&] {
      // Replaced even where the raise is refused, so in that row only the returned false can make
      // raised false.
      stack = c.after;
      return c.raise_taken;
    };
    run_pitlimiter_onscreen(log, memory, w, true, "to_box", "");
    const auto lines = log_lines(log);
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_EQ(lines[0]["raise"], true) << c.what;
    EXPECT_EQ(lines[0]["above_before"], "test") << c.what;
    EXPECT_EQ(lines[0]["raised"], c.raised) << c.what;
    EXPECT_EQ(lines[0]["above_after"], c.above_after) << c.what;
  }
}
