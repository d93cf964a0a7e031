// The key capture commands against a running hotkey thread on a keyboard without a
// display, on a clock the test moves.
#include <atomic>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/thread_set.h"
#include "fake_keyboard_input.h"
#include "hotkeys/apply_hotkeys.h"
#include "hotkeys/hotkey_thread.h"
#include "hotkeys/key_capture.h"
#include "test_util.h"

namespace {

using json = nlohmann::json;

// Runs two threads over one shared HotkeyState: one takes in what the fake keyboard reports, the
// other passes fired ids to the test and key events to the log. A test sets its bindings and the
// keyboard's behaviour first, then calls start_threads, then presses keys and waits for the
// effect, since nothing happens on the test's own thread.
class KeyCapture : public ::testing::Test {
 protected:
  void start_threads() {
    ASSERT_TRUE(threads.start("hotkeys", [this](std::stop_token stop) { hotkey_thread(stop, st, keyboard, log); }));
    ASSERT_TRUE(threads.start("actions", [this](std::stop_token stop) {
      input_event_pump(stop, st, log, [this](uint32_t id) {
        // This runs on the action thread while the test reads the list through fired().
        std::lock_guard lock(dispatched_lock);
        dispatched.push_back(id);
      });
    }));
    // Without this wait a test could start a capture before the hotkey thread is ready and get the
    // answer false.
    ASSERT_TRUE(testutil::wait_until([&] { return st.hooked.load(); }));
  }
  // The threads' functions use the fixture's members, so they must have ended before those are
  // destroyed. One test has already joined them itself, so this may be the second call.
  void TearDown() override { threads.stop_and_join(); }

  // Reads the whole log file afresh on each call, so it can be polled while the threads still
  // write.
  std::vector<json> events(const std::string& ev) const {
    std::vector<json> out;
    std::istringstream in(testutil::read_file(log.path()));
    for (std::string line; std::getline(in, line);) {
      // With exceptions off, a bad line parses to a discarded value, which is no object, so a line
      // caught half-written is passed over.
      const json j = json::parse(line, nullptr, false);
      if (j.is_object() && j.value("ev", "") == ev) out.push_back(j);
    }
    return out;
  }
  std::vector<uint32_t> fired() {
    std::lock_guard lock(dispatched_lock);
    return dispatched;
  }

  testutil::TempDir dir;
  applog::Log log = applog::open_log(dir.path(), "shell", 1000000, 1);
  // Atomic because the test moves it while the threads read it through the clock in st.
  std::atomic<uint64_t> now{1000};
  HotkeyState st{[this] { return now.load(); }};
  std::shared_ptr<FakeKeyboardInput> keyboard = std::make_shared<FakeKeyboardInput>();
  std::mutex dispatched_lock;
  std::vector<uint32_t> dispatched;
  ThreadSet threads;
};

TEST_F(KeyCapture, TakesTheNextNamedKeyOnceAndSwallowsIt) {
  HotkeyBindings b;
  b.hide_all = "Ctrl+Alt+F5";
  apply_hotkeys(st, log, b);
  start_threads();
  EXPECT_TRUE(key_capture_start(st, log));
  EXPECT_TRUE(keyboard->grabbed());
  keyboard->mods_now = kModCtrl | kModAlt;
  keyboard->key_down(0xAD);  // a media key: no name, the capture stays open
  keyboard->hotkey(kHideAllId);  // the registration path fires nothing meanwhile
  keyboard->key_down(0x74);
  std::optional<std::string> got;
  // The poll hands the key over only once, so the condition has to keep what it got; polling again
  // for the value would find nothing, as the line after next shows.
  ASSERT_TRUE(testutil::wait_until([&] { return (got = key_capture_poll(st, log)).has_value(); }));
  EXPECT_EQ(*got, "Ctrl+Alt+F5");
  EXPECT_EQ(key_capture_poll(st, log), std::nullopt);
  // The grab is let go on the hotkey thread, some time after the key was taken, hence the wait.
  EXPECT_TRUE(testutil::wait_until([&] { return !keyboard->grabbed(); }));
  key_capture_stop(st, log, "captured", "Ctrl+Alt+F5");
  const auto lines = events("key_capture");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["start"], true);
  EXPECT_EQ(lines[0]["hook"], true);
  EXPECT_EQ(lines[1]["captured"], "Ctrl+Alt+F5");
  EXPECT_EQ(lines[1]["by"], "shell");
  EXPECT_EQ(lines[2]["stop"], "captured");
  // Once the capture is over the key works again.
  keyboard->hotkey(kHideAllId);
  // Exactly one id: had the press made during the capture fired as well, there would be two.
  ASSERT_TRUE(testutil::wait_until([&] { return fired().size() == 1; }));
  EXPECT_EQ(fired(), std::vector<uint32_t>{kHideAllId});
}

TEST_F(KeyCapture, EndsByItselfWhenLeftOpen) {
  start_threads();
  EXPECT_TRUE(key_capture_start(st, log));
  // Takes the clock from 1000 to 13000, past the time a capture may stay open. The thread does not
  // see this until something wakes it.
  now += 12000;
  keyboard->post(platform::KeyMessage::capture, 0);  // wakes the thread
  // The start line is already in the log, so the wait is for a last line that carries a stop.
  ASSERT_TRUE(testutil::wait_until([&] { return !events("key_capture").empty() && events("key_capture").back().contains("stop"); }));
  EXPECT_EQ(events("key_capture").back()["stop"], "expired");
  EXPECT_FALSE(st.capturing.load());
  EXPECT_TRUE(testutil::wait_until([&] { return !keyboard->grabbed(); }));
  // A key pressed afterwards is nobody's capture.
  keyboard->key_down('K');
  // The quit is posted behind the key and the thread is joined before the poll, so an empty answer
  // does not just mean that the poll came too early.
  keyboard->post(platform::KeyMessage::quit, 0);
  threads.stop_and_join();
  EXPECT_EQ(key_capture_poll(st, log), std::nullopt);
}

TEST_F(KeyCapture, APageSwitchEndsARunningCaptureOnly) {
  start_threads();
  // With no capture running this must log nothing, whereas key_capture_stop in the first test logs
  // its line even after the key was taken.
  key_capture_end(st, log, "page");
  EXPECT_TRUE(events("key_capture").empty());
  key_capture_start(st, log);
  key_capture_end(st, log, "page");
  EXPECT_EQ(events("key_capture").back()["stop"], "page");
  EXPECT_TRUE(testutil::wait_until([&] { return !keyboard->grabbed(); }));
}

TEST_F(KeyCapture, ARefusedGrabLeavesTheCaptureOnTheWatchWithANote) {
  keyboard->grab_works = false;
  start_threads();
  // A refused grab does not make the start fail: the key still arrives through the watch, and the
  // log gets a single note about it.
  EXPECT_TRUE(key_capture_start(st, log));
  keyboard->key_down('K');
  std::optional<std::string> got;
  ASSERT_TRUE(testutil::wait_until([&] { return (got = key_capture_poll(st, log)).has_value(); }));
  EXPECT_EQ(*got, "K");
  const auto notes = events("key_input");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0]["note"].get<std::string>().find("keyboard grab"), std::string::npos);
}

TEST_F(KeyCapture, WithoutTheThreadTheStartAnswersFalseAtOnce) {
  EXPECT_FALSE(key_capture_start(st, log));
  // The capture is marked as open even though the start answered false, so the caller still has to
  // stop it.
  EXPECT_TRUE(st.capturing.load());
  key_capture_stop(st, log, "", "");
  EXPECT_FALSE(st.capturing.load());
  EXPECT_EQ(events("key_capture").back()["stop"], "stop");
}

TEST(KeyCaptureText, WhyAndKeyAreCut) {
  struct Row {
    std::string why, want;
  };
  // Only some characters are kept, then at most 16 of them: the long reason ends after "reas".
  // When nothing is left, as with the last row, the word is "stop".
  const Row rows[] = {{"timeout", "timeout"},
                      {"", "stop"},
                      {"<script>!!", "script"},
                      {"a_very_long_reason_indeed", "a_very_long_reas"},
                      {"é-ü", "stop"}};
  for (const Row& r : rows) EXPECT_EQ(key_capture_why(r.why), r.want) << r.why;
  EXPECT_EQ(key_capture_key_text(std::string(130, 'x')).size(), 120u);
  // Cut by characters, never inside one.
  std::string accents;
  // 125 letters of two bytes each make 250 bytes; cut to 120 characters, 240 bytes remain.
  for (int i = 0; i < 125; ++i) accents += "é";
  EXPECT_EQ(key_capture_key_text(accents).size(), 240u);
}

TEST_F(KeyCapture, KeysFiredFromElsewhereReachTheActionThread) {
  start_threads();
  // No binding is set up here, so the id must reach the action thread just as it was posted.
  keyboard->post(platform::KeyMessage::fire, 105);
  ASSERT_TRUE(testutil::wait_until([&] { return fired().size() == 1; }));
  EXPECT_EQ(fired()[0], 105u);
}

// The action thread sleeps until there is work: a key event queued with no id fired
// still wakes it and reaches the log.
TEST_F(KeyCapture, AQueuedKeyEventAloneReachesTheLog) {
  start_threads();
  // Put straight into the shared state, past the keyboard, so that queueing the event is itself
  // what has to wake the thread.
  push_hotkey_event(st, HotkeyEvent{HotkeyEvent::Kind::miss, kSourceHook, false, 102, 0x74, 0, 0x2});
  ASSERT_TRUE(testutil::wait_until([&] { return events("hotkey_miss").size() == 1; }));
  EXPECT_EQ(events("hotkey_miss")[0].value("id", int64_t{0}), 102);
  EXPECT_TRUE(fired().empty());
}

}  // namespace
