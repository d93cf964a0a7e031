// The race as the pages read it: the frame, the fast samples and the track map state.

#include <algorithm>
#include <cmath>

#include "sim/race.h"

namespace core_sim {

namespace {

// Turns the state held by a Race into JSON for its readers. frame() builds the full picture: it
// merges the results of lap_delta_json(), fuel_json(), session_json(), spotter_side() and
// car_json(), then writes the gaps between cars into the per-car objects. The sample methods send
// small subsets of the same values, and trackmap_state() sends the track outline with pit loss
// figures. The Race methods are const and read shared members such as cars_, entry_, track_ and
// me_, so the simulation step must have updated these first. cars_ and entry_.cars use the same
// index, and the standings loops start at slot 1.
constexpr double kPi = 3.14159265358979323846;

// The scale is the inverse of the step kept: 1000 keeps three decimals, so 12.34567 becomes 12346
// / 1000 = 12.346. Halves round away from zero.
double rnd(double x, double scale) { return std::round(x * scale) / scale; }
// Zero and negative times both stand for "no time yet" and become null, so a reader never shows
// them as a real lap or stop.
json secs_or_null(double v) { return v > 0 ? json(rnd(v, 1000)) : json(nullptr); }
// An empty optional becomes null, which keeps a setting the car lacks apart from a setting that
// stands at 0.
json opt_json(const std::optional<double>& v, double scale) {
  return v ? whole_or_number(rnd(*v, scale)) : json(nullptr);
}

// snprintf never writes past the 32 bytes, terminator included; a longer class name is cut
// instead. Class "A" with rating 3.5 gives "A 3.50".
std::string license_text(const Entrant& e) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s %.2f", e.license_class.c_str(), e.safety_rating);
  return buf;
}

// Averages up to n of the newest clean laps. Laps that are not clean are passed over without using
// up a place, so the search can go back further than n laps: with 90, 91 (not clean) and 92, n = 2
// gives (92 + 90) / 2 = 91. Fewer clean laps are averaged as they are, and none gives null.
// laps_clean must be as long as laps.
json avg_of_clean(const CarState& c, size_t n) {
  double sum = 0;
  size_t k = 0;
  // The counter stays one above the index it reads, because an unsigned i would wrap around
  // instead of going below zero.
  for (size_t i = c.laps.size(); i > 0 && k < n; --i) {
    if (!c.laps_clean[i - 1]) continue;
    sum += c.laps[i - 1];
    ++k;
  }
  return k == 0 ? json(nullptr) : json(rnd(sum / static_cast<double>(k), 1000));
}

}  // namespace

std::string Race::track_key() const { return std::to_string(track_.id); }

// Returns one code for the cars beside the player: 0 when the player is not on track or has no
// position, 1 for nobody, 2 left, 3 right, 4 both sides, 5 two or more on the left, 6 two or more
// on the right.
int Race::spotter_side() const {
  const auto& me = cars_[static_cast<size_t>(player_idx())];
  if (me.status != CarStatus::track || me.pct < 0) return 0;
  // A car in the same lane as the player or a higher one counts as left, a lower lane as right.
  int left = 0, right = 0;
  for (size_t i = 1; i < cars_.size(); ++i) {
    if (static_cast<int>(i) == player_idx()) continue;
    const auto& c = cars_[i];
    if (c.status != CarStatus::track || c.pct < 0) continue;
    double d = c.pct - me.pct;
    // Takes the short way round across the lap line. With the player at 0.99 and the other car at
    // 0.01, d is -0.98 and becomes 0.02, a car just ahead.
    if (d > 0.5) d -= 1;
    if (d < -0.5) d += 1;
    // The lap fraction becomes metres here, so the window is 5.1 m ahead or behind whatever the
    // track length.
    if (std::fabs(d * track_.length_m) > 5.1) continue;
    (c.lane >= me.lane ? left : right) += 1;
  }
  // Both sides must be tested first: two cars on the left and one on the right report 4, not 5.
  // The pairs likewise come before the single-car tests, which would match them too.
  if (left && right) return 4;
  if (left >= 2) return 5;
  if (right >= 2) return 6;
  if (left) return 2;
  if (right) return 3;
  return 1;
}

// Builds one car's object without its gaps to other cars; frame() adds those afterwards, since
// they depend on the whole order. idx must be valid in both cars_ and entry_.cars.
json Race::car_json(int idx) const {
  const auto& c = cars_[static_cast<size_t>(idx)];
  const auto& e = entry_.cars[static_cast<size_t>(idx)];
  json j;
  j["idx"] = idx;
  j["is_pace_car"] = e.pace_car;
  j["number"] = e.number;
  j["name"] = e.name;
  j["car_make"] = e.make;
  j["car_name"] = e.car_name;
  j["car_path"] = e.car_path;
  j["lap"] = c.lap;
  j["completed_laps"] = c.completed;
  // A car without a position gets exactly -1, which cannot be mistaken for a place on the lap.
  j["lap_dist_pct"] = c.pct < 0 ? -1.0 : rnd(c.pct, 1e6);
  j["pit_status"] = car_status_name(c.status);
  j["on_pit_road"] = c.on_pit_road();
  j["is_off_track"] = c.off_track;
  // The pace car leaves here with zero positions, before its class_index is used as an index. Its
  // object therefore has none of the keys set below.
  if (e.pace_car) {
    j["position"] = 0;
    j["class_position"] = 0;
    return j;
  }
  const auto& cls = entry_.classes[static_cast<size_t>(e.class_index)];
  j["team_name"] = e.team;
  j["country"] = e.country;
  j["car_id"] = e.car_id;
  j["cust_id"] = e.cust_id;
  j["class_id"] = cls.id;
  j["class_name"] = cls.name;
  j["class_color"] = cls.color;
  j["position"] = c.position;
  j["class_position"] = c.class_position;
  j["live_position"] = c.live_position;
  j["live_class_position"] = c.live_class_position;
  // Outside a race these two keys are absent, not null.
  if (kind_ == SessionKind::race) {
    j["start_position"] = c.start_position;
    j["start_class_position"] = c.start_class_position;
  }
  // pace multiplies lap time, so a larger value means a slower class: a 90 s reference lap at pace
  // 1.1 gives 99 s.
  const double class_lap = track_.ref_lap_s * cls.pace;
  // The time a car of this class needs from the lap start to its present position, not the time
  // this car has taken.
  j["est_time_s"] = c.pct < 0 ? json(nullptr) : json(rnd(track_.time_at(c.pct) * cls.pace, 1000));
  j["est_lap_s"] = rnd(class_lap, 1000);
  j["ref_lap_s"] = rnd(class_lap, 1000);
  j["flags"] = c.flags;
  j["incident_count"] = c.incidents;
  j["results_incidents"] = c.results_incidents;
  j["last_lap_s"] = secs_or_null(c.last_lap);
  j["best_lap_s"] = secs_or_null(c.best_lap);
  j["avg_lap_5_s"] = avg_of_clean(c, 5);
  j["avg_lap_10_s"] = avg_of_clean(c, 10);
  j["irating"] = e.irating;
  j["irating_change"] = static_cast<int>(c.irating_change);
  j["license"] = license_text(e);
  j["safety_rating"] = e.safety_rating;
  j["out_lap"] = c.out_lap;
  j["pit_stops"] = c.pit_stops;
  j["laps_since_pit"] = c.laps_since_pit;
  j["stint"] = c.stint;
  j["stint_laps"] = c.stint_laps;
  // Stays null until a stop has been counted, even if a pit lap is already set.
  j["pit_lap"] = c.pit_lap >= 0 && c.pit_stops > 0 ? json(c.pit_lap) : json(nullptr);
  // A running clock since pit entry, shown while the car is on pit road or under tow. At other
  // times it is null, and last_pit_time_s holds the finished figure.
  j["pit_time_s"] = c.pit_enter_t >= 0 && (c.on_pit_road() || c.status == CarStatus::tow)
                        ? json(rnd(t_ - c.pit_enter_t, 10)) : json(nullptr);
  j["last_pit_time_s"] = secs_or_null(c.last_pit_time);
  // Counts up while the car stands in its stall, then falls back to the last completed box time,
  // or null if there is none.
  j["pit_box_s"] = c.status == CarStatus::pit_stall && c.box_since >= 0 ? json(rnd(t_ - c.box_since, 10))
                                                                         : secs_or_null(c.last_box_time);
  j["tyre_compound"] = c.tyre;
  j["tyre_laps"] = c.tyre_laps;
  // Cars in classes without this feature do not get the keys at all.
  if (cls.push_to_pass) {
    j["p2p_left"] = c.p2p_left;
    j["p2p_active"] = c.p2p_active;
  }

  // Lap deltas against the driver's own laps, oldest first.
  if (idx != player_idx()) {
    const auto& me = cars_[static_cast<size_t>(player_idx())];
    // Laps are paired from the newest end, not by lap number. With 10 laps for the player and 8
    // for the other car, indices 7, 8, 9 are compared with 5, 6, 7. The shorter history limits n,
    // and no laps gives an empty array.
    const size_t n = std::min<size_t>(3, std::min(me.laps.size(), c.laps.size()));
    json d3 = json::array();
    for (size_t k = n; k > 0; --k) {
      const size_t mi = me.laps.size() - k, ci = c.laps.size() - k;
      // A pair with a lap that is not clean still takes its place as null, so the remaining deltas
      // keep their position. A positive delta means the other car was slower than the player.
      if (!me.laps_clean[mi] || !c.laps_clean[ci]) d3.push_back(nullptr);
      else d3.push_back(rnd(c.laps[ci] - me.laps[mi], 1000));
    }
    j["lap_delta_3"] = d3;
  }
  return j;
}

// Describes the session as a whole. A race is measured in laps and the other kinds in time, so the
// measure that does not apply gets a fixed large number instead of null.
json Race::session_json() const {
  const int lead = leader_idx();
  // A leader index of 0 or below is taken as no leader, and the lap count is then 0.
  const int leader_done = lead > 0 ? cars_[static_cast<size_t>(lead)].completed : 0;
  const bool race = kind_ == SessionKind::race;
  // The average runs over the clean laps of the whole field, so a car with many laps weighs more
  // than one with few.
  double lap_sum = 0;
  int lap_n = 0;
  for (size_t i = 1; i < cars_.size(); ++i) {
    for (size_t k = 0; k < cars_[i].laps.size(); ++k) {
      if (!cars_[i].laps_clean[k]) continue;
      lap_sum += cars_[i].laps[k];
      ++lap_n;
    }
  }
  json s;
  s["session_id"] = session_id_;
  s["session_num"] = session_num();
  s["session_type"] = kind_ == SessionKind::practice ? "Practice" : kind_ == SessionKind::qualify ? "Qualify" : "Race";
  s["change"] = change_;
  s["state"] = session_state_name(state_);
  s["order"] = race ? "race" : "best_lap";
  s["laps_total"] = laps_total_;
  // In a 20-lap race with 5 laps done by the leader this is 15, and laps_remain below is 14. Both
  // stop at 0 once the distance is covered.
  const int remain_ex = race ? std::max(0, laps_total_ - leader_done) : 32767;
  s["laps_remain_ex"] = remain_ex;
  s["laps_remain"] = race ? std::max(0, remain_ex - 1) : 32767;
  s["laps_complete_leader"] = leader_done;
  s["race_laps"] = race ? leader_done : 0;
  // Outside a race the clock counts down from duration_ and stops at 0, even if the session runs
  // over.
  s["time_remaining_s"] = race ? 604800.0 : rnd(std::max(0.0, duration_ - t_), 1000);
  s["time_total_s"] = race ? 604800.0 : duration_;
  s["time_of_day_s"] = rnd(time_of_day_, 1);
  s["avg_lap_s"] = lap_n ? json(rnd(lap_sum / lap_n, 1000)) : json(nullptr);
  s["sof"] = sof();
  s["flags"] = session_flags_;
  s["connection_quality"] = conn_quality_;
  // A projection is offered only once a race has left the grid and pace states.
  s["irating_projection"] = !race ? "not_race" : state_ == SessionState::grid || state_ == SessionState::pace ? "no_data" : "estimate";
  s["track_temp_c"] = rnd(track_temp_, 10);
  s["air_temp_c"] = rnd(air_temp_, 10);
  s["humidity_pct"] = rnd(humidity_, 10);
  s["precip_pct"] = rnd(precip_, 10);
  s["wind_ms"] = rnd(wind_ms_, 10);
  // wind_dir_ is held in radians; frame() sends the same value unconverted as wind_dir_rad.
  s["wind_dir_deg"] = rnd(wind_dir_ * 180 / kPi, 10);
  s["skies"] = skies_;
  s["track_wetness"] = static_cast<int>(wetness_);
  s["declared_wet"] = wetness_ >= 4;
  // The pits are closed for the first 30 s of a caution, measured from the last state change, and
  // open in every other case.
  s["pits_open"] = !(state_ == SessionState::caution && t_ - state_since_ < 30);
  s["caution_count"] = caution_count_;
  s["caution_laps"] = caution_laps_;
  s["lead_changes"] = lead_changes_;
  return s;
}

// Compares the player's current lap with several references at the same point of the track. Two
// stored lap tables serve all five: optimal and session references are the player's best lap
// scaled to another total time.
json Race::lap_delta_json() const {
  const auto& c = cars_[static_cast<size_t>(player_idx())];
  // Without a lap under way there is no elapsed time to compare, and every entry below then keeps
  // its null values.
  const bool running = c.status == CarStatus::track && c.lap >= 1 && c.pct >= 0 && me_.cur_filled >= 0;
  const double elapsed = t_ - c.lap_start;
  // Every reference is a lap table, scaled when only its time is known.
  double session_best = -1;
  const int my_class = entry_.cars[static_cast<size_t>(player_idx())].class_index;
  // Finds the fastest lap in the player's class. The player's own car is not skipped, so
  // session_best can be the player's own time.
  for (size_t i = 1; i < cars_.size(); ++i) {
    if (entry_.cars[i].class_index != my_class || cars_[i].best_lap <= 0) continue;
    if (session_best < 0 || cars_[i].best_lap < session_best) session_best = cars_[i].best_lap;
  }
  // The table holds 201 times, one for each half percent of the lap including both ends. At pct
  // 0.2525, x is 50.5, so the reference is halfway between entries 50 and 51.
  auto entry_for = [&](const std::optional<std::array<double, 201>>& table, double scale) {
    json o = {{"s", nullptr}, {"ok", false}, {"dd", nullptr}};
    // A scale of 0 is how the calls below say that a reference has no usable lap time.
    if (!table || !running || scale <= 0) return o;
    const double x = c.pct * 200;
    // The cap at 199 keeps lo + 1 inside the table when the car is at the very end of the lap.
    const int lo = std::min(199, static_cast<int>(x));
    const double f = x - lo;
    const double ref = ((*table)[static_cast<size_t>(lo)] + ((*table)[static_cast<size_t>(lo + 1)] - (*table)[static_cast<size_t>(lo)]) * f) * scale;
    // Slope is reference seconds per whole lap at this point. Multiplied by speed over track
    // length, it gives the reference seconds covered per real second. With slope 100, 50 m/s and
    // 4000 m that is 1.25, so dd is -0.25: the player gains a quarter of a second each second.
    const double slope = ((*table)[static_cast<size_t>(lo + 1)] - (*table)[static_cast<size_t>(lo)]) * 200 * scale;
    o["s"] = rnd(elapsed - ref, 1000);
    // The delta is still sent on an out lap or a lap that is not clean; ok tells the reader
    // whether it counts.
    o["ok"] = c.lap_clean && !c.out_lap;
    o["dd"] = rnd(1.0 - slope * c.speed / track_.length_m, 1000);
    return o;
  };
  const double best = me_.best_time;
  json d;
  d["best"] = entry_for(me_.best, 1.0);
  d["last"] = entry_for(me_.last, 1.0);
  d["optimal"] = entry_for(me_.best, 0.997);
  // Stretches the player's best table to the class best: 98 s against an own best of 100 s gives
  // scale 0.98. If either time is missing, the scale is 0 and the entry stays null.
  d["session_best"] = entry_for(me_.best, best > 0 && session_best > 0 ? session_best / best : 0);
  d["session_optimal"] = entry_for(me_.best, best > 0 && session_best > 0 ? session_best * 0.997 / best : 0);
  return d;
}

// Collects fuel use per lap, what is left in laps, and the progress and lap times of player and
// leader, from which the laps still to run can be worked out.
json Race::fuel_json() const {
  const auto& c = cars_[static_cast<size_t>(player_idx())];
  const auto& cls = entry_.classes[static_cast<size_t>(entry_.cars[static_cast<size_t>(player_idx())].class_index)];
  json used = json::array(), clean = json::array();
  double clean_sum = 0;
  int clean_n = 0;
  // laps_used and laps_used_clean run in parallel and must have the same length. The sum uses the
  // unrounded values, so rounding errors do not add up.
  for (size_t i = 0; i < me_.laps_used.size(); ++i) {
    used.push_back(rnd(me_.laps_used[i], 1000));
    if (me_.laps_used_clean[i]) {
      clean.push_back(rnd(me_.laps_used[i], 1000));
      clean_sum += me_.laps_used[i];
      ++clean_n;
    }
  }
  const double est = player_fuel_per_lap();
  // The clean-lap average replaces the estimate as soon as one clean lap exists.
  const double per_lap = clean_n ? clean_sum / clean_n : est;
  const double lap_frac = c.pct >= 0 && c.lap >= 1 ? c.pct : 0;
  const int lead = leader_idx();
  // With no leader known, the player's own car stands in, so the leader figures below still have
  // values.
  const auto& lc = lead > 0 ? cars_[static_cast<size_t>(lead)] : c;
  // A car without a best lap gets its class reference plus one percent: 90 s at pace 1.0 gives
  // 90.9 s.
  auto lap_clock = [&](const CarState& x, int class_index) {
    if (x.best_lap > 0) return x.best_lap;
    return track_.ref_lap_s * entry_.classes[static_cast<size_t>(class_index)].pace * 1.01;
  };
  json f;
  f["level_l"] = rnd(me_.fuel_l, 1000);
  f["tank_l"] = cls.tank_l;
  f["laps_used_l"] = used;
  f["laps_clean_l"] = clean;
  f["est_per_lap_l"] = rnd(est, 1000);
  // The warmed-up estimate: none for the first 30 s of the session and the first tenth
  // of a lap, then the clean laps' average (the car's own burn before the first clean lap).
  const bool warm = t_ >= 30.0 || c.completed + lap_frac >= 0.1;
  f["est_steady_l"] = warm ? json(rnd(per_lap, 1000)) : json(nullptr);
  f["per_lap_l"] = rnd(per_lap, 1000);
  // Waits for 5% of the lap, since dividing by a tiny fraction would give wild figures. At 0.06 of
  // a lap with 0.15 l burnt the result is 2.5 l per lap.
  f["now_per_lap_l"] = lap_frac > 0.05 ? json(rnd(me_.lap_fuel_used / lap_frac, 1000)) : json(nullptr);
  // The floor of 0.01 prevents a division by zero when no consumption is known yet.
  f["laps_remaining"] = rnd(me_.fuel_l / std::max(0.01, per_lap), 100);
  f["valid_laps"] = clean_n;
  f["my_progress"] = rnd(std::max(0.0, c.completed + lap_frac), 10000);
  f["my_lap_s"] = rnd(lap_clock(c, entry_.cars[static_cast<size_t>(player_idx())].class_index), 1000);
  f["leader_progress"] = rnd(std::max(0.0, lc.completed + (lc.pct >= 0 && lc.lap >= 1 ? lc.pct : 0.0)), 10000);
  f["leader_lap_s"] = rnd(lap_clock(lc, entry_.cars[static_cast<size_t>(lead > 0 ? lead : player_idx())].class_index), 1000);
  f["leader_is_me"] = lead == player_idx();
  f["display_units"] = "metric";
  return f;
}

// Builds the complete snapshot. The car objects must be made before the gaps are filled in,
// because fill() writes into them, and the list is moved into the frame last.
json Race::frame() const {
  const int me_idx = player_idx();
  const auto& c = cars_[static_cast<size_t>(me_idx)];
  const auto& e = entry_.cars[static_cast<size_t>(me_idx)];
  const auto& cls = entry_.classes[static_cast<size_t>(e.class_index)];
  json f;
  f["contract_version"] = 1;
  // During a replay only the time fields follow the replay clock; the cars and the session are
  // still taken from the present state.
  const double shown_t = replaying() ? replay_t_ : t_;
  f["t"] = rnd(shown_t, 1000);
  f["source"] = "live";
  f["is_replay"] = replaying();
  f["replay"] = {{"active", replaying()}, {"session_time", rnd(shown_t, 1000)}, {"jump", 0}};
  f["player_idx"] = me_idx;
  f["focus_idx"] = me_idx;
  f["cam_car_idx"] = me_idx;
  f["player_mode"] = c.status == CarStatus::garage ? "garage" : "in_car";
  f["is_on_track"] = c.status == CarStatus::track || c.status == CarStatus::pit_road;
  // Surface codes: -1 in the garage or under tow, 0 off the track, 1 in the stall, 2 on pit road,
  // 3 on the track. Status is tested before off_track, so that flag matters only for a car out on
  // the circuit.
  int surface = 3;
  if (c.status == CarStatus::garage || c.status == CarStatus::tow) surface = -1;
  else if (c.status == CarStatus::pit_stall) surface = 1;
  else if (c.status == CarStatus::pit_road) surface = 2;
  else if (c.off_track) surface = 0;
  f["player_track_surface"] = surface;
  f["player_lap_dist_pct"] = c.pct < 0 ? -1.0 : rnd(c.pct, 1e6);
  f["player_pit_pct"] = rnd(c.stall_pct, 1e6);
  f["speed_ms"] = rnd(c.speed, 100);
  f["pit_limit_ms"] = rnd(track_.pit_limit_ms, 1000);
  f["pit_limiter"] = me_.limiter;
  f["tow_time_s"] = c.status == CarStatus::tow ? rnd(c.tow_until - t_, 10) : 0.0;
  f["track_id"] = track_.id;
  f["track_name"] = track_.name;
  f["track_config"] = track_.config;
  f["track_length_m"] = track_.length_m;
  f["car_path"] = e.car_path;
  f["car_id"] = e.car_id;
  f["car_name"] = e.car_name;
  f["sectors"] = track_.sectors;

  // Computed once and used twice, so the short lap_delta_best_s field cannot differ from the full
  // entry.
  const json deltas = lap_delta_json();
  f["lap_delta"] = deltas;
  f["lap_delta_best_s"] = deltas["best"]["s"];
  f["iracing_est_lap_s"] = rnd(track_.ref_lap_s * cls.pace, 1000);

  // Nearest cars on the track ahead and behind.
  double ahead = -1, behind = -1;
  if (c.status == CarStatus::track && c.pct >= 0) {
    for (size_t i = 1; i < cars_.size(); ++i) {
      if (static_cast<int>(i) == me_idx || cars_[i].status != CarStatus::track || cars_[i].pct < 0) continue;
      // Each car counts on one side only, the shorter way round. On a 5000 m track a car 4800 m
      // ahead is taken as 200 m behind.
      const double fwd = Track::forward(c.pct, cars_[i].pct) * track_.length_m;
      const double back = track_.length_m - fwd;
      if (fwd <= back) {
        if (ahead < 0 || fwd < ahead) ahead = fwd;
      } else if (behind < 0 || back < behind) {
        behind = back;
      }
    }
  }
  // -1 marks that no car was found, so a real distance of 0 is still sent as a number.
  f["dist_ahead_m"] = ahead >= 0 ? json(rnd(ahead, 10)) : json(nullptr);
  f["dist_behind_m"] = behind >= 0 ? json(rnd(behind, 10)) : json(nullptr);
  f["fuel_level_pct"] = rnd(me_.fuel_l / cls.tank_l * 100, 10);
  f["fuel_per_hour_l"] = rnd(me_.fuel_rate_lps * 3600, 10);
  f["player_incident"] = {{"seq", me_.incident_seq}, {"t", rnd(me_.incident_t, 1000)},
                          {"rep", me_.incident_rep}, {"pen", 0}};

  // A player without a position has pct -1, which is raised to 0, so the coordinates are those of
  // the lap start.
  const auto gps = track_.xy_at(std::max(0.0, c.pct));
  // A degree of latitude is about 111320 m. A degree of longitude shrinks with the cosine of the
  // latitude, to about 55660 m at 60 degrees, hence the extra factor in the next line.
  const double lat = track_.lat0 + gps[1] / 111320.0;
  const double lon = track_.lon0 + gps[0] / (111320.0 * std::cos(track_.lat0 * kPi / 180));
  f["inputs"] = {{"throttle", rnd(me_.throttle, 1000)},
                 {"brake", rnd(me_.brake, 1000)},
                 {"clutch", rnd(me_.clutch, 1000)},
                 {"steer_rad", rnd(me_.steer, 1000)},
                 {"gear", me_.gear},
                 {"rpm", std::round(me_.rpm)},
                 {"lap", c.lap},
                 {"lap_cur_s", c.lap >= 1 && c.status != CarStatus::garage ? rnd(t_ - c.lap_start, 1000) : 0.0},
                 {"lat", rnd(lat, 1e7)},
                 {"lon", rnd(lon, 1e7)}};
  f["lat_accel_ms2"] = rnd(me_.lat_accel, 100);
  f["long_accel_ms2"] = rnd(me_.long_accel, 100);
  f["abs_level"] = me_.abs ? whole_or_number(*me_.abs) : json(nullptr);
  f["abs_active"] = me_.abs_active;
  f["wind_dir_rad"] = rnd(wind_dir_, 10000);
  f["yaw_north_rad"] = c.pct >= 0 ? rnd(track_.heading_at(c.pct), 10000) : 0.0;
  const int side = spotter_side();
  f["spotter_side"] = side;
  f["car_left_right"] = side;
  f["radio"] = {{"talker_idx", talker_},
                {"channel", talker_ >= 0 ? channel_ : ""},
                {"talker_admin", false},
                {"talker_spectator", false},
                {"push_to_talk", false}};
  f["fuel"] = fuel_json();

  // This order is the wheel index for the wear, temperature, cold pressure and menu arrays, and
  // for the low bits of sv_flags. Changing it here alone would attach values to the wrong wheel.
  const char* corner[4] = {"LF", "RF", "LR", "RR"};
  json tyres;
  for (int w = 0; w < 4; ++w) {
    json wear = json::array(), temp = json::array();
    double mean = 0;
    for (int z = 0; z < 3; ++z) {
      wear.push_back(rnd(me_.tyre_wear[w][z], 10));
      temp.push_back(rnd(me_.tyre_temp[w][z], 10));
      mean += me_.tyre_temp[w][z] / 3;
    }
    // Pressure rises 0.35% for each degree of the mean zone temperature above 20 and never falls
    // below the cold value: 160 kPa at a mean of 80 gives 160 * 1.21 = 193.6.
    const double cold = me_.menu.cold_kpa[static_cast<size_t>(w)];
    tyres[corner[w]] = {{"wear", wear}, {"temp_c", temp}, {"cold_kpa", cold},
                        {"pressure_kpa", rnd(cold * (1 + std::max(0.0, mean - 20) * 0.0035), 10)}};
  }
  f["tyres"] = tyres;

  const auto& m = me_.menu;
  int sv_flags = 0;
  // Bits 0 to 3 stand for LF, RF, LR and RR, followed by refuel, tearoff and fast repair. Both
  // front tyres with refuelling give 1 + 2 + 16 = 19.
  for (int w = 0; w < 4; ++w) sv_flags |= m.tyres[static_cast<size_t>(w)] ? (1 << w) : 0;
  if (m.refuel) sv_flags |= 0x10;
  if (m.tearoff) sv_flags |= 0x20;
  if (m.fast_repair) sv_flags |= 0x40;
  const bool all4 = m.tyres[0] && m.tyres[1] && m.tyres[2] && m.tyres[3];
  static const char* kCompound[] = {"soft", "medium", "hard", "wet"};
  // Mirrors the pit menu, with several keys carrying the same choice. sv_status is 1 during
  // service, 2 once the car is serviced but still in its stall, and 0 otherwise. The fuel amount
  // is sent as 0 when refuelling is off, whatever the menu holds. A side or the full set counts as
  // changed only if each of its tyres is selected. The clamp protects the name lookup; sv_compound
  // itself goes out as stored.
  f["pit_request"] = {
      {"sets_left", 255}, {"sets_used", c.pit_stops}, {"dry_set_limit", 255},
      {"front_sets_left", 255}, {"front_sets_used", c.pit_stops}, {"rear_sets_left", 255}, {"rear_sets_used", c.pit_stops},
      {"left_sets_left", 255}, {"left_sets_used", c.pit_stops}, {"right_sets_left", 255}, {"right_sets_used", c.pit_stops},
      {"lf_sets_left", 255}, {"lf_sets_used", c.pit_stops}, {"rf_sets_left", 255}, {"rf_sets_used", c.pit_stops},
      {"lr_sets_left", 255}, {"lr_sets_used", c.pit_stops}, {"rr_sets_left", 255}, {"rr_sets_used", c.pit_stops},
      {"fast_repair_left", 1}, {"fast_repair_used", 0},
      {"sv_status", me_.in_service ? 1 : (c.status == CarStatus::pit_stall && c.serviced ? 2 : 0)},
      {"sv_flags", sv_flags}, {"sv_fuel_l", m.refuel ? m.fuel_l : 0.0},
      {"sv_compound", m.compound}, {"sv_compound_name", kCompound[std::clamp(m.compound, 0, 3)]},
      {"sv_lf_kpa", m.cold_kpa[0]}, {"sv_rf_kpa", m.cold_kpa[1]}, {"sv_lr_kpa", m.cold_kpa[2]}, {"sv_rr_kpa", m.cold_kpa[3]},
      {"fuel_add_l", m.refuel ? m.fuel_l : 0.0}, {"fuel_fill", m.refuel ? 1 : 0},
      {"autofill_active", false}, {"autofill_enabled", false}, {"charge_add_kwh", nullptr},
      {"fast_repair", m.fast_repair}, {"tire_change", all4},
      {"l_tire_change", m.tyres[0] && m.tyres[2]}, {"r_tire_change", m.tyres[1] && m.tyres[3]},
      {"lf_tire_change", m.tyres[0]}, {"rf_tire_change", m.tyres[1]}, {"lr_tire_change", m.tyres[2]}, {"rr_tire_change", m.tyres[3]},
      {"tearoff", m.tearoff}, {"wing_front", nullptr}, {"wing_rear", nullptr},
      {"lf_cold_kpa", m.cold_kpa[0]}, {"rf_cold_kpa", m.cold_kpa[1]}, {"lr_cold_kpa", m.cold_kpa[2]}, {"rr_cold_kpa", m.cold_kpa[3]},
      {"jacker_left", nullptr}, {"jacker_right", nullptr}};
  f["pit_service"] = {{"active", me_.in_service},
                      {"in_stall", c.status == CarStatus::pit_stall},
                      {"repair_left_s", rnd(me_.repair_left, 10)},
                      {"opt_repair_left_s", rnd(me_.opt_repair_left, 10)}};
  // The readings are derived from engine speed and throttle. Oil pressure grows with the share of
  // the redline, capped at 1: 3.1 bar at half the redline and 4.7 at or above it. Running out of
  // fuel sets the warning bit and drops the fuel pressure.
  f["engine"] = {{"warnings", me_.out_of_fuel ? 0x02 : 0},
                 {"water_temp_c", rnd(me_.water_temp, 10)},
                 {"oil_temp_c", rnd(me_.oil_temp, 10)},
                 {"oil_press_bar", rnd(1.5 + 3.2 * std::min(1.0, me_.rpm / cls.redline_rpm), 100)},
                 {"fuel_press_bar", me_.out_of_fuel ? 0.4 : 3.8},
                 {"voltage", rnd(13.6 + 0.3 * std::min(1.0, me_.rpm / cls.redline_rpm), 100)},
                 {"oil_level_l", 8.2},
                 {"water_level_l", 7.5},
                 {"manifold_press_bar", rnd(0.35 + 1.1 * me_.throttle, 100)},
                 {"shift_blink_rpm", cls.redline_rpm - 100},
                 {"shift_rpm", cls.shift_rpm},
                 {"redline_rpm", cls.redline_rpm},
                 {"sl_first_rpm", cls.shift_rpm - 1200},
                 {"sl_last_rpm", cls.shift_rpm},
                 {"abs_active", me_.abs_active}};
  // Settings the car does not have come out as null through opt_json(). tc_on follows whether
  // me_.tc holds a value, not what that value is.
  f["in_car"] = {{"brake_bias", opt_json(me_.brake_bias, 10)},
                 {"brake_bias_fine", nullptr},
                 {"peak_brake_bias", nullptr},
                 {"abs", opt_json(me_.abs, 1)},
                 {"tc", opt_json(me_.tc, 1)},
                 {"tc_on", me_.tc.has_value()},
                 {"tc2", nullptr},
                 {"tc3", nullptr},
                 {"tc4", nullptr},
                 {"fuel_mixture", 1},
                 {"pit_limiter_armed", c.status == CarStatus::pit_road},
                 {"wipers", wetness_ >= 3},
                 {"engine_braking", nullptr},
                 {"throttle_shape", nullptr},
                 {"engine_power", opt_json(me_.engine_map, 1)},
                 {"diff_entry", nullptr},
                 {"diff_mid", nullptr},
                 {"diff_exit", nullptr},
                 {"arb_front", opt_json(me_.arb_front, 1)},
                 {"arb_rear", opt_json(me_.arb_rear, 1)},
                 {"brake_misc", nullptr},
                 {"fuel_cut", nullptr},
                 {"fuel_no_cut", nullptr},
                 {"weight_jacker_right", nullptr},
                 {"drivers_so_far", 1},
                 {"driver_change_laps", nullptr}};
  // Both branches write the same keys, so a reader can rely on the shape for every car. A key
  // added to one must be added to the other. ers_deploy_pct is the charge times 1.2, capped at
  // 100: 50 gives 60, and 90 gives 100.
  if (cls.hybrid) {
    f["hybrid"] = {{"push_to_pass", false}, {"drs_status", nullptr}, {"drs_count", nullptr},
                   {"ers_pct", rnd(me_.ers_pct, 10)}, {"ers_deploy_pct", rnd(std::min(100.0, me_.ers_pct * 1.2), 10)},
                   {"mguk_deploy_mode", opt_json(me_.deploy_mode, 1)}, {"ers_j", std::round(me_.ers_pct * 40000)},
                   {"ers_to_mguk_j", std::round(me_.throttle * 120000)}, {"mguk_w", std::round(me_.throttle * 120000)},
                   {"mguh_w", nullptr}, {"mguk_nm", rnd(me_.throttle * 180, 10)}, {"mguk_deploy_fixed", nullptr},
                   {"mguk_regen", opt_json(me_.regen, 1)}, {"manual_boost", false}, {"hys_boost_hold", false}};
  } else {
    f["hybrid"] = {{"push_to_pass", c.p2p_active}, {"drs_status", nullptr}, {"drs_count", nullptr},
                   {"ers_pct", nullptr}, {"ers_deploy_pct", nullptr}, {"mguk_deploy_mode", nullptr},
                   {"ers_j", nullptr}, {"ers_to_mguk_j", nullptr}, {"mguk_w", nullptr}, {"mguh_w", nullptr},
                   {"mguk_nm", nullptr}, {"mguk_deploy_fixed", nullptr}, {"mguk_regen", nullptr},
                   {"manual_boost", nullptr}, {"hys_boost_hold", nullptr}};
  }
  // True in a race on the grid, behind the pace car and under caution. The block below then sends
  // mode 2 for a caution and 0 for the other two; without pacing the mode is 4 and the row is
  // null.
  const bool pacing = kind_ == SessionKind::race && (state_ == SessionState::pace || state_ == SessionState::grid ||
                                                     state_ == SessionState::caution);
  f["pace"] = {{"mode", pacing ? (state_ == SessionState::caution ? 2 : 0) : 4},
               {"flags", 0},
               {"line", pacing ? json(0) : json(nullptr)},
               {"row", pacing ? json(c.grid_slot) : json(nullptr)}};
  f["session"] = session_json();

  json list = json::array();
  // Every car is pushed, slot 0 included, so that the place in the list equals the car index.
  // fill() depends on this when it looks up a car's object.
  for (size_t i = 0; i < cars_.size(); ++i) list.push_back(car_json(static_cast<int>(i)));
  // Gaps, in the live order of the whole field and of each class.
  std::vector<int> live;
  // Slot 0 stays out of the order, so its object receives no gap keys.
  for (size_t i = 1; i < cars_.size(); ++i) live.push_back(static_cast<int>(i));
  // Sorted by live position so that order[k - 1] is the car directly ahead of order[k].
  std::sort(live.begin(), live.end(), [&](int a, int b) {
    return cars_[static_cast<size_t>(a)].live_position < cars_[static_cast<size_t>(b)].live_position;
  });
  const bool race = kind_ == SessionKind::race;
  // Works out the gaps for one ordered group and writes them into the car objects in list. It
  // serves the whole field and each class alike; by_class only selects the key names. An empty
  // group writes nothing.
  auto fill = [&](const std::vector<int>& order, bool by_class) {
    for (size_t k = 0; k < order.size(); ++k) {
      const int idx = order[k];
      const auto& car = cars_[static_cast<size_t>(idx)];
      json& j = list[static_cast<size_t>(idx)];
      json gap_lead = nullptr, gap_ahead = nullptr, laps_down = 0, laps_ahead = 0;
      if (k == 0) {
        gap_lead = 0.0;
        gap_ahead = 0.0;
      } else if (race) {
        const auto& lead = cars_[static_cast<size_t>(order[0])];
        const auto& prev = cars_[static_cast<size_t>(order[k - 1])];
        // A car in the garage gets no time gaps, but its laps down are still counted below. A gap
        // also stays null when gap_behind() has no value to give.
        if (car.status != CarStatus::garage) {
          if (auto g = gap_behind(order[0], idx)) gap_lead = rnd(*g, 1000);
          if (auto g = gap_behind(order[k - 1], idx)) gap_ahead = rnd(*g, 1000);
        }
        // A finished car counts by its completed laps alone, so where it is on the track after the
        // flag does not change the result.
        const double pl = lead.finished ? lead.completed : lead.progress();
        const double pp = prev.finished ? prev.completed : prev.progress();
        const double pc = car.finished ? car.completed : car.progress();
        // Only whole laps count: 12.4 against 10.6 is 1.8, so one lap down. The small addition
        // keeps a difference of exactly 2 from dropping to 1 through floating-point error, and the
        // floor at 0 hides a car that is ahead on progress.
        laps_down = std::max(0, static_cast<int>(std::floor(pl - pc + 1e-9)));
        laps_ahead = std::max(0, static_cast<int>(std::floor(pp - pc + 1e-9)));
      } else {
        // Outside a race a gap is the difference between best laps. It is null unless both cars
        // have a time, and the lap counts stay 0.
        const double lb = cars_[static_cast<size_t>(order[0])].best_lap;
        const double pb = cars_[static_cast<size_t>(order[k - 1])].best_lap;
        if (car.best_lap > 0 && lb > 0) gap_lead = rnd(car.best_lap - lb, 1000);
        if (car.best_lap > 0 && pb > 0) gap_ahead = rnd(car.best_lap - pb, 1000);
      }
      if (by_class) {
        j["live_gap_to_class_leader_s"] = gap_lead;
        j["gap_to_class_leader_s"] = gap_lead;
        j["live_class_interval_s"] = gap_ahead;
        j["live_class_interval_laps"] = laps_ahead;
        j["live_class_laps_down"] = laps_down;
      } else {
        j["live_gap_to_leader_s"] = gap_lead;
        j["gap_to_leader_s"] = gap_lead;
        j["live_interval_s"] = gap_ahead;
        j["live_interval_laps"] = laps_ahead;
        j["laps_down"] = laps_down;
        j["gap_ahead_s"] = gap_ahead;
        // One car's gap ahead is also the gap behind of the car before it, so it is written there
        // too. The last car has nobody behind and gets null.
        if (k > 0) list[static_cast<size_t>(order[k - 1])]["gap_behind_s"] = gap_ahead;
        if (k + 1 == order.size()) j["gap_behind_s"] = nullptr;
      }
    }
  };
  fill(live, false);
  // The class lists are picked from the sorted field, so they are already in live order and need
  // no sort of their own.
  for (size_t cls_i = 0; cls_i < entry_.classes.size(); ++cls_i) {
    std::vector<int> in_class;
    for (int idx : live) {
      if (entry_.cars[static_cast<size_t>(idx)].class_index == static_cast<int>(cls_i)) in_class.push_back(idx);
    }
    fill(in_class, true);
  }
  f["cars"] = std::move(list);
  return f;
}

// A light sample of the player's controls and motion. The keys and rounding match those in
// frame(), so a change to one should be made in both. Time is the simulation clock here, even
// during a replay.
json Race::inputs_sample() const {
  const auto& c = cars_[static_cast<size_t>(player_idx())];
  const auto gps = track_.xy_at(std::max(0.0, c.pct));
  const double lat = track_.lat0 + gps[1] / 111320.0;
  const double lon = track_.lon0 + gps[0] / (111320.0 * std::cos(track_.lat0 * kPi / 180));
  return {{"t", rnd(t_, 1000)},
          {"source", "player"},
          {"inputs",
           {{"throttle", rnd(me_.throttle, 1000)},
            {"brake", rnd(me_.brake, 1000)},
            {"clutch", rnd(me_.clutch, 1000)},
            {"steer_rad", rnd(me_.steer, 1000)},
            {"gear", me_.gear},
            {"rpm", std::round(me_.rpm)},
            {"lat", rnd(lat, 1e7)},
            {"lon", rnd(lon, 1e7)}}},
          {"speed_ms", rnd(c.speed, 100)},
          {"player_lap_dist_pct", c.pct < 0 ? -1.0 : rnd(c.pct, 1e6)},
          {"lat_accel_ms2", rnd(me_.lat_accel, 100)},
          {"long_accel_ms2", rnd(me_.long_accel, 100)},
          {"abs_active", me_.abs_active},
          {"abs_level", me_.abs ? whole_or_number(*me_.abs) : json(nullptr)}};
}

// Sends [index, position] pairs. Cars in the garage or without a position are left out, so readers
// must use the index in the pair and not the place in the array.
json Race::cars_sample() const {
  json list = json::array();
  for (size_t i = 0; i < cars_.size(); ++i) {
    if (cars_[i].pct < 0 || cars_[i].status == CarStatus::garage) continue;
    list.push_back(json::array({static_cast<int>(i), rnd(cars_[i].pct, 1e6)}));
  }
  return {{"t", rnd(t_, 1000)}, {"cars", std::move(list)}};
}

// Like cars_sample(), but without slot 0 and with a pit road flag in each pair. The player's own
// car is not filtered out; "me" tells the reader which one it is.
json Race::spotter_sample() const {
  json list = json::array();
  for (size_t i = 1; i < cars_.size(); ++i) {
    const auto& c = cars_[i];
    if (c.pct < 0 || c.status == CarStatus::garage) continue;
    list.push_back(json::array({static_cast<int>(i), rnd(c.pct, 1e6), c.on_pit_road()}));
  }
  return {{"t", rnd(t_, 1000)}, {"side", spotter_side()}, {"me", player_idx()}, {"cars", std::move(list)}};
}

// Gives the track outline and the data for judging what a pit stop costs. The loss figures change
// as stops are made, while the outline comes straight from the track.
json Race::trackmap_state() const {
  json pts = json::array();
  for (const auto& p : track_.outline) pts.push_back(json::array({p[0], p[1]}));
  const int me_idx = player_idx();
  const auto& e = entry_.cars[static_cast<size_t>(me_idx)];
  // Class pace and driver skill both multiply lap time, so a larger skill value makes the
  // reference lap slower.
  const double pace = entry_.classes[static_cast<size_t>(e.class_index)].pace * e.skill;
  json ref = json::array();
  // 101 times, one per percent of the lap. The last is the full reference lap itself and is not
  // looked up through time_at().
  for (int k = 0; k <= 100; ++k) {
    ref.push_back(rnd((k == 100 ? track_.ref_lap_s : track_.time_at(k / 100.0)) * pace, 1000));
  }
  // The lane is measured as the stretch of lap between entry and exit. From 0.90 to 0.98 on a 5000
  // m track that is 400 m, which takes at least 20 s at a limit of 20 m/s.
  const double lane_m = Track::forward(track_.pit_in, track_.pit_out) * track_.length_m;
  const double min_s = lane_m / track_.pit_limit_ms;
  // Stops seen this session: the driver's own and the rest of the field's.
  const auto& me = cars_[static_cast<size_t>(me_idx)];
  double field_sum = 0;
  int field_n = 0;
  for (size_t i = 1; i < cars_.size(); ++i) {
    if (static_cast<int>(i) == me_idx || cars_[i].last_pit_time <= 0) continue;
    // Each car adds only its latest stop, so the average is per car and not per stop.
    field_sum += cars_[i].last_pit_time;
    ++field_n;
  }
  const double lap_s = track_.ref_lap_s * pace;
  // The time the same stretch would take at racing speed. The net loss subtracts it: with a 90 s
  // lap and 0.08 of the lap it is 7.2 s, so 50 s in the pits costs 42.8 s.
  const double racing_s = Track::forward(track_.pit_in, track_.pit_out) * lap_s;
  json loss;
  loss["session_s"] = secs_or_null(me.last_pit_time);
  loss["session_net_s"] = me.last_pit_time > 0 ? json(rnd(std::max(0.0, me.last_pit_time - racing_s), 10)) : json(nullptr);
  // The drive through at the limit plus a fixed 26 s; it does not depend on the stops seen so far.
  loss["typical_s"] = rnd(min_s + 26.0, 10);
  loss["field_s"] = field_n ? json(rnd(field_sum / field_n, 10)) : json(nullptr);
  loss["min_s"] = rnd(min_s, 10);
  // The share of a lap covered per second, about 0.011111 for a 90 s lap. It turns a loss in
  // seconds into a distance on the map.
  loss["rate_pct_s"] = rnd(1.0 / lap_s, 1e6);
  loss["ref_lap"] = ref;
  return {{"ok", true},
          {"key", track_key()},
          {"outline", {{"pts", pts}, {"sectors", track_.sectors}}},
          {"pit", {{"in", track_.pit_in}, {"out", track_.pit_out}}},
          {"pitloss", loss}};
}

}  // namespace core_sim
