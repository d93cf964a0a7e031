// The alert box of the `alerts` process: which addresses it opens, where its window is
// parked and when it is made see-through, what the page's titles mean, and the state
// and log lines of its commands, against a fake window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "applog.h"
#include "common/thread_set.h"
#include "overlay/alert_box.h"
#include "overlay/alert_box_rules.h"
#include "log_lines.h"
#include "test_util.h"
#include "webview/commands.h"

using nlohmann::json;
using testutil::log_lines;

namespace {

// The lines of one event, each cut to the named fields.
std::vector<json> events(const applog::Log& log, const std::string& ev, const std::vector<std::string>& fields) {
  // A field the line lacks is left out of the result instead of becoming null, so a comparison
  // also proves that a field such as `fix` was absent.
  std::vector<json> out;
  for (const json& line : log_lines(log)) {
    if (line.value("ev", "") != ev) continue;
    json kept = json::object();
    for (const std::string& f : fields) {
      if (line.contains(f)) kept[f] = line[f];
    }
    out.push_back(kept);
  }
  return out;
}

// Stands for the real window: it records what the box asks for and lets a test choose the answers
// through its public fields. The rechecks run beside the test, so the record is guarded by a mutex
// and `window` is atomic. Plain questions (exists, has_native, work_areas, outside_pages_allowed)
// are not recorded, so the expected lists hold only actions.
struct FakeHost : AlertBoxHost {
  std::mutex mutex;
  std::atomic<bool> window{false};
  bool native = true;
  bool navigate_ok = true;
  bool close_ok = true;
  bool sandboxed = true;
  std::string build_error;
  MonitorList areas = {{0, 0, 1920, 1040, true}};
  // Where the system keeps the window; none: where it was asked.
  std::optional<Rect> kept_at;
  // Kept from the last successful build, so that a test can play the page's load and title events
  // itself.
  Handlers handlers;
  std::vector<std::string> calls;

  void note(std::string call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(std::move(call));
  }
  // Hands over the record and empties it, so the next look shows only what came after.
  std::vector<std::string> taken() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(calls, {});
  }

  bool exists() override { return window; }
  bool outside_pages_allowed() override { return sandboxed; }
  Status build(const std::string&, Point at, Handlers h) override {
    // Recorded before the failure is decided, so a failed build still shows that it was tried, and
    // where.
    note("build " + std::to_string(at.x) + "," + std::to_string(at.y));
    if (!build_error.empty()) return make_error(build_error);
    window = true;
    handlers = std::move(h);
    return ok_status();
  }
  bool navigate(const std::string&) override {
    note("navigate");
    return navigate_ok;
  }
  bool close() override {
    note("close");
    // A refused close keeps the window in existence, as a system that did not close it would.
    if (close_ok) window = false;
    return close_ok;
  }
  bool eval(const std::string& script) override {
    note("eval " + script);
    return window;
  }
  bool has_native() override { return native; }
  void make_tool_window() override { note("tool window"); }
  void show_no_activate() override { note("show"); }
  MonitorList work_areas() override { return areas; }
  std::optional<Rect> place(const Rect& want) override {
    // Without a window there is nothing to place, and the call is not recorded.
    if (!window) return std::nullopt;
    note("place");
    return kept_at ? *kept_at : want;
  }
  void make_see_through() override { note("see-through"); }
};

// A sleeper that lets each wait pass at once and notes it.
struct CountingSleeper {
  // Shared with every sleeper handed out, so the notes stay valid however long the box keeps its
  // copy.
  std::shared_ptr<std::vector<int64_t>> waits = std::make_shared<std::vector<int64_t>>();
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  AlertBoxSleeper sleeper() {
    return [waits = waits, mutex = mutex](std::stop_token, std::chrono::milliseconds d) {
      std::lock_guard<std::mutex> lock(*mutex);
      waits->push_back(d.count());
      // True means the wait ran its full time and the recheck may go on; a sleeper that returns
      // false ends the rechecks.
      return true;
    };
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(*mutex);
    return waits->size();
  }
};

// The path carries a marker word that tests look for in the log file, where the address must not
// appear.
const std::string kUrl = "https://alerts.example/widget/secret-token-123";

class AlertBoxTest : public ::testing::Test {
 protected:
  testutil::TempDir dir_;
  applog::Log log_ = applog::open_log(dir_.path(), "alerts", 1 << 20, 1);
  std::shared_ptr<FakeHost> host_ = std::make_shared<FakeHost>();
  CountingSleeper sleeps_;

  std::unique_ptr<AlertBox> make_box(AlertBoxSleeper sleeper) {
    return std::make_unique<AlertBox>(log_, host_, std::move(sleeper));
  }
  std::vector<json> states() { return events(log_, "alert_box", {"level", "state", "why"}); }
};

}  // namespace

// Every address gets one of three verdicts, and only `ok` returns a url, trimmed of outer white
// space. `refused` covers an empty or too long text, inner spaces, and any start other than
// lower-case https or http to this machine itself. `unparsable` covers text with an accepted start
// that is no proper address, such as a missing host or port 99999, which is above 65535.
TEST(AlertBoxRules, TheAddressRule) {
  using V = AlertBoxAddress;
  struct Case {
    std::string raw;
    V verdict;
    std::string url;
  };
  // The prefix has 18 characters, so this address is exactly 2000 long, the longest accepted; one
  // more `x` is refused.
  const std::string path_2000 = "https://a.example/" + std::string(2000 - 18, 'x');
  // Some literals below are split before `b` because a hex escape takes every hex digit that
  // follows, and `b` is one.
  const Case cases[] = {
      {kUrl, V::ok, kUrl},
      {" \t" + kUrl + "\xE3\x80\x80\n", V::ok, kUrl},  // white space trimmed, ideographic too
      {"http://localhost:8080/alerts?x=1", V::ok, "http://localhost:8080/alerts?x=1"},
      {"http://127.0.0.1/", V::ok, "http://127.0.0.1/"},
      {"http://localhost", V::ok, "http://localhost"},  // the page rule refuses it, not this one
      {"https://user@alerts.example:443/", V::ok, "https://user@alerts.example:443/"},
      {"https://[::1]:8443/x", V::ok, "https://[::1]:8443/x"},
      {path_2000, V::ok, path_2000},
      {path_2000 + "x", V::refused, ""},
      {"", V::refused, ""},
      {" \xC2\xA0 ", V::refused, ""},
      {"HTTPS://ALERTS.EXAMPLE/", V::refused, ""},
      {"ftp://alerts.example/", V::refused, ""},
      {"http://alerts.example/", V::refused, ""},
      {"https://alerts.example/a\xC2\xA0" "b", V::refused, ""},   // no-break space inside
      {"https://alerts.example/a\xE3\x80\x80" "b", V::refused, ""},  // ideographic space inside
      {"https://alerts.example/a b", V::refused, ""},
      // Look-alike hosts pass the prefix but are plain http to another machine.
      {"http://localhost.evil.example/", V::refused, ""},
      {"http://127.0.0.1.evil.example/x", V::refused, ""},
      {"http://localhost@evil.example/", V::refused, ""},
      {"http://localhostevil/", V::refused, ""},
      {"https://", V::unparsable, ""},
      {"https:///path", V::unparsable, ""},
      {"https://host:99999/", V::unparsable, ""},
      {"https://host:80x/", V::unparsable, ""},
      {"https://ho<st/", V::unparsable, ""},
      {"https://a.example/\x01", V::unparsable, ""},
      {"https://a.example/\xFF", V::unparsable, ""},
  };
  for (const Case& c : cases) {
    const AlertBoxAddressCheck got = check_alert_box_address(c.raw);
    EXPECT_EQ(got.verdict, c.verdict) << c.raw;
    EXPECT_EQ(got.url, c.url) << c.raw;
  }
}

// The window is parked 1800 px left of the leftmost area, level with the topmost one. Areas are
// given by their edges: left, top, right, bottom. With areas starting at x -1920 and 0 the spot is
// -1920 - 1800 = -3720; with tops at 0 and -200 it is y -200. Without any monitor, the origin
// serves as the corner.
TEST(AlertBoxRules, ParkSpot) {
  struct Case {
    MonitorList areas;
    Point want;
  };
  // The last two cases pass the 16-bit limit: -31000 - 1800 = -32800 becomes -32768, and the
  // smallest 32-bit edge must not wrap round to a large positive x when 1800 is taken off.
  const Case cases[] = {
      {{}, {-1800, 0}},
      {{{0, 0, 1920, 1040, true}}, {-1800, 0}},
      {{{-1920, 0, 0, 1080}, {0, 0, 1920, 1040, true}}, {-3720, 0}},
      {{{0, 0, 1920, 1040, true}, {1920, -200, 3840, 880}}, {-1800, -200}},
      // X keeps 16-bit positions: the spot stops at the leftmost one.
      {{{-31000, 0, -29000, 1080}}, {-32768, 0}},
      {{{std::numeric_limits<int32_t>::min(), 0, 0, 1080}}, {-32768, 0}},
  };
  for (const Case& c : cases) {
    const Point got = alert_box_park_position(c.areas);
    EXPECT_EQ(got, c.want) << c.want.x << "," << c.want.y;
  }
}

// A window counts as on a monitor when it is less than 1000 px from an area on both axes; exactly
// 1000 is off. Here windows are position and size, while areas are edges. A window at x -1799 and
// 800 wide ends at -999, so it is on; one at -1800 ends at -1000, so it is off. The same bound
// holds on all four sides.
TEST(AlertBoxRules, OnMonitorWithinTheMarginOnly) {
  const MonitorList areas = {{0, 0, 1920, 1040, true}};
  struct Case {
    Rect window;
    bool on;
  };
  const Case cases[] = {
      {{-1800, 0, 800, 600}, false},  // parked: ends 1000 px left of the area
      {{-1799, 0, 800, 600}, true},
      {{-1000, 0, 800, 600}, true},
      {{100, 100, 800, 600}, true},
      {{2920, 0, 800, 600}, false},   // starts 1000 px right of it
      {{2919, 0, 800, 600}, true},
      {{0, -1600, 800, 600}, false},
      {{0, 2040, 800, 600}, false},
      {{0, 2039, 800, 600}, true},
      {{std::numeric_limits<int32_t>::max() - 10, 0, 800, 600}, false},  // no wrap in the sum
  };
  for (const Case& c : cases) EXPECT_EQ(alert_box_on_monitor(c.window, areas), c.on) << c.window.x << "," << c.window.y;
  // With no monitors, no window can be on one.
  EXPECT_FALSE(alert_box_on_monitor({0, 0, 800, 600}, {}));
}

// Only a title that starts with the exact prefix, letter case included, says something about the
// audio. The word up to the next bar decides: `playing` must match whole, `blocked:` may carry any
// reason, and every other word, even an empty one, means connected. Other titles give no state.
TEST(AlertBoxRules, TitleToState) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"OMBRIKAB|playing|1", "playing"},
      {"OMBRIKAB|blocked:NotAllowedError|2", "blocked"},
      {"OMBRIKAB|blocked:suspended|9", "blocked"},
      {"OMBRIKAB|muted|3", "connected"},
      {"OMBRIKAB|stopped|4", "connected"},
      {"OMBRIKAB|playing", "playing"},
      {"OMBRIKAB|playingx|5", "connected"},
      {"OMBRIKAB|", "connected"},
      {"Alerts", std::nullopt},
      {"ombrikab|playing|1", std::nullopt},
      {"x OMBRIKAB|playing|1", std::nullopt},
  };
  for (const auto& [title, state] : cases) EXPECT_EQ(alert_box_title_state(title), state) << title;
}

// Six calls leave three lines. The first `off` changes nothing, because the empty state already
// reads as off, and a repeated state is dropped even when its reason differs.
TEST_F(AlertBoxTest, TheStateIsLoggedOnceEachChangeAndReadAsOffWhileEmpty) {
  AlertBoxState state(log_);
  EXPECT_EQ(state.word(), "off");
  state.set("off", "not open");
  state.set("loading", "opened");
  state.set("loading", "address changed");
  state.set("connected", "page loaded");
  state.set("connected", "page audio");
  state.set("off", "closed");
  EXPECT_EQ(state.word(), "off");
  EXPECT_EQ(states(), (std::vector<json>{{{"level", "info"}, {"state", "loading"}, {"why", "opened"}},
                                         {{"level", "info"}, {"state", "connected"}, {"why", "page loaded"}},
                                         {{"level", "info"}, {"state", "off"}, {"why", "closed"}}}));
}

// The window is checked five times: before and after the show, then after each of three waits. The
// waits are gaps and not moments: 1000, 3000 and 8000 ms add up to the 1, 4 and 12 seconds named
// in the log.
TEST_F(AlertBoxTest, OpeningParksShowsAndRechecksTheWindow) {
  host_->areas = {{-1920, 0, 0, 1080}, {0, 0, 1920, 1040, true}};
  auto box = make_box(sleeps_.sleeper());
  ASSERT_TRUE(box->open(kUrl));
  // The rechecks run on their own thread, so the test waits for all five lines before closing,
  // which would stop the ones still to come.
  ASSERT_TRUE(testutil::wait_until([&] { return events(log_, "alert_box_pos", {"why"}).size() == 5; }));
  box->close();
  // Read without the mutex, which holds because close() has ended the recheck thread by then.
  EXPECT_EQ(*sleeps_.waits, (std::vector<int64_t>{1000, 3000, 8000}));
  const std::vector<std::string> calls = host_->taken();
  // The order matters: the window becomes a tool window and is parked before it is shown, so it
  // does not appear on a monitor first. It is then placed once more, as showing may move it. Only
  // these five calls are compared, since rechecks and the close follow.
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5),
            (std::vector<std::string>{"build -3720,0", "tool window", "place", "show", "place"}));

  // The parked window is 800 wide and ends at -3720 + 800 = -2920, exactly 1000 px left of the
  // area that starts at -1920, and so counts as off the monitors.
  const json parked = {{"x", -3720}, {"y", 0}, {"w", 800}, {"h", 600}, {"want_x", -3720}, {"want_y", 0},
                       {"monitors", 2}, {"on_monitor", false}};
  std::vector<json> want;
  for (const char* why : {"before show", "after show", "after 1 s", "after 4 s", "after 12 s"}) {
    json line = parked;
    line["why"] = why;
    want.push_back(line);
  }
  EXPECT_EQ(events(log_, "alert_box_pos", {"x", "y", "w", "h", "want_x", "want_y", "monitors", "on_monitor", "why"}),
            want);
  EXPECT_EQ(states(), (std::vector<json>{{{"level", "info"}, {"state", "loading"}, {"why", "opened"}},
                                         {{"level", "info"}, {"state", "off"}, {"why", "closed"}}}));
  // The address is what lets someone open the alerts page, so it must not reach the log, even in
  // part.
  EXPECT_EQ(testutil::read_file(log_.path()).find("secret-token"), std::string::npos);
}

// The host keeps the window at x -1000, so its right edge is at -200, only 200 px from the
// monitor. As it cannot be parked out of sight, the box makes it see-through instead.
TEST_F(AlertBoxTest, AWindowTheSystemKeepsNearAMonitorIsMadeSeeThrough) {
  host_->kept_at = Rect{-1000, 0, 800, 600};
  // This sleeper ends the rechecks at the first wait, which leaves just the checks before and
  // after the show.
  auto box = make_box([](std::stop_token, std::chrono::milliseconds) { return false; });
  ASSERT_TRUE(box->open(kUrl));
  const std::vector<std::string> calls = host_->taken();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "see-through"), 2) << "before and after the show";
  const auto fixes = events(log_, "alert_box_pos", {"level", "on_monitor", "fix"});
  // Two checks with two lines each: an info line with the position found, then a warning that
  // names the fix.
  ASSERT_EQ(fixes.size(), 4u);
  EXPECT_EQ(fixes[0], (json{{"level", "info"}, {"on_monitor", true}}));
  EXPECT_EQ(fixes[1], (json{{"level", "warn"}, {"on_monitor", true}, {"fix", "made fully see-through (alpha 0)"}}));
}

// Three bad addresses and one failed build, all of which leave the state off. The two refused
// addresses each log a warning; the unparsable one adds neither that warning nor an
// alert_box_failed line, which is why the lists hold two entries and one.
TEST_F(AlertBoxTest, RefusedAndBrokenAddressesAndAFailedBuild) {
  auto box = make_box(sleeps_.sleeper());
  EXPECT_FALSE(box->open("HTTPS://ALERTS.EXAMPLE/secret-token"));
  EXPECT_FALSE(box->open("http://localhost.evil.example/secret-token"));
  EXPECT_FALSE(box->open("https://"));
  host_->build_error = "no application";
  EXPECT_FALSE(box->open(kUrl));
  EXPECT_EQ(box->state(), "off");
  EXPECT_EQ(events(log_, "alert_box", {"level", "state", "why"}),
            (std::vector<json>(2, {{"level", "warn"}, {"state", "off"}, {"why", "the address is not https"}})));
  EXPECT_EQ(events(log_, "alert_box_failed", {"level", "err"}),
            (std::vector<json>{{{"level", "error"}, {"err", "no application"}}}));
  // Only the good address got as far as a build, so a bad one never reaches the window.
  EXPECT_EQ(host_->taken(), (std::vector<std::string>{"build -1800,0"}));
  EXPECT_EQ(testutil::read_file(log_.path()).find("secret-token"), std::string::npos);
}

// Without the engine's sandbox the page is never built: the log and the state say why.
TEST_F(AlertBoxTest, WithoutTheSandboxThePageIsNotOpened) {
  auto box = make_box(sleeps_.sleeper());
  host_->sandboxed = false;
  EXPECT_FALSE(box->open(kUrl));
  EXPECT_EQ(box->state(), "no_sandbox");
  // Not even a build may be recorded: the sandbox is asked about before the host does anything.
  EXPECT_EQ(host_->taken(), std::vector<std::string>{});
  const std::string why = "the web engine runs without its sandbox (as it must as root)";
  EXPECT_EQ(events(log_, "alert_box_refused", {"level", "why"}), (std::vector<json>{{{"level", "warn"}, {"why", why}}}));
  EXPECT_EQ(states(), (std::vector<json>{{{"level", "info"}, {"state", "no_sandbox"}, {"why", why}}}));
  EXPECT_FALSE(box->test());
  // Closing without a window still succeeds, and clears the no_sandbox state back to off.
  EXPECT_TRUE(box->close());
  EXPECT_EQ(box->state(), "off");
  EXPECT_EQ(testutil::read_file(log_.path()).find("secret-token"), std::string::npos);
}

// Opening again while a window exists navigates that window instead of building a second one. When
// the host does not take the navigation, open returns false and skips the placing, but the state
// is loading in both cases.
TEST_F(AlertBoxTest, ANewAddressForAnOpenWindow) {
  auto box = make_box([](std::stop_token, std::chrono::milliseconds) { return false; });
  ASSERT_TRUE(box->open(kUrl));
  host_->handlers.loaded(true);
  host_->taken();
  struct Step {
    bool navigate_ok;
    std::vector<std::string> calls;
  };
  // Sent: placed again; refused: no check. Either way it is loading the new page.
  const Step steps[] = {{true, {"navigate", "place"}}, {false, {"navigate"}}};
  for (const Step& s : steps) {
    // Puts the state back to connected, so that the `loading` seen below can only come from this
    // step's open.
    host_->handlers.loaded(true);
    host_->navigate_ok = s.navigate_ok;
    EXPECT_EQ(box->open(kUrl + "2"), s.navigate_ok);
    EXPECT_EQ(host_->taken(), s.calls);
    EXPECT_EQ(box->state(), "loading");
  }
  EXPECT_EQ(events(log_, "alert_box", {"state", "why"}).back(), (json{{"state", "loading"}, {"why", "address changed"}}));
}

// The page reports through the handlers the box gave to build. The steps run in order and each
// starts from the state the one before left: the plain title `Alerts`, for example, must leave
// `playing` as it was.
TEST_F(AlertBoxTest, ThePagesLoadsAndTitlesSetTheState) {
  auto box = make_box([](std::stop_token, std::chrono::milliseconds) { return false; });
  ASSERT_TRUE(box->open(kUrl));
  struct Step {
    std::function<void()> event;
    std::string state;
  };
  // The returned function takes its own copy of the title, because it runs later, in the loop
  // below.
  auto title = [&](std::string t) { return [this, t] { host_->handlers.title(t); }; };
  const Step steps[] = {
      {[&] { host_->handlers.loaded(false); }, "loading"},  // a failed load shows no page
      {[&] { host_->handlers.loaded(true); }, "connected"},
      {title("OMBRIKAB|playing|1"), "playing"},
      {title("Alerts"), "playing"},
      {title("OMBRIKAB|stopped|2"), "connected"},
      {title("OMBRIKAB|blocked:NotAllowedError|3"), "blocked"},
  };
  for (const Step& s : steps) {
    s.event();
    EXPECT_EQ(box->state(), s.state);
  }
  // Exactly one line, from the single failed load; the later good load adds none.
  EXPECT_EQ(events(log_, "alert_box_load_failed", {"level"}), (std::vector<json>{{{"level", "warn"}}}));
  EXPECT_EQ(events(log_, "alert_box", {"why"}).back(), (json{{"why", "page audio"}}));
}

// Goes through closing and testing with no window, with an open one, with one that refuses to
// close, and with one that has gone without the box being told.
TEST_F(AlertBoxTest, ClosingAndTesting) {
  auto box = make_box([](std::stop_token, std::chrono::milliseconds) { return false; });
  // No window: closed already, logged only when the state was not off.
  EXPECT_TRUE(box->close());
  EXPECT_FALSE(box->test());
  EXPECT_TRUE(states().empty());

  ASSERT_TRUE(box->open(kUrl));
  host_->taken();
  EXPECT_TRUE(box->test());
  // The script first asks whether the page has the test function, so a page without it, or one
  // still loading, raises no error.
  EXPECT_EQ(host_->taken(), (std::vector<std::string>{"eval window.__ombrikabTest && window.__ombrikabTest()"}));

  // A close that did not happen leaves the window playing, and says so.
  host_->close_ok = false;
  EXPECT_FALSE(box->close());
  EXPECT_EQ(box->state(), "loading");
  // The window vanishes behind the box's back. The next close finds none, succeeds, and logs `not
  // open` where a real close would log `closed`.
  host_->window = false;
  EXPECT_TRUE(box->close());
  EXPECT_EQ(states().back(), (json{{"level", "info"}, {"state", "off"}, {"why", "not open"}}));
}

// A recheck is left in a wait of an hour, and close() must wake it through the stop token and wait
// for it to end. The flag is read straight after close(), so a close that returned too early would
// fail here.
TEST_F(AlertBoxTest, ClosingStopsTheRechecksThatWait) {
  std::atomic<int> waiting{0};
  std::atomic<bool> stopped{false};
  // The lambda refers to the two counters above, so the box must stay declared after them: it is
  // then destroyed first, along with its thread.
  auto box = make_box([&](std::stop_token stop, std::chrono::milliseconds) {
    ++waiting;
    const bool slept = sleep_unless_stopped(stop, std::chrono::hours(1));
    stopped = !slept;
    return slept;
  });
  ASSERT_TRUE(box->open(kUrl));
  ASSERT_TRUE(testutil::wait_until([&] { return waiting.load() == 1; }));
  EXPECT_TRUE(box->close());
  EXPECT_TRUE(stopped.load());
  // Only the checks before and after the show were logged: a wait that was stopped must not be
  // followed by a recheck.
  EXPECT_EQ(events(log_, "alert_box_pos", {"why"}).size(), 2u);
}

// Runs the commands in sequence on one box, as a page would call them, and compares the answer
// envelopes. `ok` tells whether the command could run, and `value` what it returned: a missing url
// gives `ok` false, while a refused address gives `ok` true with the value false.
TEST_F(AlertBoxTest, TheCommands) {
  webview::CommandTable table;
  add_alert_box_commands(table, std::make_shared<AlertBox>(log_, host_, sleeps_.sleeper()));
  auto call = [&](const std::string& name, const std::string& args) {
    return json::parse(webview::answer_envelope(webview::dispatch_command(table, name, args)));
  };
  const std::pair<std::pair<std::string, std::string>, json> steps[] = {
      {{"alert_box_state", ""}, {{"ok", true}, {"value", "off"}}},
      {{"alert_box_open", "{}"}, {{"ok", false}}},
      {{"alert_box_open", R"({"url":"ftp://x/"})"}, {{"ok", true}, {"value", false}}},
      {{"alert_box_test", ""}, {{"ok", true}, {"value", false}}},
      {{"alert_box_open", R"({"url":"https://alerts.example/w"})"}, {{"ok", true}, {"value", true}}},
      {{"alert_box_state", ""}, {{"ok", true}, {"value", "loading"}}},
      {{"alert_box_test", ""}, {{"ok", true}, {"value", true}}},
      {{"alert_box_close", ""}, {{"ok", true}, {"value", true}}},
      {{"alert_box_state", ""}, {{"ok", true}, {"value", "off"}}},
  };
  for (const auto& [cmd, want] : steps) {
    json got = call(cmd.first, cmd.second);
    // Where a case expects a failure only the `ok` flag counts, so the error text is dropped. In
    // the other cases an unexpected error stays in and fails the comparison.
    if (!want.contains("value")) got.erase("error");
    EXPECT_EQ(got, want) << cmd.first << " " << cmd.second;
  }
}
