// The simulated race: deterministic for a seed, and a weekend that plays out the
// way the pages expect of a real one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "message.h"
#include "sim/race.h"

using core_sim::json;
using core_sim::Race;
using core_sim::RaceConfig;
using core_sim::SessionKind;

namespace {

std::vector<std::string> run_frames(uint64_t seed, int steps, SessionKind start = SessionKind::practice) {
  RaceConfig cfg;
  cfg.seed = seed;
  cfg.start = start;
  Race race(cfg);
  std::vector<std::string> out;
  for (int i = 0; i < steps; ++i) {
    race.step();
    out.push_back(core_sim::message_text("inputs", race.inputs_sample()));
    if (race.tick() % 6 == 0) out.push_back(core_sim::message_text("frame", race.frame()));
  }
  return out;
}

std::vector<int> values_of(const json& cars, const char* key, bool skip_pace = true) {
  std::vector<int> v;
  for (const auto& c : cars) {
    if (skip_pace && c["is_pace_car"].get<bool>()) continue;
    v.push_back(c[key].get<int>());
  }
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

TEST(Race, SameSeedSameFramesOtherSeedOtherRace) {
  const auto a = run_frames(42, 1800);
  const auto b = run_frames(42, 1800);
  EXPECT_EQ(a, b);
  EXPECT_NE(run_frames(43, 60), std::vector<std::string>(a.begin(), a.begin() + 70));
}

TEST(Race, EveryMessageKindHasTypeFirst) {
  RaceConfig cfg;
  cfg.start = SessionKind::race;
  Race race(cfg);
  for (int i = 0; i < 120; ++i) race.step();
  const std::map<std::string, json> bodies = {{"frame", race.frame()},
                                              {"inputs", race.inputs_sample()},
                                              {"cars", race.cars_sample()},
                                              {"spotter", race.spotter_sample()}};
  for (const auto& [kind, body] : bodies) {
    const std::string text = core_sim::message_text(kind, body);
    EXPECT_EQ(text.rfind("{\"type\":\"" + kind + "\"", 0), 0u) << text.substr(0, 80);
    EXPECT_EQ(json::parse(text)["type"], kind);
  }
  // A body that has its own `type` member still starts with the kind, once.
  EXPECT_EQ(core_sim::message_text("frame", json{{"b", 1}, {"type", "x"}, {"a", 2}}), R"({"type":"frame","a":2,"b":1})");
  EXPECT_EQ(core_sim::message_text("spotter", json::object()), R"({"type":"spotter"})");
}

TEST(Race, TheTrackIsUsable) {
  for (uint64_t seed : {1ull, 2ull, 3ull, 99ull}) {
    SCOPED_TRACE(seed);
    RaceConfig cfg;
    cfg.seed = seed;
    Race race(cfg);
    const auto& t = race.track();
    ASSERT_EQ(t.outline.size(), 256u);
    for (const auto& p : t.outline) {
      EXPECT_TRUE(p[0] >= 0 && p[0] <= 1 && p[1] >= 0 && p[1] <= 1);
    }
    EXPECT_EQ(t.sectors.front(), 0.0);
    EXPECT_TRUE(std::is_sorted(t.sectors.begin(), t.sectors.end()));
    // The pit lane crosses the line: entry late in the lap, exit early.
    EXPECT_GT(t.pit_in, 0.8);
    EXPECT_LT(t.pit_out, 0.2);
    // A plausible circuit: bends slow the car down, straights let it run.
    const auto [lo, hi] = std::minmax_element(t.speed.begin(), t.speed.end());
    EXPECT_GT(*lo, 10.0);
    EXPECT_LT(*lo, 50.0);
    EXPECT_GT(*hi, 60.0);
    EXPECT_GT(t.ref_lap_s, 40.0);
    EXPECT_LT(t.ref_lap_s, 200.0);
  }
}

// One whole weekend, checked frame by frame where the pages rely on it.
TEST(Race, AWeekendPlaysOut) {
  RaceConfig cfg;
  cfg.seed = 5;
  Race race(cfg);
  const int n_classes = static_cast<int>(race.entry().classes.size());
  const int n_cars = static_cast<int>(race.entry().cars.size()) - 1;
  EXPECT_GE(n_cars, 20);
  EXPECT_LE(n_cars, 40);
  EXPECT_GE(n_classes, 1);
  EXPECT_LE(n_classes, 3);

  std::vector<std::string> sessions;  // session type and state, as they change
  std::set<std::string> seen_status;
  int race_position_changes = 0, my_race_stops = 0, pit_laps = 0;
  std::map<int, int> last_pos;
  double last_t = -1;
  int64_t guard = 0;
  std::string last_key;
  while (guard++ < 60LL * 60 * 90) {  // at most 90 simulated minutes
    race.step();
    if (race.tick() % 60 != 0) continue;  // check once a simulated second
    const json f = race.frame();
    const json& s = f["session"];
    const std::string key = s["session_type"].get<std::string>() + "/" + s["state"].get<std::string>();
    if (key != last_key) {
      sessions.push_back(key);
      last_key = key;
    }
    if (sessions.size() > 1 && sessions.back() == "Practice/green") break;  // the next weekend began
    const double t = f["t"];
    if (last_t >= 0 && s["state"] != "grid") EXPECT_TRUE(t > last_t || t < 1.0) << t;
    last_t = t;

    const json& cars = f["cars"];
    ASSERT_EQ(static_cast<int>(cars.size()), n_cars + 1);
    // Positions are 1..n, and class positions 1..n within each class.
    std::vector<int> want(n_cars);
    for (int i = 0; i < n_cars; ++i) want[i] = i + 1;
    ASSERT_EQ(values_of(cars, "position"), want) << key;
    ASSERT_EQ(values_of(cars, "live_position"), want) << key;
    std::map<int, std::vector<int>> by_class;
    for (const auto& c : cars) {
      if (c["is_pace_car"].get<bool>()) continue;
      by_class[c["class_id"].get<int>()].push_back(c["class_position"].get<int>());
      seen_status.insert(c["pit_status"].get<std::string>());
      const double pct = c["lap_dist_pct"];
      EXPECT_TRUE(pct == -1.0 || (pct >= 0 && pct < 1)) << pct;
      if (c["last_lap_s"].is_number()) EXPECT_GT(c["last_lap_s"].get<double>(), 0);
    }
    EXPECT_EQ(static_cast<int>(by_class.size()), n_classes);
    for (auto& [id, v] : by_class) {
      std::sort(v.begin(), v.end());
      for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], static_cast<int>(i) + 1);
    }
    if (s["session_type"] == "Race" && s["state"] == "green") {
      for (const auto& c : cars) {
        if (c["is_pace_car"].get<bool>()) continue;
        const int idx = c["idx"], pos = c["live_position"];
        if (last_pos.count(idx) && last_pos[idx] != pos) ++race_position_changes;
        last_pos[idx] = pos;
      }
      const json& me = cars[f["player_idx"].get<int>()];
      my_race_stops = me["pit_stops"];
      if (me["pit_status"] == "pit_stall") ++pit_laps;
    }
  }
  const std::vector<std::string> want = {"Practice/green",   "Practice/checkered", "Practice/cooldown",
                                         "Qualify/green",    "Qualify/checkered",  "Qualify/cooldown",
                                         "Race/grid",        "Race/pace",          "Race/green"};
  ASSERT_GE(sessions.size(), want.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), sessions.begin()));
  EXPECT_NE(std::find(sessions.begin(), sessions.end(), "Race/checkered"), sessions.end());
  EXPECT_NE(std::find(sessions.begin(), sessions.end(), "Race/cooldown"), sessions.end());
  EXPECT_EQ(sessions.back(), "Practice/green");
  EXPECT_GT(race_position_changes, 5);
  EXPECT_GE(my_race_stops, 1);  // the race needs one stop for fuel
  EXPECT_GT(pit_laps, 0);
  for (const char* st : {"garage", "track", "pit_road", "pit_stall"}) EXPECT_TRUE(seen_status.count(st)) << st;
}

TEST(Race, PitCommandsChangeTheMenuOnlyWhenValid) {
  RaceConfig cfg;
  cfg.start = SessionKind::race;
  Race race(cfg);
  race.step();
  struct Case {
    const char* want;
    bool ok;
  };
  const std::vector<Case> cases = {
      {R"({"refuel":true,"fuel":42.4})", true}, {R"({"tearoff":true})", true},
      {R"({"compound":2})", true},                {R"({"tyres":{"LF":false}})", true},
      {R"({"fuel":-3})", false},                  {R"({"compound":9})", false},
      {R"({"tyres":{"XX":true}})", false},        {R"({"launch":true})", false},
      {R"([1,2])", false},                        {R"({})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(race.pit_command(json::parse(c.want)).ok(), c.ok);
  }
  const json pit = race.pitdash_state(1'700'000'000'000)["pit"];
  EXPECT_EQ(pit["fuel_l"], 42.0);  // whole litres
  EXPECT_EQ(pit["tearoff"], true);
  EXPECT_EQ(pit["compound"], 2);
  EXPECT_EQ(pit["tyres"], json::parse(R"({"LF":false,"LR":true,"RF":true,"RR":true})"));
  EXPECT_EQ(race.pitdash_state(0)["job"]["applied"], true);
  ASSERT_TRUE(race.pit_command(json::parse(R"({"clear":true})")).ok());
  EXPECT_EQ(race.pitdash_state(0)["pit"]["refuel"], false);
}

TEST(Race, PitCommandsFromOutsideTheCarAreNotApplied) {
  Race race(RaceConfig{});  // practice: the driver starts in the garage
  race.step();
  ASSERT_FALSE(race.player_in_car());
  const double before = race.pitdash_state(0)["pit"]["fuel_l"];
  ASSERT_TRUE(race.pit_command(json::parse(R"({"fuel":5})")).ok());
  const json state = race.pitdash_state(0);
  EXPECT_EQ(state["pit"]["fuel_l"], before);
  EXPECT_EQ(state["job"]["applied"], false);
  EXPECT_EQ(state["job"]["why"], "not_in_car");
}

// The driver's own visits: the limiter goes on shortly before the entry and off after
// the exit, and the car brakes into its stall instead of stopping dead on the mark.
TEST(Race, TheDriverUsesTheLimiterAndBrakesIntoItsStall) {
  using core_sim::CarStatus;
  RaceConfig cfg;
  cfg.seed = 11;
  Race race(cfg);
  const auto& track = race.track();
  const int me = race.player_idx();
  int entries = 0, exits_after_entry = 0;
  bool was_on = false;
  double on_before_entry = -1, last_moving_speed = 0;
  CarStatus prev = CarStatus::garage;
  for (int64_t i = 0; i < 60LL * 60 * 30 && exits_after_entry < 1; ++i) {
    race.step();
    const auto& c = race.cars()[static_cast<size_t>(me)];
    const bool on = race.player().limiter;
    if (on && !was_on && c.status == CarStatus::track) {
      on_before_entry = core_sim::Track::forward(c.pct, track.pit_in) * track.length_m;
    }
    if (c.status == CarStatus::pit_road && prev == CarStatus::track) {
      ++entries;
      ASSERT_GE(on_before_entry, 0) << "the limiter was off at the entry";
      EXPECT_LE(on_before_entry, 255);
      EXPECT_GE(on_before_entry, 150);
    }
    if (c.status == CarStatus::pit_road || c.status == CarStatus::pit_stall) EXPECT_TRUE(on);
    if (entries > 0 && c.status == CarStatus::pit_road && !c.serviced && c.speed > 0) last_moving_speed = c.speed;
    if (entries > 0 && c.status == CarStatus::pit_stall && prev == CarStatus::pit_road) {
      EXPECT_LT(last_moving_speed, 2.0) << "stopped dead in the stall";
    }
    if (c.status == CarStatus::track && prev == CarStatus::pit_road) {
      if (entries > 0) ++exits_after_entry;
      on_before_entry = -1;
    }
    if (c.status == CarStatus::track && prev == CarStatus::track && !c.want_pit) EXPECT_FALSE(on) << "on while not coming in";
    if (i % 600 == 0) EXPECT_EQ(race.frame()["pit_limiter"].get<bool>(), on);
    was_on = on;
    prev = c.status;
  }
  EXPECT_EQ(exits_after_entry, 1);
}

// What the Delta and the Battle Card need of a race: the sim's delta to the driver's
// best lap becomes valid once a clean lap is done, and other cars come within 3 s of
// the driver on track (the gap by the cars' estimated times, as the pages take it).
TEST(Race, TheDeltaTurnsValidAfterALapAndCarsComeWithinThreeSeconds) {
  RaceConfig cfg;
  cfg.seed = 5;
  cfg.start = SessionKind::race;
  Race race(cfg);
  bool valid = false, near = false;
  for (int64_t i = 0; i < 60LL * 60 * 20 && !(valid && near); ++i) {
    race.step();
    if (race.tick() % 30 != 0) continue;
    const json f = race.frame();
    if (f["lap_delta"]["best"]["ok"].get<bool>()) valid = true;
    const json& me = f["cars"][f["player_idx"].get<int>()];
    if (me["pit_status"] != "track" || !me["est_time_s"].is_number()) continue;
    const double lm = me["est_lap_s"], a = me["est_time_s"];
    for (const auto& c : f["cars"]) {
      if (c["is_pace_car"].get<bool>() || c["idx"] == me["idx"] || c["pit_status"] != "track" || !c["est_time_s"].is_number()) {
        continue;
      }
      const double lc = c["est_lap_s"], b = c["est_time_s"];
      double g = (b / lc - a / lm) * lm;
      g -= lm * std::floor(g / lm + 0.5);
      if (std::abs(g) <= 3.0) near = true;
    }
  }
  EXPECT_TRUE(valid) << "the delta to the best lap never became valid";
  EXPECT_TRUE(near) << "no car came within 3 s";
}

// The demo keeps the driver's best lap as a Telemetry reference: the frames of its laps,
// ten a second, must pass the overlay recorder's rules for a complete lap (driving, not
// in the pits, no jump, at least 50 samples from the line to the line without a gap above
// 5 % of the lap), and the laps have brake zones to coach.
TEST(Race, TheDriversLapsPassTheTelemetryRecordersRules) {
  Race race(RaceConfig{});
  struct Lap {
    std::vector<double> pct;
    double peak_brake = 0;
    bool bad = false;
  };
  Lap cur;
  double last = -1;
  int kept = 0, closed = 0;
  for (int64_t i = 0; i < 60LL * 60 * 15 && kept < 2; ++i) {
    race.step();
    if (race.tick() % 6 != 0) continue;
    const json f = race.frame();
    const json& me = f["cars"][f["player_idx"].get<int>()];
    const double pct = f["player_lap_dist_pct"].is_number() ? f["player_lap_dist_pct"].get<double>() : -1;
    const bool driving = pct >= 0 && f["player_mode"] != "spectating" && f["is_replay"] != true && f["is_on_track"] != false;
    if (!driving) {
      last = -1;
      cur.bad = true;
      continue;
    }
    if (last > 0.9 && pct < 0.1) {
      ++closed;
      const auto& p = cur.pct;
      bool gaps_ok = true;
      for (size_t k = 1; k < p.size(); ++k) gaps_ok = gaps_ok && p[k] - p[k - 1] <= 0.05;
      if (!cur.bad && p.size() >= 50 && p.front() <= 0.03 && p.back() >= 0.97 && gaps_ok) {
        ++kept;
        EXPECT_GE(cur.peak_brake, 0.5) << "a lap without a brake zone";
      }
      cur = Lap{};
    } else if (last >= 0 && (pct < last - 0.02 || pct > last + 0.06)) {
      cur.bad = true;
    }
    if (me["pit_status"] != "track" || me["on_pit_road"] == true) cur.bad = true;
    if (cur.pct.empty() || pct > cur.pct.back()) cur.pct.push_back(pct);
    cur.peak_brake = std::max(cur.peak_brake, f["inputs"]["brake"].get<double>());
    last = pct;
  }
  EXPECT_EQ(kept, 2) << "of " << closed << " laps closed";
}
