// Hold-to-talk for the Engineer's window: the shell's `askkey` lines on a press, the
// watch that follows a held key (on a fake key and clock), the held key as the hotkey
// thread keeps it (on a fake keyboard) and the window's `ask_key_down`.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "actions/action_dispatch.h"
#include "common/thread_set.h"
#include "fake_keyboard_input.h"
#include "hotkeys/ask_key.h"
#include "hotkeys/ask_key_watch.h"
#include "hotkeys/hotkey_thread.h"
#include "overlay/ask_key_state.h"
#include "test_util.h"
#include "webview/commands.h"

namespace {

using json = nlohmann::json;

// The watch on a fake clock: `key` gives the key's state at each time, and the shell
// shuts down at `stop_at`.
struct FakeWatch {
  std::function<std::optional<bool>(int64_t)> key;
  int64_t stop_at = INT64_MAX;
  int64_t now = 0;
  int reads = 0;
  std::vector<std::pair<int64_t, std::string>> sent;
  std::function<void()> on_read;  // a press arriving while the watch runs

  AskKeyWatchIo io() {
    AskKeyWatchIo io;
    io.read = [this] {
      ++reads;
      if (on_read) on_read();
      return key(now);
    };
    io.send = [this](std::string_view line) { sent.emplace_back(now, std::string(line)); };
    io.now_ms = [this] { return now; };
    io.sleep_until = [this](int64_t until) {
      EXPECT_GT(until, now);  // never a busy loop
      now = until;
      return now < stop_at;
    };
    return io;
  }
};

std::function<std::optional<bool>(int64_t)> down_until(int64_t ms, std::optional<bool> then) {
  return [ms, then](int64_t t) { return t < ms ? std::optional<bool>(true) : then; };
}

}  // namespace

TEST(AskKeyLines, APressSendsTheKeysStateBeforeTheAskLine) {
  struct Case {
    const char* name;
    std::string source;
    std::optional<bool> key;
    bool running;  // the window takes lines
    std::vector<std::string> lines;
    int watches;
  };
  const std::vector<Case> cases = {
      {"held key", "key", true, true, {"askkey down", "scroll reset"}, 1},
      {"tapped and already up", "key", false, true, {"askkey up", "scroll reset"}, 0},
      {"unreadable key", "key", std::nullopt, true, {"askkey none", "scroll reset"}, 0},
      {"Stream Deck, whatever the key reads", "stream deck", true, true, {"askkey up", "scroll reset"}, 0},
      {"no window to follow", "key", true, false, {"askkey down", "scroll reset"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    int watches = 0;
    ActionOps ops;
    ops.engineer_on = [] { return true; };
    ops.send_line = [&](std::string_view child, std::string_view line) {
      EXPECT_EQ(child, "ask_engineer");
      lines.emplace_back(line);
      return c.running;
    };
    ops.ask_key_state = [&] { return c.key; };
    ops.watch_ask_key = [&] { ++watches; };
    dispatch_action_key(ops, "ask_engineer", c.source);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(watches, c.watches);
  }
}

TEST(AskKeyLines, TheWatchSendsEachChangeUntilTheKeyIsLetGo) {
  struct Case {
    const char* name;
    std::function<std::optional<bool>(int64_t)> key;
    int64_t stop_at;
    std::vector<std::pair<int64_t, std::string>> sent;
    int64_t ends_at;
  };
  const std::vector<Case> cases = {
      {"released", down_until(1000, false), INT64_MAX, {{1020, "askkey up"}}, 1020},
      {"unbound while held", down_until(400, std::nullopt), INT64_MAX, {{420, "askkey none"}}, 420},
      {"held past the limit", down_until(INT64_MAX, false), INT64_MAX, {{kAskKeyWatchMs, "askkey none"}},
       kAskKeyWatchMs},
      {"shutdown while held", down_until(INT64_MAX, false), 3000, {}, 3000},
      {"up at the first look", down_until(0, false), INT64_MAX, {{30, "askkey up"}}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWatch w{c.key, c.stop_at};
    AskKeyWatch watch;
    ASSERT_TRUE(watch.claim());
    watch.run(w.io());
    EXPECT_EQ(w.sent, c.sent);
    EXPECT_EQ(w.now, c.ends_at);
    EXPECT_FALSE(watch.running());
  }
}

TEST(AskKeyLines, OneWatchFollowsEveryPressAndSendsAfreshAfterOne) {
  AskKeyWatch watch;
  ASSERT_TRUE(watch.claim());
  EXPECT_FALSE(watch.claim());  // the running watch takes this press
  // Released at 200 ms and pressed again just after, while the watch still ran.
  FakeWatch w{[](int64_t t) { return std::optional<bool>(t < 200 || t >= 220); }};
  int pressed = 0;
  w.on_read = [&] {
    if (w.now == 210 && !pressed++) EXPECT_FALSE(watch.claim());
  };
  w.stop_at = 10'000;
  watch.run(w.io());
  // The second press's watch starts from nothing known, so the window gets its state
  // again at once: a "down" may have crossed the first watch's "up".
  const std::vector<std::pair<int64_t, std::string>> want = {{210, "askkey up"}, {240, "askkey down"}};
  EXPECT_EQ(w.sent, want);
  EXPECT_EQ(w.now, 10'020);  // the shutdown ended the second follow
  EXPECT_FALSE(watch.running());
  EXPECT_TRUE(watch.claim());  // free again
}

TEST(AskKeyLines, TheWindowAnswersTheLastLinesState) {
  webview::CommandTable table;
  add_ask_key_down_command(table);
  const auto answer = [&] {
    const auto r = webview::dispatch_command(table, "ask_key_down", "{}");
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : json("failed");
  };
  set_ask_key_state("none");
  // The answer after each line, and what the page is told: the new state only when it
  // changed (a repeated line and an unknown word tell nothing).
  const struct {
    const char* word;
    json want;
    std::optional<int> told;
  } cases[] = {
      {"down", true, 1},  {"down", true, std::nullopt}, {"up", false, 0},     {"sideways", false, std::nullopt},
      {"down", true, 1},  {"none", nullptr, -1},        {"", nullptr, std::nullopt}, {"up", false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(set_ask_key_state(c.word), c.told) << c.word;
    EXPECT_EQ(answer(), c.want) << c.word;
  }
}

TEST(AskKeyLines, AKeyLetGoReadsReleasedEvenWhenNoReleaseWasReported) {
  enum class Then { release, unseen_release, hold };
  const struct {
    const char* name;
    Then then;
    bool want;
  } cases[] = {
      {"released", Then::release, false},
      // A grab's release the window system never reported: the keyboard has it up.
      {"let go unseen", Then::unseen_release, false},
      {"still held", Then::hold, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    const applog::Log log = applog::open_log(dir.path(), "shell", 100000, 1);
    HotkeyState st;
    auto keyboard = std::make_shared<FakeKeyboardInput>();
    ThreadSet threads;
    ASSERT_TRUE(threads.start("hotkeys", [&](std::stop_token stop) { hotkey_thread(stop, st, keyboard, log); }));
    ASSERT_TRUE(testutil::wait_until([&] { return st.hooked.load(); }));
    const auto down = [&] { return ask_key_down(st, true, "Ctrl+Shift+E"); };
    keyboard->key_down('E');
    EXPECT_TRUE(testutil::wait_until([&] { return down() == true; }));
    const int reads = keyboard->down_reads();
    if (c.then == Then::release) keyboard->key_up('E');
    if (c.then == Then::unseen_release) keyboard->let_go_unseen('E');
    // A key still down is seen still held after two checks against the keyboard.
    EXPECT_TRUE(testutil::wait_until([&] { return down() == c.want && (!c.want || keyboard->down_reads() >= reads + 2); }));
    threads.stop_and_join();
  }
}
