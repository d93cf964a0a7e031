// The stand-in's chat: the script's messages, status changes and restarts, and its
// answers to the settings page's sign-in and TikFinity nudges.

#include <gtest/gtest.h>

#include "chat_script.h"
#include "files.h"
#include "routes.h"
#include "sim/race.h"
#include "support.h"

using core_sim::json;

namespace {

// Drives a router inside the test process through its request handler, with a clock the tests move
// by hand and a temporary app folder that holds the settings and the log. A test writes the chat
// section, moves the clock, asks for the chat and compares the JSON, and in places the log. Router
// state carries over from one request to the next, so the order of the steps is part of what is
// tested. Script parsing is checked separately, by its error texts.
constexpr int64_t kStart = 1'700'000'000'000;

class ChatTest : public ::testing::Test {
 protected:
  explicit ChatTest(const std::string& script = "")
      : log_(app_.path() / "logs" / "core.log"), race_(core_sim::RaceConfig{}), router_(make_router(script)) {}

  std::unique_ptr<core_sim::Router> make_router(const std::string& script) {
    core_sim::RouterHooks h;
    // Reads the member at each call, so a change to `now_ms_` shows in the next request. The
    // lambda holds `this`, so the router must not outlive the fixture.
    h.now_ms = [this] { return now_ms_; };
    if (!script.empty()) {
      // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this function
      // has to return a router. A script that doesn't parse fails the test and leaves the hook
      // unset.
      auto parsed = core_sim::parse_chat_script(script);
      EXPECT_TRUE(parsed.ok());
      if (parsed.ok()) h.chat_script = std::make_shared<const core_sim::ChatScript>(std::move(parsed).value());
    }
    auto router = std::make_unique<core_sim::Router>(core_sim::AppPaths{app_.path()}, race_, h, log_);
    // The same port as in the host header `get` sends; the Kick sign-in link expected below
    // carries it too.
    router->set_port(8775);
    return router;
  }

  core_sim::HttpResponse get(const std::string& target) {
    core_sim::HttpRequest r;
    // Splits at the first '?': "/ombrik/chat?since=1" gives the path "/ombrik/chat" and the query
    // "since=1". Without a '?', `q` is npos and `substr(0, npos)` keeps the whole target.
    const auto q = target.find('?');
    r.path = target.substr(0, q);
    r.query = q == std::string::npos ? "" : target.substr(q + 1);
    r.headers = {{"host", "127.0.0.1:8775"}};
    return router_->handle(r);
  }
  json chat(int64_t since = 0) { return json::parse(get("/ombrik/chat?since=" + std::to_string(since)).body); }
  void settings(const json& chat_section) {
    test::write_text(app_.path() / "settings" / "settings.json", json({{"chat", chat_section}}).dump());
  }
  std::string log_text() { return test::read_text(app_.path() / "logs" / "core.log"); }

  // Members are built in the order declared here, whatever the initializer list says: the folder
  // must come before the log inside it, and the router last, since `make_router` uses all the
  // others.
  int64_t now_ms_ = kStart;
  test::TempDir app_;
  core_sim::CoreLog log_;
  core_sim::Race race_;
  std::unique_ptr<core_sim::Router> router_;
};

class ChatScriptTest : public ChatTest {
 protected:
  ChatScriptTest()
      : ChatTest(R"({"at_s":0,"message":{"platform":"twitch","user":"ana","kind":"chat","text":"hola"}}
{"at_s":0,"message":{"id":"yt-1","platform":"youtube","user":"Ben","kind":"superchat","amount":"$5","text":"gg"}}

{"at_s":2,"status":{"twitch":{"state":"connected","viewers":1234},"tiktok":{"app":"not found"}}}
{"at_s":2.5,"message":{"platform":"tiktok","user":"cara","kind":"gift","gift":{"name":"Rose","count":5,"diamonds":1}}}
{"at_s":4,"restart":true}
{"at_s":4,"message":{"platform":"kick","user":"dan","kind":"chat","text":"after"}}
{"at_s":6,"status":{"twitch":{"state":"error","error":"gone"}}}
)") {}
};

}  // namespace

TEST(ChatScript, BadLinesAreNamed) {
  const std::pair<const char*, const char*> cases[] = {
      {"[1]", "line 1: not a JSON object"},
      {R"({"message":{}})", "line 1: needs \"at_s\""},
      {R"({"at_s":-1,"restart":true})", "line 1: needs \"at_s\""},
      {"{\"at_s\":3,\"restart\":true}\n{\"at_s\":2,\"restart\":true}", "line 2: \"at_s\" goes back"},
      {R"({"at_s":1})", "line 1: needs one of"},
      {R"({"at_s":1,"restart":true,"message":{}})", "line 1: needs one of"},
      {R"({"at_s":1,"message":"hi"})", "line 1: \"message\" is an object"},
      {R"({"at_s":1,"status":{"twitch":"connected"}})", "line 1: the status of twitch is an object"},
      {R"({"at_s":1,"restart":false})", "line 1: \"restart\" is true"},
  };
  for (const auto& [text, error] : cases) {
    const auto parsed = core_sim::parse_chat_script(text);
    // Stops here if the text parses, since there would be no error to read below.
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_NE(parsed.error().find(error), std::string::npos) << parsed.error();
  }
}

// Lines play at their time after the core's start; a restart empties the list and
// numbers from 1 again, so a page sees a lower `seq`.
TEST_F(ChatScriptTest, MessagesStatusAndARestartPlayAtTheirTimes) {
  settings({{"twitch", {{"handle", "ana_tv"}}}});
  struct Step {
    int64_t at_ms;
    int64_t seq;
    std::vector<std::string> users;  // of the messages after `since` 0
    std::string twitch_state;
    json viewers;
    std::string app;
  };
  // The clock jumps past lines instead of stopping on each: at 3000 the line for 2.5 s has played,
  // at 60000 the one for 6 s. The restart at 4 s drops three messages, and dan, due at the same
  // time but later in the script, becomes number 1. Status outlives the restart, and the error at
  // 6 s leaves the viewers at 1234 because it names only other keys.
  const Step steps[] = {
      {0, 2, {"ana", "Ben"}, "offline", nullptr, "not running"},
      {2000, 2, {"ana", "Ben"}, "connected", 1234, "not found"},
      {3000, 3, {"ana", "Ben", "cara"}, "connected", 1234, "not found"},
      {4000, 1, {"dan"}, "connected", 1234, "not found"},
      {60000, 1, {"dan"}, "error", 1234, "not found"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at_ms);
    now_ms_ = kStart + s.at_ms;
    const json answer = chat();
    EXPECT_EQ(answer["seq"], s.seq);
    std::vector<std::string> users;
    for (const json& m : answer["messages"]) users.push_back(m["user"]);
    EXPECT_EQ(users, s.users);
    EXPECT_EQ(answer["status"]["twitch"]["state"], s.twitch_state);
    EXPECT_EQ(answer["status"]["twitch"]["handle"], "ana_tv");
    // `answer` is const, and nlohmann's const `operator[]` needs the key to be there, so an
    // unknown count has to be sent as null and not left out.
    EXPECT_EQ(answer["status"]["twitch"]["viewers"], s.viewers);
    EXPECT_EQ(answer["status"]["tiktok"]["app"], s.app);
  }
  const json last = chat()["messages"][0];
  EXPECT_EQ(last["seq"], 1);
  // The id made for a message without one does not start again with `seq`: dan is number 1 but
  // still "script-6".
  EXPECT_EQ(last["id"], "script-6");
  EXPECT_EQ(last["ts"], (kStart + 4000) / 1000);  // stamped when it arrived
  // `since` is exclusive: the only message has `seq` 1, so asking after 1 gives none.
  EXPECT_EQ(chat(1)["messages"].size(), 0u);
}

// The nudges of the chat settings page, each acted on once; a value found at the
// core's start is old and left alone.
TEST_F(ChatTest, SignInAndTikFinityNudgesAreAnswered) {
  // These values are in place before the first request, so that answer must show no code, no
  // TikFinity and no Kick sign-in to open (409).
  const json tiktok_old = {{"tikfinity_check", "1"}, {"tikfinity_open", "1"}};
  settings({{"twitch_auth", "connect:1"}, {"kick_auth", "signin:1"}, {"tiktok", tiktok_old}});
  const json first = chat()["status"];
  EXPECT_EQ(first["twitch"]["code"], "");
  EXPECT_EQ(first["tiktok"]["source"], "backup");
  EXPECT_EQ(first["tiktok"]["app"], "not running");
  EXPECT_EQ(get("/ombrik/kick/signin").status, 409);
  struct Step {
    const char* name;
    json section;         // the chat section written before the step
    int64_t later_ms;     // the clock moved on before the step
    const char* platform;
    json want;            // keys of that platform's status
    const char* logged;   // in a line of the core's log
  };
  // A nudge counts as new when its value changes, hence the rising numbers. The second step
  // repeats "connect:2", so only the five seconds that pass bring the approval.
  const Step steps[] = {
      {"Twitch shows a code", {{"twitch_auth", "connect:2"}}, 0, "twitch",
       {{"code", "OMBK-2026"}, {"login", ""}}, R"("ev":"twitch_auth","verb":"connect")"},
      {"then the user approved it", {{"twitch_auth", "connect:2"}}, 5000, "twitch",
       {{"code", ""}, {"login", "ombrik_demo"}, {"eventsub", "connected"}}, R"("verb":"approved")"},
      {"Twitch signed out", {{"twitch_auth", "disconnect:3"}}, 0, "twitch",
       {{"code", ""}, {"login", ""}, {"eventsub", ""}}, R"("verb":"disconnect")"},
      {"Kick gives its loopback sign-in address", {{"kick_auth", "signin:4"}}, 0, "kick",
       {{"link", "http://127.0.0.1:8775/ombrik/kick/signin"}, {"auth", ""}}, R"("verb":"signin")"},
      {"Kick's availability check", {{"kick_auth", "check:5"}}, 0, "kick", {{"note", ""}},
       R"("verb":"check")"},
      {"TikFinity checked and opened", {{"tiktok", {{"tikfinity_check", "6"}, {"tikfinity_open", "6"}}}}, 0,
       "tiktok", {{"source", "tikfinity"}, {"tikfinity", true}, {"app", "running"}},
       R"("ev":"tikfinity_open","app":"not running","now":"running")"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    settings(s.section);
    now_ms_ += s.later_ms;
    const json status = chat()["status"][s.platform];
    for (const auto& [key, value] : s.want.items()) EXPECT_EQ(status[key], value) << key;
    // Searches the whole log, so a new step needs a text that no earlier step has logged.
    EXPECT_NE(log_text().find(s.logged), std::string::npos) << log_text();
  }
  // Opening the address signs in, once.
  EXPECT_EQ(get("/ombrik/kick/signin").status, 200);
  // The sign-in begun by "signin:4" was still open after "check:5" and a settings file without
  // `kick_auth`; the first visit used it up, so the second gets 409.
  EXPECT_EQ(get("/ombrik/kick/signin").status, 409);
  const json kick = chat()["status"]["kick"];
  EXPECT_EQ(kick["auth"], "signed_in");
  EXPECT_EQ(kick["login"], "ombrik_demo");
  EXPECT_EQ(kick["state"], "connected");
  settings({{"kick_auth", "signout:7"}});
  EXPECT_EQ(chat()["status"]["kick"]["auth"], "");
  // The same open nudge again is not acted on twice.
  const auto opens = [&] {
    const std::string text = log_text();
    size_t n = 0;
    for (size_t at = text.find("tikfinity_open"); at != std::string::npos; at = text.find("tikfinity_open", at + 1)) ++n;
    return n;
  };
  // The "signout:7" settings had no `tiktok` section, so this also checks that a value of 6 coming
  // back after an absence is still the old one.
  const size_t before = opens();
  settings({{"tiktok", {{"tikfinity_check", "6"}, {"tikfinity_open", "6"}}}});
  chat();
  EXPECT_EQ(opens(), before);
}
