// The Engineer's engine routes on a scripted hearing file and a fake clock: what a
// listen hears and when it ends, speech timing, confirmed pit commands reaching the pit
// menu, who may call which op, and what the log keeps.

#include <gtest/gtest.h>

#include <filesystem>

#include "core_log.h"
#include "engineer_engine.h"
#include "pitdash_script.h"
#include "routes.h"
#include "sim/race.h"
#include "support.h"

using core_sim::HttpRequest;
using core_sim::HttpResponse;
using core_sim::json;

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;
// The headers get() sends unless a test passes its own. Ops that act answer 403 without this
// origin, so a test about refusals has to override them.
const Headers kOurs = {{"origin", "ombrik://localhost"}};

// The pit-dash state the cases patch. Everything in the menu starts off or at zero, so whatever a
// command sets shows up as a difference.
const char* kPitState =
    R"({"units":1,"in_car":true,"pit":{"refuel":false,"fuel_l":0,"tearoff":false,"fast_repair":false,
        "compound":0,"tyres":{"LF":false,"RF":false,"LR":false,"RR":false}}})";

// Requests go straight into Router::handle(), with no socket and no real time. Member order
// matters: app_ comes first because log_ is built from its path, and router_ comes after the race,
// log and pit dash it is handed, so it is destroyed before them.
class EngineerTest : public ::testing::Test {
 protected:
  EngineerTest() : race_(core_sim::RaceConfig{}), log_(app_.path() / "logs" / "core.log") {
    test::write_text(app_.path() / "engineer" / "flag.json", R"({"on":true})");
  }

  // The ASSERT leaves only this function, not the calling test, so after a parse failure the test
  // runs on with the earlier heard_.
  void set_heard(const std::string& text) {
    auto parsed = core_sim::parse_engineer_heard(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    heard_ = std::make_shared<const core_sim::EngineerHeard>(std::move(parsed).value());
    // The heard lines are handed over only when router() builds a router, so the old one is
    // dropped and the next request makes one with the new lines.
    router_.reset();
  }

  // Built on the first request rather than in the constructor, so a test can set heard lines or
  // write files beforehand. After a reset the new router works on the same folder, clock and pit
  // dash, which is how tests tell stored state from state held in the process.
  core_sim::Router& router() {
    if (!router_) {
      core_sim::RouterHooks h;
      // Reads now_ through this at each call, so assigning now_ moves the router's time without a
      // rebuild.
      h.now_ms = [this] { return now_; };
      h.pitdash = &pitdash_;
      h.engineer_heard = heard_;
      router_ = std::make_unique<core_sim::Router>(core_sim::AppPaths{app_.path()}, race_, h, log_);
      router_->set_port(8775);
    }
    return *router_;
  }

  // Splits at the first '?': "/ombrik/engineer/listen?secs=8" becomes that path and the query
  // "secs=8". Percent escapes are passed on undecoded, as they would arrive in a request.
  HttpResponse get(const std::string& target, const Headers& headers = kOurs) {
    HttpRequest r;
    const auto q = target.find('?');
    r.path = target.substr(0, q);
    r.query = q == std::string::npos ? "" : target.substr(q + 1);
    r.headers = headers;
    return router().handle(r);
  }
  // For ops that answer 200 even when they fail: "cloud_off" or "busy" arrives in the body, not as
  // a status. A body that is not JSON gives a discarded value here instead of throwing.
  json op(const std::string& target) {
    const auto r = get("/ombrik/engineer/" + target);
    EXPECT_EQ(r.status, 200) << target << " " << r.body;
    return json::parse(r.body, nullptr, false);
  }
  json state() { return op("state"); }

  test::TempDir app_;
  core_sim::Race race_;
  core_sim::CoreLog log_;
  core_sim::ScriptedPitDash pitdash_;
  // Null until set_heard(); a router built with null answers a listen with "no_recognizer".
  std::shared_ptr<const core_sim::EngineerHeard> heard_;
  std::unique_ptr<core_sim::Router> router_;
  // Milliseconds. Time stands still unless a test assigns this, so two requests in a row happen at
  // the same instant.
  int64_t now_ = 1'700'000'000'000;
};

}  // namespace

TEST_F(EngineerTest, AListenHearsTheNextScriptedLineWhenItEnds) {
  // The blank line does not use up a listen: the third case expects the guess line that follows
  // it.
  set_heard(R"({"text":"How much fuel?","after_ms":1200}
{"why":"no_mic"}

{"text":"","guess":"add twenty litres","guess_conf":0.5,"alts":["add twenty"],"after_ms":500}
{"text":"ignored","why":"no_speech"}
)");
  struct Case {
    const char* heard;  // the recognised text, as the page reads the question
    const char* why;
    int64_t ends_after_ms;
    const char* guess;
  };
  const std::vector<Case> cases = {
      {"How much fuel?", "heard", 1200, ""},
      {"", "no_mic", 0, ""},
      {"", "heard", 500, "add twenty litres"},  // said, but only a guess
      {"", "no_speech", 0, ""},                 // the recogniser's word wins over a text
      {"", "no_speech", 0, ""},                 // the lines are used up
  };
  int64_t seq = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(seq + 1));
    // The hold=1 in the query does not hold the listen open by itself; these still end at their
    // own after_ms.
    EXPECT_EQ(op("listen?lang=en-US&phrases=a%7Cb&secs=8&hold=1")["seq"], ++seq);
    // A listen with no delay has already ended at the first poll, so only delayed ones have a
    // "listening" moment to check. With 1200 the polls fall at 1199, still listening, and at 1200,
    // heard.
    if (c.ends_after_ms > 0) {
      now_ += c.ends_after_ms - 1;
      const json open = state();
      EXPECT_EQ(open["phase"], "listening");
      EXPECT_EQ(open["audio"]["live"]["on"], true);  // the level bar has something to show
      ++now_;
    }
    const json st = state();
    EXPECT_EQ(st["seq"], seq);
    EXPECT_EQ(st["phase"], "heard");
    EXPECT_EQ(st["audio"]["live"]["on"], false);
    // The recognised words appear under both keys. A mere guess leaves both empty and shows only
    // in "guess".
    EXPECT_EQ(st["result"]["heard"], c.heard);
    EXPECT_EQ(st["result"]["text"], c.heard);
    EXPECT_EQ(st["result"]["why"], c.why);
    EXPECT_EQ(st["result"]["guess"], c.guess);
  }
  // The last listen had no line left. Its alternatives are an empty array, not null and not those
  // of the earlier guess line.
  EXPECT_EQ(state()["result"]["alts"], json::array());
}

TEST_F(EngineerTest, HoldKeepsTheListenOpenUntilStopOrTheCap) {
  struct Case {
    const char* name;
    int64_t hold_at;  // -1: never held
    int64_t stop_at;  // -1: never stopped
    int64_t ends_at;  // after the listen began
  };
  // In the third case the line would end at 2000, but the hold at 400 keeps it open past that and
  // past the query's eight seconds, until the stop at 9000. The cap is counted from the hold, not
  // from the start of the listen, hence 400 plus kHoldCapMs.
  const std::vector<Case> cases = {
      {"by itself", -1, -1, 2000},
      {"stopped early", -1, 700, 700},
      {"held through its end, then released", 400, 9000, 9000},
      {"held past the cap", 400, -1, 400 + core_sim::EngineerEngine::kHoldCapMs},
      {"a stop after it ended changes nothing", -1, 2500, 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A listen uses up its line, so each case loads the line again and gets a fresh router.
    set_heard(R"({"text":"What lap is it?","after_ms":2000})");
    const int64_t start = now_;
    op("listen?secs=8&hold=1");
    // Steps of 100 ms: hold_at and stop_at must be multiples of 100 or they are never sent. The
    // loop runs a second past the end to show that the result stays.
    for (int64_t t = 0; t <= c.ends_at + 1000; t += 100) {
      // The clock moves first, then the op, then the poll, so a stop at 700 already counts in the
      // poll at 700.
      now_ = start + t;
      if (t == c.hold_at) op("hold");
      if (t == c.stop_at) op("stop");
      const json st = state();
      EXPECT_EQ(st["phase"], t < c.ends_at ? "listening" : "heard") << t;
      if (t >= c.ends_at) EXPECT_EQ(st["result"]["text"], "What lap is it?");
    }
  }
}

TEST_F(EngineerTest, WithoutAHeardFileNothingIsRecognised) {
  // The listen is still accepted and numbered; that nothing can be recognised shows only in the
  // state's result.
  EXPECT_EQ(op("listen?secs=8")["seq"], 1);
  EXPECT_EQ(state()["result"]["why"], "no_recognizer");
  // The refusal comes in the answer at once, and the phase moves on to "free_failed" for pages
  // that only poll.
  EXPECT_EQ(op("free?q=x")["error"], "cloud_off");
  EXPECT_EQ(state()["phase"], "free_failed");
}

TEST_F(EngineerTest, ABrokenHeardFileNamesItsLine) {
  // Lines count from 1. An unknown key is refused rather than skipped, so a misspelt key cannot
  // pass unnoticed; wrong types and values out of range are refused too.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"{\"text\":\"a\"}\nnot json\n", "line 2: not a JSON object"},
      {"{\"text\":\"a\",\"words\":1}", "line 1: unknown key"},
      {"{\"why\":\"No Mic\"}", "line 1: \"why\""},
      {"{\"guess_conf\":2}", "line 1: \"guess_conf\""},
      {"{\"after_ms\":-5}", "line 1: \"after_ms\""},
      {"{\"alts\":\"x\"}", "line 1: \"alts\""},
  };
  for (const auto& [text, error] : cases) {
    const auto parsed = core_sim::parse_engineer_heard(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_NE(parsed.error().find(error), std::string::npos) << parsed.error();
  }
}

TEST_F(EngineerTest, SpeakingLastsSixtyMillisecondsACharacterUpToSixSeconds) {
  // Length is taken after decoding: "Fuel 23 liters, confirm?" has 24 characters, so 1440 ms. 400
  // characters would take 24000 ms and are cut to 6000.
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {"Fuel%2023%20liters%2C%20confirm%3F", 24 * 60},
      {"S%C3%AD.", 3 * 60},  // "Sí." counts characters, not bytes
      {std::string(400, 'a'), 6000},
      {"", 0},
  };
  for (const auto& [text, lasts] : cases) {
    SCOPED_TRACE(text.substr(0, 20));
    const int64_t start = now_;
    op("say?lang=en-US&style=pro&text=" + text);
    // An empty text lasts 0 ms, so there is no moment before its end to look at.
    if (lasts > 0) {
      now_ = start + lasts - 1;
      EXPECT_EQ(state()["speaking"], true);
    }
    now_ = start + lasts;
    EXPECT_EQ(state()["speaking"], false);
    // Moves well clear of this speech before the next one starts.
    now_ += 10'000;
  }
}

TEST_F(EngineerTest, AConfirmedPitCommandSetsThePitMenu) {
  struct Case {
    const char* name;
    const char* state_patch;  // laid over the scripted pit-dash state
    const char* query;
    json pit;                 // the state's `pit` answer
    json menu;                // the pit menu's changed keys; null: unchanged
  };
  // A query's cmds is a comma-separated list of mode:value pairs. "2:23" turns refuelling on with
  // 23 litres, also when the state's units are gallons, because fuel_l is in litres. "2:0" turns
  // it on and leaves the amount alone. The 170 given with the left side leaves no trace in the
  // menu, which holds no pressures.
  const std::vector<Case> cases = {
      {"fuel", "{}", "id=p1-5&cmds=2:23&confirm=yes", {{"id", "p1-5"}, {"applied", true}, {"why", ""}},
       {{"refuel", true}, {"fuel_l", 23}}},
      {"fuel in gallons", R"({"units":0})", "id=p2&cmds=2:23&confirm=yes",
       {{"id", "p2"}, {"applied", true}, {"why", ""}}, {{"refuel", true}, {"fuel_l", 23}}},
      {"fuel, same amount", "{}", "id=p3&cmds=2:0&confirm=yes", {{"id", "p3"}, {"applied", true}, {"why", ""}},
       {{"refuel", true}, {"fuel_l", 0}}},
      {"the left side with a pressure", "{}", "id=p4&cmds=3:0,5:170&confirm=yes",
       {{"id", "p4"}, {"applied", true}, {"why", ""}}, {{"tyres", {{"LF", true}, {"RF", false}, {"LR", true}, {"RR", false}}}}},
      {"tear-off, fast repair and a compound", "{}", "id=p5&cmds=1:0,8:0,12:1&confirm=yes",
       {{"id", "p5"}, {"applied", true}, {"why", ""}}, {{"tearoff", true}, {"fast_repair", true}, {"compound", 1}}},
      {"out of the car", R"({"in_car":false})", "id=p6&cmds=2:23&confirm=yes",
       {{"id", "p6"}, {"applied", false}, {"why", "not_in_car"}}, nullptr},
      {"a malformed command", "{}", "id=p7&cmds=2:x&confirm=yes",
       {{"id", "p7"}, {"applied", false}, {"why", "bad_command"}}, nullptr},
      {"an unknown mode", "{}", "id=p8&cmds=42:1&confirm=yes",
       {{"id", "p8"}, {"applied", false}, {"why", "bad_command"}}, nullptr},
      {"cancelled: only logged", "{}", "id=x&cmds=&phrase=Fuel%2023&confirm=cancel", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json st = json::parse(kPitState);
    // A merge patch replaces only the keys it names, so {"in_car":false} keeps the rest of the
    // scripted state.
    st.merge_patch(json::parse(c.state_patch));
    ASSERT_TRUE(pitdash_.set(st).ok());
    // A fresh router holds no pit answer from the case before; the cancelled case relies on that
    // when it expects null.
    router_.reset();
    op("pit?" + std::string(c.query));
    EXPECT_EQ(state()["pit"], c.pit);
    json menu = json::parse(kPitState)["pit"];
    // The null check is needed: merging a null patch would replace the whole menu with null
    // instead of leaving it unchanged.
    if (!c.menu.is_null()) menu.merge_patch(c.menu);
    // Asked of the pit dash itself at the same now_, so the menu must hold the change at once, not
    // after a delay.
    EXPECT_EQ(pitdash_.answer(now_)["pit"], menu);
  }
}

TEST_F(EngineerTest, OnlyOurPagesMayActAndTheLogHasNoWords) {
  struct Case {
    const char* target;
    bool open;  // answered without our pages' origin
  };
  const std::vector<Case> cases = {
      {"state", true}, {"car", true}, {"devices", true}, {"voices", true},
      {"listen?phrases=secret%20phrase&secs=8", false}, {"hold", false}, {"stop", false},
      {"say?text=secret%20words", false}, {"pit?id=p1&cmds=2:23&phrase=secret&confirm=yes", false},
      {"miss?text=secret%20question", false}, {"mic_test", false}, {"voices_get", false},
      {"disclaimer?accept=1", false}, {"free?q=secret", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string path = std::string("/ombrik/engineer/") + c.target;
    EXPECT_EQ(get(path, {}).status, c.open ? 200 : 403);
    // A foreign origin is refused even for the ops that answer a request with no origin at all.
    EXPECT_EQ(get(path, {{"origin", "http://evil.example"}}).status, 403);
    EXPECT_EQ(get(path).status, 200);
  }
  EXPECT_FALSE(std::filesystem::exists(app_.path() / "engineer" / "disclaimer.json.tmp"));
  // An op nobody knows gets a JSON error when our own page asks.
  EXPECT_EQ(json::parse(get("/ombrik/engineer/launch").body)["error"], "unknown");

  // Read after all the requests above, which carried "secret" in phrases, text, phrase and q. The
  // op names must be in the log, the words must not.
  const std::string log = test::read_text(log_.path());
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
  for (const char* name : {"listen", "hold", "stop", "say", "pit", "miss", "mic_test", "voices_get", "free"}) {
    EXPECT_NE(log.find(std::string(R"("op":")") + name + "\""), std::string::npos) << name;
  }
  EXPECT_EQ(log.find(R"("op":"state")"), std::string::npos);  // the polls are not logged
}

TEST_F(EngineerTest, TheSettingsPagesOpsAnswerAsTheSettingsAndTheClockSay) {
  // The cloud follows the section; this core never has a provider ready.
  struct CloudCase {
    const char* section;
    bool wanted, builtin_only;
    const char* ai;
  };
  // builtin_only wins over cloud_free, so the third section wants no cloud. The text "yes" is not
  // the boolean true and counts as off.
  const std::vector<CloudCase> clouds = {
      {"{}", false, false, "off"},
      {R"({"cloud_free":true})", true, false, "no_key"},
      {R"({"cloud_free":true,"builtin_only":true})", false, true, "builtin"},
      {R"({"cloud_free":"yes"})", false, false, "off"},
  };
  for (const auto& c : clouds) {
    SCOPED_TRACE(c.section);
    // The router is not reset between sections, so the state has to pick up a changed settings
    // file while running.
    test::write_text(app_.path() / "settings" / "settings.json", std::string(R"({"ask_engineer":)") + c.section + "}");
    const json st = state();
    EXPECT_EQ(st["cloud"], (json{{"wanted", c.wanted}, {"ready", false}, {"builtin_only", c.builtin_only}}));
    EXPECT_EQ(st["ai_status"], c.ai);
    EXPECT_EQ(st["ai_count"], 0);
  }

  const json dev = op("devices");
  EXPECT_EQ(dev["inputs"][2], "Microphone Array (Sim Rig USB I");  // the system cuts a 40-character name
  // The first input is one the automatic choice passes over, so in_auto must name another.
  EXPECT_EQ(dev["in_skipped"][0], dev["inputs"][0]);
  EXPECT_NE(dev["in_auto"], dev["inputs"][0]);
  EXPECT_EQ(dev["out_virtual"], true);

  op("mic_test");
  EXPECT_EQ(state()["audio"]["mic"]["on"], true);
  // The test is over at exactly kMicTestMs; the peak stays readable afterwards.
  now_ += core_sim::EngineerEngine::kMicTestMs;
  const json mic = state()["audio"]["mic"];
  EXPECT_EQ(mic["on"], false);
  EXPECT_GE(mic["peak"].get<int>(), 3);  // heard: the page says the microphone works

  EXPECT_EQ(op("voices")["voices"].size(), 7u);
  EXPECT_EQ(op("voices")["installed"], json::array());
  EXPECT_EQ(op("voices_get")["ok"], true);
  // Half the time gives 50 percent. The two halves must add up to the full time, so an odd
  // kVoicesDownloadMs would leave the clock 1 ms short of the installed check below.
  now_ += core_sim::EngineerEngine::kVoicesDownloadMs / 2;
  EXPECT_EQ(op("voices")["pack"], (json{{"busy", true}, {"pct", 50}, {"error", ""}}));
  // While the download runs, both a second download and a removal are refused, and the download
  // carries on.
  EXPECT_EQ(op("voices_get")["error"], "busy");
  EXPECT_EQ(op("voices_remove")["error"], "busy");
  now_ += core_sim::EngineerEngine::kVoicesDownloadMs / 2;
  EXPECT_EQ(op("voices")["installed"].size(), 7u);
  EXPECT_EQ(op("voices_remove")["ok"], true);
  EXPECT_EQ(op("voices")["installed"], json::array());

  // Without accept the op only reports; with accept=1 it stores the answer and reports it.
  EXPECT_EQ(op("disclaimer")["seen"], false);
  EXPECT_EQ(op("disclaimer?accept=1")["seen"], true);
  router_.reset();  // kept in the folder, not in the process
  EXPECT_EQ(op("disclaimer")["seen"], true);
  EXPECT_TRUE(std::filesystem::exists(app_.path() / "engineer" / "disclaimer.json"));
}

TEST(EngineerProcess, HearsALongListenAndRefusesABrokenHeardFile) {
  test::TempDir app;
  // Port 0 lets the system pick a free port, so the test reads the real one through wait_port().
  test::write_text(app.path() / "settings" / "settings.json", R"({"core":{"port":0}})");
  test::write_text(app.path() / "engineer" / "flag.json", R"({"on":true})");
  test::write_text(app.path() / "heard.jsonl", R"({"text":"¿Cuánto combustible me queda?"})");
  {
    // The inner block destroys this process object before a second core is started on the same
    // folder.
    test::CoreProcess core(app.path(), {"--supervised", "--engineer-heard=" + (app.path() / "heard.jsonl").string()});
    const auto port = core.wait_port();
    ASSERT_TRUE(port.has_value());
    // The whole grammar's phrases in one request line, escaped as the page sends them.
    std::string phrases;
    // 520 phrases of 41 characters plus number and separator make a query of about 24,000
    // characters, far longer than an ordinary request line.
    for (int i = 0; i < 520; ++i) phrases += (i ? "%7C" : "") + std::string("cu%C3%A1nto%20combustible%20me%20queda%20") + std::to_string(i);
    const auto listen = test::http_get(*port, "/ombrik/engineer/listen?lang=es-MX&secs=8&hold=1&phrases=" + phrases,
                                       {{"Origin", "ombrik://localhost"}});
    ASSERT_EQ(listen.status, 200) << phrases.size();
    EXPECT_EQ(json::parse(listen.body)["seq"], 1);
    // The heard line has no after_ms, so the result is there at once. Polling the state needs no
    // Origin header, unlike the listen.
    const json st = json::parse(test::http_get(*port, "/ombrik/engineer/state").body);
    EXPECT_EQ(st["result"]["text"], "¿Cuánto combustible me queda?");
  }
  test::write_text(app.path() / "bad.jsonl", "{\"text\":\"a\"}\n{\"after_ms\":\"soon\"}\n");
  test::CoreProcess core(app.path(), {"--engineer-heard=" + (app.path() / "bad.jsonl").string()});
  // A broken heard file keeps the core from running: it exits with code 2 and leaves the reason,
  // with the line number, in the port file.
  const auto st = core.wait_exit();
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(test::shell_exit_code(*st), 2u);
  const json port_file = json::parse(test::read_text(app.path() / "run" / "core-port.json"));
  EXPECT_NE(port_file["error"].get<std::string>().find("heard file line 2"), std::string::npos);
}
