// Replay jumps: the request is checked before it can move anything, the answer
// follows the simulation's state (or what a script forces), and the staged contact
// and the published incident totals the tracker needs.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core_log.h"
#include "replay_jump.h"
#include "script.h"
#include "sim/race.h"
#include "support.h"

using core_sim::json;
using core_sim::ReplayForce;
using core_sim::ReplayView;
namespace fs = std::filesystem;

namespace {

// The parser hands back either a request or an error text, so one table covers both outcomes.
// Apart from the two texts that are not a JSON object, a refused row spoils a single field, and
// the expected error names the check that caught it.
TEST(ReplayJump, OnlyAWellFormedRequestIsTaken) {
  const struct {
    const char* text;
    const char* error;  // empty: taken
  } cases[] = {
      {R"({"session_num":2,"session_time":12.5,"car":"123","play":true})", ""},
      {"\xef\xbb\xbf{\"session_num\":0,\"session_time\":0,\"car\":\"\",\"play\":false}", ""},
      {R"({"session_num":2,"session_time":12.5,"car":"123","pl)", "not a JSON object"},  // caught half-written
      {"[]", "not a JSON object"},
      {R"({"session_num":-1,"session_time":1,"car":"1","play":true})", "bad session_num"},
      {R"({"session_num":1.5,"session_time":1,"car":"1","play":true})", "bad session_num"},
      {R"({"session_num":1,"session_time":"1","car":"1","play":true})", "bad session_time"},
      {R"({"session_num":1,"session_time":-1,"car":"1","play":true})", "bad session_time"},
      {R"({"session_num":1,"session_time":1e300,"car":"1","play":true})", "bad session_time"},
      {R"({"session_num":1,"session_time":1,"car":"1234","play":true})", "bad car"},
      {R"({"session_num":1,"session_time":1,"car":"../1","play":true})", "bad car"},
      {R"({"session_num":1,"session_time":1,"car":7,"play":true})", "bad car"},
      {R"({"session_num":1,"session_time":1,"car":"7","play":"yes"})", "bad play"},
  };
  for (const auto& c : cases) {
    const auto r = core_sim::parse_replay_jump(c.text);
    // The error is read just for a refused request; a taken one becomes the empty string, which is
    // how the table marks success.
    EXPECT_EQ(r.ok() ? std::string() : r.error(), c.error) << c.text;
  }
  // Blanks alone would count as "not a JSON object", so this text shows that the length is judged
  // ahead of the parse: 1001 characters are already too many.
  EXPECT_EQ(core_sim::parse_replay_jump(std::string(1001, ' ')).error(), "request too long");
}

// The answer and the playback are judged separately: a forced no_read_back still plays although
// its answer lacks the read-back, while a forced no_answer neither answers nor plays. The scripted
// view matches without giving a session or a clock.
TEST(ReplayJump, TheAnswerFollowsTheStateOrTheForcedAnswer) {
  core_sim::ReplayJumpRequest req;
  req.session_num = 2;
  req.session_time = 100;
  // The three values are whether a replay may be shown, the running session's number and its
  // clock. A clock of 300 puts the requested 100 s at 200 s back. The limit is 600 s: at 700 the
  // moment still matches, at 700.5 it is "older".
  const ReplayView pits{true, 2, 300};
  const struct {
    const char* what;
    ReplayView view;
    ReplayForce force;
    json result;  // null: no answer
    // Playback begins 5 s ahead of the requested moment, so a request for 100 plays from 95.
    double play_from;  // negative: nothing plays
  } cases[] = {
      {"in the pits", pits, ReplayForce::none,
       {{"ok", true}, {"read_back", {{"matches", true}}}}, 95},
      {"in the car", {false, 2, 300}, ReplayForce::none,
       {{"ok", false}, {"why", "replays are only shown in the pits or after the race"}}, -1},
      {"ten minutes on", {true, 2, 700}, ReplayForce::none, {{"ok", true}, {"read_back", {{"matches", true}}}}, 95},
      {"past ten minutes", {true, 2, 700.5}, ReplayForce::none,
       {{"ok", true}, {"read_back", {{"matches", false}, {"why", "older"}}}}, -1},
      {"another session", {true, 1, 300}, ReplayForce::none,
       {{"ok", true}, {"read_back", {{"matches", false}, {"why", "another session"}}}}, -1},
      {"forced in car", pits, ReplayForce::in_car,
       {{"ok", false}, {"why", "replays are only shown in the pits or after the race"}}, -1},
      {"forced refused", pits, ReplayForce::refused,
       {{"ok", true}, {"read_back", {{"matches", false}, {"why", "refused"}}}}, -1},
      {"forced older", pits, ReplayForce::older,
       {{"ok", true}, {"read_back", {{"matches", false}, {"why", "older"}}}}, -1},
      {"forced no read-back", pits, ReplayForce::no_read_back, {{"ok", true}}, 95},
      {"forced no answer", pits, ReplayForce::no_answer, nullptr, -1},
      {"scripted", ReplayView{.scripted = true}, ReplayForce::none,
       {{"ok", true}, {"read_back", {{"matches", true}}}}, 95},
  };
  for (const auto& c : cases) {
    const auto out = core_sim::answer_replay_jump(req, c.view, c.force, 1234);
    json expected = c.result;
    // These members are common to the answered rows and are merged in here to keep the table
    // short. The null check is needed because update() on a null JSON value turns it into an
    // object, and the "no answer" row would then expect an answer.
    if (!expected.is_null()) expected.update({{"at_ms", 1234}, {"session_num", 2}, {"session_time", 100.0}});
    // A missing answer becomes JSON null, so it compares equal to the null of the "no answer" row.
    EXPECT_EQ(out.result.value_or(nullptr), expected) << c.what;
    EXPECT_EQ(out.play_from.value_or(-1), c.play_from) << c.what;
  }
}

TEST(ReplayJump, EachNewWriteIsAnsweredOnceItParses) {
  test::TempDir dir;
  const core_sim::AppPaths paths{dir.path()};
  core_sim::CoreLog log;
  const fs::path request = core_sim::replay_request_path(paths);
  const fs::path result = core_sim::replay_result_path(paths);
  // The write time is set by hand because two quick writes could otherwise carry the same time or
  // not, depending on the file system. It also lets a rewrite keep the stamp of the write before
  // it.
  auto stamp = [&](int s) { fs::last_write_time(request, fs::file_time_type(std::chrono::seconds(1700000000 + s))); };

  test::write_text(request, R"({"session_num":0,"session_time":5,"car":"7","play":true})");
  stamp(0);
  // The order matters: the request must be on disk and stamped before the responder is built,
  // because what it finds at that point counts as already seen.
  core_sim::ReplayJumpResponder responder(paths, log);  // a request from before the start stays unanswered
  double played = -1;
  auto start = [&](double from) { played = from; };
  const ReplayView view{true, 0, 60};
  EXPECT_FALSE(responder.poll(view, start, 1));
  EXPECT_FALSE(fs::exists(result));

  test::write_text(request, R"({"session_num":0,"session_time":30,"car":"7","pl)");  // half-written
  stamp(1);
  // A text that does not parse must not use up its write. If the responder noted stamp 1 as done
  // here, the completed text under the same stamp would stay unanswered.
  EXPECT_FALSE(responder.poll(view, start, 2));
  EXPECT_FALSE(fs::exists(result));
  test::write_text(request, R"({"session_num":0,"session_time":30,"car":"7","play":true})");
  stamp(1);  // the same write, read again whole
  EXPECT_TRUE(responder.poll(view, start, 3));
  EXPECT_EQ(json::parse(test::read_text(result)),
            (json{{"at_ms", 3}, {"session_num", 0}, {"session_time", 30.0}, {"ok", true},
                  {"read_back", {{"matches", true}}}}));
  // The request is for 30 s, so the start callback receives 30 - 5 = 25.
  EXPECT_EQ(played, 25);
  EXPECT_FALSE(responder.poll(view, start, 4));  // answered once

  responder.set_force(ReplayForce::older);
  // The text stays as it was and just the write time moves on, so asking for the same moment twice
  // counts as a new request.
  stamp(2);
  EXPECT_TRUE(responder.poll(view, start, 5));
  EXPECT_EQ(json::parse(test::read_text(result))["read_back"]["why"], "older");
}

TEST(ReplayJump, AScriptLineSetsTheAnswerAndIsNeverSent) {
  const auto lines = core_sim::parse_script("{\"type\":\"replay_answer\",\"answer\":\"older\"}\n{\"type\":\"frame\"}\n");
  ASSERT_TRUE(lines.ok());
  EXPECT_EQ((*lines)[0].replay_answer, "older");
  EXPECT_EQ((*lines)[1].replay_answer, "");
  // One unknown answer word fails the parse of the script, and the message counts lines from 1.
  EXPECT_EQ(core_sim::parse_script("{\"type\":\"replay_answer\",\"answer\":\"maybe\"}").error(),
            "script line 1: a replay_answer needs an answer: normal, in_car, refused, older, no_read_back or no_answer");
}

// The driver is put beside a car and touches it once; its total is published at the line.
TEST(ReplayJump, TheStagedContactPulsesOnceWithACarClose) {
  core_sim::RaceConfig cfg;
  cfg.contact_at = 2;
  core_sim::Race race(cfg);
  // The race runs forward only, so later calls must ask for later times; an earlier time returns
  // the current frame without a step.
  auto frame_at = [&](double t) {
    while (race.session_time() < t) race.step();
    return race.frame();
  };
  // The contact is set for 2 s, so the counter is still 0 at 1.9 s and has moved by the look at
  // 3.2 s.
  EXPECT_EQ(frame_at(1.9)["player_incident"]["seq"], 0);
  const json touched = frame_at(3.2);
  EXPECT_EQ(touched["player_incident"]["seq"], 1);
  EXPECT_EQ(touched["player_incident"]["rep"], 7);
  const double len = touched["track_length_m"].get<double>();
  const json& cars = touched["cars"];
  const double me = cars[touched["player_idx"].get<int>()]["lap_dist_pct"].get<double>();
  double nearest = 1e9;
  for (const auto& c : cars) {
    // A negative lap share is no place on the track and would give a false distance, so such cars
    // are passed over along with the player's own.
    if (c["idx"] == touched["player_idx"] || c["lap_dist_pct"].get<double>() < 0) continue;
    const double d = std::fabs(c["lap_dist_pct"].get<double>() - me);
    // The lap is a ring, so the shorter way round counts: shares of 0.98 and 0.01 differ by 0.97,
    // but the cars are 0.03 of a lap apart. The track length turns that into metres.
    nearest = std::min(nearest, std::min(d, 1 - d) * len);
  }
  EXPECT_LT(nearest, 12);
  EXPECT_EQ(frame_at(30)["player_incident"]["seq"], 1);  // once only

  // Published totals: none before a car's first line crossing, its count after it.
  core_sim::RaceConfig race_cfg;
  race_cfg.start = core_sim::SessionKind::race;
  core_sim::Race r(race_cfg);
  bool seen_unpublished = false, seen_published = false;
  // At 60 steps a second this allows 120 simulated seconds, and the loop ends early once both
  // kinds of total have been seen.
  for (int i = 0; i < 60 * 120 && !(seen_unpublished && seen_published); ++i) {
    r.step();
    if (r.tick() % 60) continue;
    const json f = r.frame();
    for (const auto& c : f["cars"]) {
      if (c["is_pace_car"].get<bool>()) continue;
      if (c["results_incidents"] == -1) seen_unpublished = true;
      else if (c["results_incidents"].get<int>() >= 0) seen_published = true;
    }
  }
  EXPECT_TRUE(seen_unpublished);
  EXPECT_TRUE(seen_published);
}

TEST(ReplayJump, AReplayTakesTheClockBackForAWhile) {
  core_sim::Race race(core_sim::RaceConfig{});
  while (race.session_time() < 40) race.step();
  race.start_replay(10);
  json f = race.frame();
  EXPECT_TRUE(f["is_replay"].get<bool>());
  // The tolerance is a little more than one step of 1/60 s, about 0.017 s.
  EXPECT_NEAR(f["t"].get<double>(), 10, 0.02);
  for (int i = 0; i < 60; ++i) race.step();
  EXPECT_NEAR(race.frame()["t"].get<double>(), 11, 0.02);
  // The live clock keeps running beneath the replay. The 60 and 1200 steps add 21 s to the 40 s at
  // the start, so the race stands at about 61 s when the replay has ended, which is why the last
  // check asks for more than 60.
  for (int i = 0; i < 60 * 20; ++i) race.step();
  f = race.frame();
  EXPECT_FALSE(f["is_replay"].get<bool>());
  EXPECT_GT(f["t"].get<double>(), 60);
}

}  // namespace
