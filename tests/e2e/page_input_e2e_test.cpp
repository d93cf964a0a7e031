// The calls that used to crash the shell and an overlay with deeply nested JSON: each
// is answered with an error, the process answers the next call, and settings.json is
// as it was. And a long text argument, which reaches its command by a way of its own,
// arrives exactly as the page had it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "overlay_fixture.h"
#include "overlay_run.h"
#include "shell_run.h"
#include "test_util.h"
#include "x_session.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kHomeUrl = "ombrik://localhost/index.html";

// `levels` nested arrays, as a page script builds them.
std::string js_nest(int levels) {
  return "'['.repeat(" + std::to_string(levels) + ") + ']'.repeat(" + std::to_string(levels) + ")";
}

// A call through the bridge whose arguments are a text the page wrote itself.
std::string invoke_text(const std::string& cmd, const std::string& text_member, const std::string& text_js) {
  return "window.OmbrikBridge.invoke('" + cmd + "', {name: 'relative', " + text_member + ": " + text_js +
         "}).then(v => v, e => 'rejected: ' + e)";
}

// Page side: `historyText(length, fill)`, a compact driver history of exactly `length`
// UTF-16 units, its names full of what escaping and UTF-8 conversion could alter.
constexpr const char* kHistoryText = R"JS(window.historyText = function (length, fill) {
  var names = ['quote " and \\ back', 'nul \u0000 tab \t line \n', 'é ß 中文', 'pair 😀', 'separators \u2028 \u2029',
    'mark \uFEFF', '</script>', 'last \uFFFF'];
  var doc = { v: 1, drivers: {}, pad: '' };
  names.forEach(function (n, i) { doc.drivers[String(100 + i)] = { cust_id: 100 + i, name: n, watched: true, sessions: [] }; });
  doc.pad = fill.repeat(length - JSON.stringify(doc).length);
  return JSON.stringify(doc);
}; true)JS";

class PageInputE2E : public e2e::OverlayWindowTest {
 protected:
  // The test overlay at 40,40 on a display of its own, and its page once loaded.
  void open_test_page(std::unique_ptr<e2e::OverlayRun>& run, std::unique_ptr<e2e::CdpPage>& page) {
    ASSERT_NO_FATAL_FAILURE(start_display({}));
    uint64_t win = 0;
    run = start_overlay("test", {"--x", "40", "--y", "40"}, "Ombrik test overlay", &win);
    page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/");
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->wait_eval("document.readyState", "complete"));
  }
};

}  // namespace

TEST_F(PageInputE2E, TheShellAnswersTheDeepSavesWithAnErrorAndKeepsItsSettings) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  const fs::path app = dir_ / "app";
  const fs::path settings = app / "settings/settings.json";
  testutil::write_file(settings, json({{"shell",
                                        {{"relative_enabled", false},
                                         {"standings_enabled", false},
                                         {"fuel_enabled", false},
                                         {"flag_enabled", false},
                                         {"trackmap_enabled", false},
                                         {"test_overlay_enabled", false},
                                         {"panel_at_start", false}}}})
                                     .dump());
  e2e::ShellRun shell(*x_, app, {"--no-core"});
  ASSERT_TRUE(shell.started());
  auto page = e2e::CdpPage::connect(shell.devtools_port(), kHomeUrl);
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->wait_eval("document.readyState", "complete"));
  ASSERT_TRUE(shell.wait_event("control_window_ready"));
  const std::string stored = testutil::read_file(settings);
  const std::string status = "window.OmbrikBridge.invoke('get_state').then(s => JSON.parse(s).settings_status)";
  const auto status_before = page->eval(status);
  ASSERT_TRUE(status_before && status_before->is_string());

  const std::string too_deep = R"({"error":"nested deeper than 64 levels","ok":false})";
  struct Case {
    const char* what;
    std::string call;
  };
  const std::vector<Case> cases = {
      {"a section 100,000 levels deep", invoke_text("save_section", "json", "'{\"zz\":' + " + js_nest(100000) + " + '}'")},
      {"a section 10,000 levels deep, under the size cap",
       invoke_text("save_section", "json", "'{\"zz_deep\":' + " + js_nest(10000) + " + '}'")},
      {"the shell's record 300,000 levels deep",
       invoke_text("save_settings", "json", "'{\"shell\":' + " + js_nest(300000) + " + '}'")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page->eval(c.call), json(too_deep)) << c.what;
    // Still there: the next call is answered.
    EXPECT_EQ(page->eval(status), status_before) << c.what;
    EXPECT_EQ(testutil::read_file(settings), stored) << c.what;
  }
}

TEST_F(PageInputE2E, AnOverlayAnswersADeepArgumentWithAnErrorAndRunsOn) {
  ASSERT_NO_FATAL_FAILURE(start_display({}));
  testutil::write_file(dir_ / "settings/settings.json", R"({"theme":{"text_scale":1.5}})");
  const std::string stored = testutil::read_file(dir_ / "settings/settings.json");
  uint64_t win = 0;
  auto run = start_overlay("test", {"--x", "40", "--y", "40"}, "Ombrik test overlay", &win);
  auto page = e2e::CdpPage::connect(run->devtools_port(), "ombrik://localhost/");
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->wait_eval("document.readyState", "complete"));

  // The same path carries a shallow call as the bridge's own wrapper would.
  const auto shallow = page->eval(e2e::raw_bridge_call("overlay_pos", "'{}'"));
  ASSERT_TRUE(shallow);
  EXPECT_EQ(json::parse(shallow->get<std::string>()), json({{"ok", true}, {"value", {40, 40}}}));

  const std::string deep_args = "'{\"cssW\":300,\"cssH\":150,\"inset\":' + " + js_nest(200000) + " + '}'";
  const auto deep = page->eval(e2e::raw_bridge_call("overlay_fit", deep_args));
  ASSERT_TRUE(deep);
  EXPECT_EQ(json::parse(deep->get<std::string>()),
            json({{"ok", false}, {"error", "invalid args for command `overlay_fit`: nested deeper than 64 levels"}}));

  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_pos')"), json::array({40, 40}));
  EXPECT_EQ(testutil::read_file(dir_ / "settings/settings.json"), stored);
  run->close_input();
  EXPECT_EQ(run->exit_code_within(e2e::kWait), 0u);
}

TEST_F(PageInputE2E, ALongTextReachesItsCommandAsThePageHadIt) {
  std::unique_ptr<e2e::OverlayRun> run;
  std::unique_ptr<e2e::CdpPage> page;
  ASSERT_NO_FATAL_FAILURE(open_test_page(run, page));
  ASSERT_EQ(page->eval(kHistoryText), true);
  ASSERT_EQ(page->eval("OmbrikBridge.invoke('overlay_pos')"), json::array({40, 40}));
  const fs::path saved = dir_ / "driver_history.json";
  const auto page_text = [&page] {
    const auto t = page->eval("T");
    return t && t->is_string() ? t->get<std::string>() : std::string("(no text)");
  };

  struct Case {
    const char* what;
    int length;
  };
  for (const Case& c : {Case{"a short text", 2000}, Case{"a long text", 200000}, Case{"a 3.5 MB history", 3500000}}) {
    const std::string save = "(window.T = historyText(" + std::to_string(c.length) +
                             ", 'x'), OmbrikBridge.invoke('driver_history_save', {json: T}))";
    EXPECT_EQ(page->eval(save), true) << c.what;
    EXPECT_EQ(testutil::read_file(saved), page_text()) << c.what;
    EXPECT_EQ(page->eval("OmbrikBridge.invoke('driver_history_read').then(r => r === T)"),
              true)
        << c.what;
  }

  // A lone surrogate makes the arguments unreadable, however long the text.
  const std::string kept = testutil::read_file(saved);
  for (const Case& c : {Case{"a short text", 2000}, Case{"a long text", 200000}}) {
    const std::string save = "(window.T = historyText(" + std::to_string(c.length) +
                             ", 'z'), OmbrikBridge.invoke('driver_history_save', {json: T.slice(0, -2) + "
                             "'\\uD800' + T.slice(-2)}).then(v => v, e => 'rejected: ' + e))";
    EXPECT_EQ(page->eval(save),
              "rejected: invalid args for command `driver_history_save`: not valid JSON")
        << c.what;
    EXPECT_EQ(testutil::read_file(saved), kept) << c.what;
  }

  // A document that goes before its long text was taken sends the call again whole.
  ASSERT_EQ(page->eval("window.T = historyText(200000, 'y'); OmbrikBridge.invoke('driver_history_save', {json: T}); "
                       "Promise.resolve().then(() => window.dispatchEvent(new PageTransitionEvent('pagehide'))); true"),
            true);
  const std::string resent = page_text();
  EXPECT_TRUE(testutil::wait_until([&] { return testutil::read_file(saved) == resent; }));
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_pos')"), json::array({40, 40}));

  // The name under which the process asks the page for a text never carries script.
  const auto forged = page->eval(e2e::raw_bridge_call("driver_history_save", "'{}'", "invokeStaged",
                                                      ", 'json', \"a-1') || (window.injected = 1) || ('\""));
  ASSERT_TRUE(forged);
  EXPECT_EQ(json::parse(forged->get<std::string>()),
            json({{"ok", false}, {"error", "Command driver_history_save: the arguments cannot be sent"}}));
  EXPECT_EQ(page->eval("typeof window.injected"), "undefined");
  EXPECT_EQ(testutil::read_file(saved), resent);

  run->close_input();
  EXPECT_EQ(run->exit_code_within(e2e::kWait), 0u);
}

TEST_F(PageInputE2E, AnAnswerToAnEarlierDocumentsCallSettlesNoCallOfThisOne) {
  std::unique_ptr<e2e::OverlayRun> run;
  std::unique_ptr<e2e::CdpPage> page;
  ASSERT_NO_FATAL_FAILURE(open_test_page(run, page));

  // A document that went before this one numbered its calls from 1 as well: the answers
  // to its calls 1 to 200, late, reach this document while it waits for one of its own.
  const auto own = page->eval(R"JS(new Promise(function (resolve) {
  var t = window.qt.webChannelTransport, prev = t.onmessage;
  t.onmessage = function (m) {
    var d = JSON.parse(m.data);
    if (d.type === 10 && d.id === 'late-init') {
      var invoke = d.data.ombrik_bridge.methods.filter(function (e) {
        return e[0] === 'invoke' || e[0].indexOf('invoke(') === 0;
      })[0][1];
      for (var i = 1; i <= 200; i++) {
        t.send(JSON.stringify({type: 6, object: 'ombrik_bridge', method: invoke,
                               args: [String(i), 'driver_history_read', '{}'], id: 'late-call'}));
      }
      OmbrikBridge.invoke('overlay_pos').then(resolve, function (e) { resolve('rejected: ' + e); });
      return;
    }
    if (d.type === 10 && (d.id === 'late-call')) return;
    prev.call(t, m);
  };
  t.send(JSON.stringify({type: 3, id: 'late-init'}));
}))JS");
  EXPECT_EQ(own, json::array({40, 40}));

  run->close_input();
  EXPECT_EQ(run->exit_code_within(e2e::kWait), 0u);
}

TEST_F(PageInputE2E, EachCallComesBackAsOneMessage) {
  std::unique_ptr<e2e::OverlayRun> run;
  std::unique_ptr<e2e::CdpPage> page;
  ASSERT_NO_FATAL_FAILURE(open_test_page(run, page));

  // The channel's messages to the page while two calls run one after the other, one
  // answered and one refused: each is one `answered` signal and nothing else. The page's
  // own timers call on their own while this runs, so every message is checked, not counted.
  const auto seen = page->eval(R"JS((function () {
  var t = window.qt.webChannelTransport, prev = t.onmessage, others = [], ids = [];
  t.onmessage = function (m) {
    var d = JSON.parse(m.data);
    if (d.type === 1 && d.object === 'ombrik_bridge' && d.args && d.args.length === 2) ids.push(d.args[0]);
    else others.push(d.type);
    prev.call(t, m);
  };
  var settled = function (v) { return v; };
  return OmbrikBridge.invoke('overlay_pos').then(settled, settled)
    .then(function () { return OmbrikBridge.invoke('no_such_command').then(settled, settled); })
    .then(function (v) {
      t.onmessage = prev;
      var once = ids.filter(function (id, i) { return ids.indexOf(id) === i; }).length === ids.length;
      return {others: others, answers_each_once: once, answers_at_least_two: ids.length >= 2, last: v};
    });
})())JS");
  EXPECT_EQ(seen, json({{"others", json::array()},
                        {"answers_each_once", true},
                        {"answers_at_least_two", true},
                        {"last", "Command no_such_command not found"}}));
  EXPECT_EQ(page->eval("OmbrikBridge.invoke('overlay_pos')"), json::array({40, 40}));

  run->close_input();
  EXPECT_EQ(run->exit_code_within(e2e::kWait), 0u);
}
