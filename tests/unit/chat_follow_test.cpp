// The chat followed natively for the pages of a process, against a fake core and clock:
// what is new is handed once, nothing is signalled while nothing changes, a core that
// went away or started over is followed again, the alerts' mute and the alert box's
// report, the passes stop while no page reads, and a core that does not answer holds
// no page's read.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chat/chat_follow.h"
#include "loopback_listener.h"
#include "platform/net.h"
#include "test_util.h"
#include "webview/commands.h"

using nlohmann::json;

namespace {

// A core on a port that answers the chat as the real one does (the messages after
// `since`), the alerts' state, and takes box reports; `up` false: nothing answers.
struct FakeCore {
  std::mutex lock;
  bool up = true;
  uint16_t port = 8801;
  int64_t seq = 0;
  std::vector<json> messages;
  bool muted = false;
  std::vector<std::string> asked;      // every path, in order
  std::vector<std::string> reports;    // the box words, with the origin's mark
  std::atomic<int> chat_asks{0};

  void say(const std::string& text) {
    std::lock_guard l(lock);
    messages.push_back(json{{"seq", ++seq}, {"kind", "chat"}, {"text", text}});
  }
  void start_over() {
    std::lock_guard l(lock);
    seq = 0;
    messages.clear();
  }
  std::optional<std::string> get(uint16_t at, const std::string& path, bool from_pages) {
    std::lock_guard l(lock);
    asked.push_back(path);
    if (!up || at != port) return std::nullopt;
    if (path.rfind("/ombrik/chat?since=", 0) == 0) {
      chat_asks += 1;
      const int64_t since = std::stoll(path.substr(19));
      json list = json::array();
      for (const json& m : messages) {
        if (m["seq"].get<int64_t>() > since) list.push_back(m);
      }
      return json{{"seq", seq}, {"messages", list}, {"status", json::object()}}.dump();
    }
    if (path == "/ombrik/alerts/state") return json{{"muted", muted}, {"box", "off"}}.dump();
    if (path.rfind("/ombrik/alerts/box?state=", 0) == 0) {
      reports.push_back(path.substr(25) + (from_pages ? "" : " (no origin)"));
      return json{{"ok", true}}.dump();
    }
    return std::nullopt;
  }
};

struct World {
  FakeCore core;
  std::atomic<int64_t> now{1000};
  std::vector<double> signals;
  std::mutex signal_lock;
  std::string box = "";

  ChatFollowEnv env() {
    ChatFollowEnv e;
    e.port = [this]() -> std::optional<uint16_t> { return core.port; };
    e.get = [this](uint16_t port, const std::string& path, bool pages) { return core.get(port, path, pages); };
    e.now_ms = [this] { return now.load(); };
    e.changed = [this](double stamp) {
      std::lock_guard l(signal_lock);
      signals.push_back(stamp);
    };
    return e;
  }
  size_t signalled() {
    std::lock_guard l(signal_lock);
    return signals.size();
  }
};

std::vector<std::string> texts(const json& answer) {
  std::vector<std::string> out;
  for (const json& m : answer.at("messages")) out.push_back(m.at("text").get<std::string>());
  return out;
}

TEST(ChatFollow, WhatIsNewIsHandedOnceAndNothingIsSignalledWhileNothingChanges) {
  World w;
  w.core.say("held before");
  ChatFollower f({.every = std::chrono::milliseconds(700)}, w.env());

  // A page with no place takes the place only: what the core held is not news.
  json first = f.read(std::nullopt);
  EXPECT_EQ(first, json({{"seq", 1}, {"messages", json::array()}}));
  EXPECT_EQ(w.signalled(), 1u);

  for (int i = 0; i < 5; ++i) {
    w.now += 700;
    f.pass();
  }
  EXPECT_EQ(w.signalled(), 1u) << "no signal while nothing is new";

  w.core.say("one");
  w.core.say("two");
  w.now += 700;
  f.pass();
  ASSERT_EQ(w.signalled(), 2u);
  EXPECT_EQ(texts(f.read(1)), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(f.read(3).at("messages"), json::array()) << "handed once";
  // A page that kept an older place gets what the core would still give it.
  EXPECT_EQ(texts(f.read(0)), (std::vector<std::string>{"held before", "one", "two"}));
  // Each pass asks only for what came after the kept place.
  EXPECT_EQ(w.core.asked.back(), "/ombrik/chat?since=1");
  w.now += 700;
  f.pass();
  EXPECT_EQ(w.core.asked.back(), "/ombrik/chat?since=3");
  EXPECT_EQ(w.signalled(), 2u);
}

TEST(ChatFollow, ACoreThatWentAwayOrStartedOverIsFollowedAgain) {
  World w;
  w.core.say("a");
  w.core.say("b");
  ChatFollower f({.every = std::chrono::milliseconds(1000)}, w.env());
  ASSERT_EQ(f.read(std::nullopt).at("seq"), 2);

  struct Step {
    const char* what;
    std::function<void()> act;
    json read;  // what a page at place 2 reads after the pass
    size_t signals;
  };
  const std::vector<Step> steps = {
      {"the core stops answering", [&] { w.core.up = false; }, json(nullptr), 1},
      {"still silent: no signal", [] {}, json(nullptr), 1},
      {"it started over with one message",
       [&] {
         w.core.start_over();
         w.core.say("after the restart");
         w.core.up = true;
       },
       json{{"seq", 1}, {"messages", json::array()}}, 2},
      {"and moved to another port: found there", [&] { w.core.port = 8802; },
       json{{"seq", 1}, {"messages", json::array()}}, 2},
  };
  for (const Step& s : steps) {
    s.act();
    w.now += 1000;
    f.pass();
    EXPECT_EQ(f.read(2), s.read) << s.what;
    EXPECT_EQ(w.signalled(), s.signals) << s.what;
  }
  // The page took the restarted core's place (1): the next message reaches it.
  w.core.say("new");
  w.now += 1000;
  f.pass();
  EXPECT_EQ(w.signalled(), 3u);
  EXPECT_EQ(texts(f.read(1)), (std::vector<std::string>{"new"}));
}

TEST(ChatFollow, AReadAsksTheCoreOnlyWhenTheLastPassIsOlderThanOneInterval) {
  World w;
  ChatFollower f({.every = std::chrono::milliseconds(1000)}, w.env());
  const std::vector<std::pair<int64_t, int>> reads = {{0, 1}, {400, 1}, {999, 1}, {1000, 2}, {1500, 2}, {5000, 3}};
  const int64_t start = w.now;
  for (const auto& [at, asks] : reads) {
    w.now = start + at;
    (void)f.read(0);
    EXPECT_EQ(w.core.chat_asks.load(), asks) << "a read at +" << at << " ms";
  }
}

TEST(ChatFollow, TheMuteIsHandedAndTheLastOneHeldWhileTheCoreIsSilent) {
  World w;
  ChatFollower f({.every = std::chrono::milliseconds(1000), .mute = true}, w.env());
  EXPECT_EQ(f.read(0).value("muted", json()), false);
  const size_t at_start = w.signalled();
  w.core.muted = true;
  w.now += 1000;
  f.pass();
  EXPECT_EQ(w.signalled(), at_start + 1) << "a mute is news";
  EXPECT_EQ(f.read(0).value("muted", json()), true);
  w.core.up = false;
  w.now += 1000;
  f.pass();
  w.core.up = true;
  w.now += 1000;
  f.pass();
  EXPECT_EQ(f.read(0).value("muted", json()), true);

  World plain;
  ChatFollower chat_only({.every = std::chrono::milliseconds(700)}, plain.env());
  EXPECT_FALSE(chat_only.read(0).contains("muted"));
  for (const std::string& p : plain.core.asked) EXPECT_EQ(p.rfind("/ombrik/alerts/", 0), std::string::npos) << p;
}

TEST(ChatFollow, TheBoxWordGoesToTheCoreWithOurOriginWhenItChangesOrAfterFiveSeconds) {
  World w;
  ChatFollower f({.every = std::chrono::milliseconds(1000), .box_word = [&w] { return w.box; }}, w.env());
  struct Step {
    int64_t after_ms;
    std::string word;
    std::vector<std::string> sent;
  };
  const std::vector<Step> steps = {
      {0, "", {"off"}},
      {1000, "loading", {"off", "loading"}},
      {1000, "playing", {"off", "loading", "playing"}},
      {2000, "playing", {"off", "loading", "playing"}},
      {2000, "playing", {"off", "loading", "playing"}},
      {1000, "playing", {"off", "loading", "playing", "playing"}},
  };
  for (const Step& s : steps) {
    w.now += s.after_ms;
    w.box = s.word;
    f.pass();
    EXPECT_EQ(w.core.reports, s.sent) << "+" << s.after_ms << " " << s.word;
  }
}

TEST(ChatFollow, ItPassesWhileAPageReadsAndSleepsOnceNoneDoes) {
  World w;
  auto f = std::make_shared<ChatFollower>(ChatFollowOptions{.every = std::chrono::milliseconds(20)}, w.env());
  std::jthread loop([f](std::stop_token stop) { f->run(stop); });
  EXPECT_FALSE(f->wanted());
  EXPECT_EQ(w.core.chat_asks.load(), 0);

  (void)f->read(std::nullopt);
  EXPECT_EQ(w.core.chat_asks.load(), 1);
  w.core.say("hello");
  w.now += 20;
  EXPECT_TRUE(testutil::wait_until([&] { return w.signalled() == 2; }, std::chrono::seconds(30)));
  EXPECT_EQ(texts(f->read(0)), (std::vector<std::string>{"hello"}));

  w.now += kChatFollowKeepMs;
  EXPECT_FALSE(f->wanted()) << "no page read for the keep time";
  // A page that reads again wakes it.
  w.core.say("again");
  (void)f->read(1);
  w.core.say("and more");
  w.now += 20;
  EXPECT_TRUE(testutil::wait_until([&] { return texts(f->read(1)).size() == 2; }, std::chrono::seconds(30)));
  loop.request_stop();
}

TEST(ChatFollow, ACoreThatTakesTheRequestAndNeverAnswersHoldsNoPageRead) {
  testutil::TempDir dir;
  auto silent = std::make_unique<testutil::Listener>();  // takes connections, never a word
  ASSERT_NE(silent->port, 0);

  // The follower's own requests end by their deadline against it.
  const ChatFollowEnv system = system_chat_follow_env(dir.path());
  EXPECT_EQ(system.get(silent->port, "/ombrik/chat?since=0", false), std::nullopt);

  // A pass asking it with no deadline of its own stays on the core until the listener goes.
  World w;
  ChatFollowEnv env = w.env();
  std::atomic<int> asked{0};
  env.get = [&](uint16_t port, const std::string& path, bool) -> std::optional<std::string> {
    asked += 1;
    const Result<std::string> reply =
        platform::loopback_http_get_whole(port, path, {}, std::chrono::seconds(30), std::chrono::seconds(300), 4096);
    return reply ? std::optional<std::string>(*reply) : std::nullopt;
  };
  env.port = [port = silent->port]() -> std::optional<uint16_t> { return port; };
  ChatFollower f({.every = std::chrono::milliseconds(1000)}, env);
  std::thread passing([&] { f.pass(); });
  ASSERT_TRUE(testutil::wait_until([&] { return asked.load() == 1; }, std::chrono::seconds(30)));

  // Meanwhile a page reads, twice: answered from what is kept (nothing yet), not held.
  auto reads = std::async(std::launch::async, [&] {
    json first = f.read(std::nullopt);
    w.now += 1000;  // a pass is due again, but one is under way
    return std::make_pair(first, f.read(0));
  });
  const bool answered = reads.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  silent.reset();  // the pass under way ends
  passing.join();
  ASSERT_TRUE(answered) << "a page's read waited for the core";
  EXPECT_EQ(reads.get(), std::make_pair(json(nullptr), json(nullptr)));
  EXPECT_EQ(asked.load(), 1) << "one pass at a time asks the core";
  EXPECT_TRUE(f.wanted());
}

TEST(ChatFollow, TheCommandTakesAPlaceOrNone) {
  World w;
  w.core.say("x");
  webview::CommandTable table;
  std::vector<std::shared_ptr<ChatFollower>> started;
  add_chat_news_command(table, {.every = std::chrono::milliseconds(700)}, w.env(),
                        [&](std::shared_ptr<ChatFollower> f) { started.push_back(f); });
  const std::vector<std::pair<json, json>> cases = {
      {json::object(), json{{"seq", 1}, {"messages", json::array()}}},
      {json{{"since", nullptr}}, json{{"seq", 1}, {"messages", json::array()}}},
      {json{{"since", 0}}, json{{"seq", 1}, {"messages", w.core.messages}}},
      {json{{"since", 1}}, json{{"seq", 1}, {"messages", json::array()}}},
  };
  for (const auto& [args, want] : cases) {
    const auto got = webview::dispatch_command(table, "chat_news", args.dump());
    ASSERT_TRUE(got.ok()) << args;
    EXPECT_EQ(got.value(), want) << args;
  }
  EXPECT_FALSE(webview::dispatch_command(table, "chat_news", R"({"since":"3"})").ok()) << "a place is a number";
  EXPECT_EQ(started.size(), 1u) << "one follower, started once";
}

}  // namespace
