// The driver's own car: pedals and steering from the track's speed profile, fuel,
// tyres, in-car adjustments, the pit menu and the pit stop.

#include <algorithm>
#include <cmath>

#include "sim/race.h"

namespace core_sim {

namespace {

// Simulates the inside of the player's car and serves it as JSON. player_step runs once per tick:
// it reads the car's speed, place and status and derives pedals, gear, fuel, tyres, limiter and
// the wish to pit, all kept in me_. pit_command edits the pit menu, enter_pits turns that menu
// into remaining fuel and work times, player_step counts those down, and player_service_done fits
// the new tyres. player_lap_done closes the fuel and lap-time records that player_step fills.
// pitdash_state and engineer_car only read this state.
const std::vector<std::string> kCompounds = {"soft", "medium", "hard", "wet"};

// Closes a fixed share of the remaining gap per call: from 0 towards 10 at rate 0.25 gives 2.5,
// then 4.375. There is no time step in it, so the rates below depend on the tick rate.
double approach(double value, double target, double rate) { return value + (target - value) * rate; }

}  // namespace

double Race::player_fuel_per_lap() const {
  const auto& e = entry_.cars[static_cast<size_t>(player_idx())];
  // Litres per lap: 0.5 per kilometre on a 5000 m track gives 2.5.
  return entry_.classes[static_cast<size_t>(e.class_index)].fuel_per_lap_km * track_.length_m / 1000.0;
}

void Race::player_step() {
  // Every second: push-to-pass for the classes that have it.
  if (tick_ % kHz == 0) {
    // This covers the other cars and leaves the player out. The random draw comes last in the
    // condition, so it is made only for cars that could use the boost.
    for (size_t i = 1; i < cars_.size(); ++i) {
      auto& c = cars_[i];
      if (c.p2p_left > 0 && !c.p2p_active && c.status == CarStatus::track && kind_ == SessionKind::race &&
          state_ == SessionState::green && static_cast<int>(i) != player_idx() && rng_.chance(0.01)) {
        c.p2p_active = true;
        c.p2p_until = t_ + 8;
        c.p2p_left -= 1;
      }
    }
  }

  auto& c = cars_[static_cast<size_t>(player_idx())];
  const auto& e = entry_.cars[static_cast<size_t>(player_idx())];
  const auto& cls = entry_.classes[static_cast<size_t>(e.class_index)];
  const double tank = cls.tank_l;

  // The pit stop: fuel and tyres at the same time, repairs after.
  if (c.status == CarStatus::pit_stall && me_.in_service) {
    if (me_.service_fuel > 0) {
      // Fuel flows at 2.6 litres a second, so 52 litres take 20 seconds. The last tick adds just
      // what is still wanted or still fits.
      const double add = std::min({2.6 * kDt, me_.service_fuel, tank - me_.fuel_l});
      me_.fuel_l += std::max(0.0, add);
      me_.service_fuel -= std::max(0.0, add);
      // A full tank ends refuelling even if some of the request is left, otherwise the stop would
      // wait for fuel that cannot go in.
      if (me_.fuel_l >= tank - 1e-6) me_.service_fuel = 0;
    }
    if (me_.service_tyres > 0) me_.service_tyres = std::max(0.0, me_.service_tyres - kDt);
    const bool others_done = me_.service_fuel <= 0 && me_.service_tyres <= 0;
    if (others_done && me_.repair_left > 0) me_.repair_left = std::max(0.0, me_.repair_left - kDt);
    // Optional repairs run from the start of the stop but do not hold the car. What is left of
    // them is dropped once the required work is done.
    if (me_.opt_repair_left > 0) me_.opt_repair_left = std::max(0.0, me_.opt_repair_left - kDt);
    if (others_done && me_.repair_left <= 0) {
      me_.in_service = false;
      me_.opt_repair_left = 0;
      if (c.damaged) {
        c.damaged = false;
        // This bit is among those update_flags copies into the session flags, so it has to go
        // together with the damage.
        c.flags &= ~0x100000u;
      }
      me_.out_of_fuel = false;
      c.box_until = t_;
    }
  }

  // Pedals, gear and forces from how the car moves.
  const double accel_raw = (c.speed - me_.prev_speed) / kDt;
  // Updated whatever the status, so the next tick compares with the speed of this one and not with
  // an older value.
  me_.prev_speed = c.speed;
  me_.long_accel = approach(me_.long_accel, accel_raw, 0.25);
  const bool moving_car = c.status == CarStatus::track || c.status == CarStatus::pit_road;
  if (!moving_car) {
    me_.throttle = 0;
    // In the stall the driver holds brake and clutch with the engine idling. In the other standing
    // states everything reads zero.
    me_.brake = c.status == CarStatus::pit_stall ? 1.0 : 0.0;
    me_.clutch = c.status == CarStatus::pit_stall ? 1.0 : 0.0;
    me_.gear = 0;
    me_.rpm = c.status == CarStatus::pit_stall ? 1500 : 0;
    me_.steer = 0;
    me_.lat_accel = 0;
    me_.long_accel = 0;
    me_.abs_active = false;
  } else {
    const double a = me_.long_accel;
    if (c.status == CarStatus::pit_road && c.speed >= track_.pit_limit_ms - 0.3) {
      // At the pit limit a light throttle holds the speed. This is tested first, so small changes
      // in acceleration do not make the pedals jump.
      me_.throttle = 0.28;
      me_.brake = 0;
    } else if (a > 0.4 || (c.speed > 1 && a > -0.5 && track_.throttle_at(c.pct) > 0.9)) {
      // The second half of the condition catches flat-out running near top speed, where
      // acceleration fades but the throttle stays down. An acceleration of 3 gives 0.95.
      me_.throttle = std::min(1.0, 0.7 + a / 12.0);
      me_.brake = 0;
    } else if (a < -2.0) {
      me_.throttle = 0;
      // Slowing at 14 m/s² gives 0.65, and full brake is reached at 23.8.
      me_.brake = std::min(1.0, 0.15 + (-a) / 28.0);
    } else {
      me_.throttle = 0.55;
      me_.brake = 0;
    }
    // Comes after the pedal choice so that an empty tank overrides whichever branch was taken.
    if (me_.out_of_fuel) me_.throttle = 0;
    me_.clutch = c.speed < 4 ? 0.6 : 0.0;
    // Flickers three ticks on and three off while braking hard, and only for cars that have an ABS
    // setting.
    me_.abs_active = me_.abs.has_value() && me_.brake > 0.8 && c.speed > 25 && (tick_ / 3) % 2 == 0;
    double k = track_.curvature_at(c.pct);
    // The wobble goes into the curvature, so steering and lateral acceleration shake together.
    if (c.off_track) k += std::sin(t_ * 7.0) * 0.01;
    me_.steer = std::atan(2.7 * k) * 14.0 + rng_.normal(0, 0.004);
    me_.lat_accel = c.speed * c.speed * k;
    // Gear: the lowest one whose top speed is not yet near.
    const double v_top = 88.0 / cls.pace;
    // With v_top 80 and six gears, second tops out at 36.3 m/s and third at 48.6. At 40 m/s second
    // is past its 96 percent and third is not, so the car is in third at 82 percent of the
    // redline. If no gear breaks the loop, g ends at the top gear.
    int g = 1;
    for (; g < cls.gears; ++g) {
      const double gear_top = v_top * std::pow(static_cast<double>(g) / cls.gears, 0.72);
      if (c.speed < gear_top * 0.96) break;
    }
    const double gear_top = v_top * std::pow(static_cast<double>(g) / cls.gears, 0.72);
    me_.gear = c.speed < 0.5 && me_.throttle == 0 ? 0 : g;
    me_.rpm = std::max(2200.0, cls.redline_rpm * std::min(1.0, c.speed / gear_top));
  }

  // Fuel: use per metre, more on the throttle.
  const double dist = moving_car ? c.speed * kDt : 0.0;
  const double per_lap = player_fuel_per_lap();
  // Dividing by the same formula at the track's mean throttle makes a lap at that average use
  // exactly per_lap. With a mean of 0.6, full throttle burns 1.33 times the average rate.
  double used = per_lap * (dist / track_.length_m) * (0.55 + 0.9 * me_.throttle) /
                (0.55 + 0.9 * track_.mean_throttle);
  if (c.status == CarStatus::pit_road) used *= 0.4;
  // Use per metre falls to nothing at a standstill, so a nearly stopped car burns a small amount
  // per second instead.
  if (moving_car && c.speed < 1) used = 0.0002 * kDt;
  me_.fuel_l = std::max(0.0, me_.fuel_l - used);
  me_.lap_fuel_used += used;
  me_.fuel_rate_lps = approach(me_.fuel_rate_lps, used / kDt, 0.05);
  if (me_.fuel_l <= 0 && c.status == CarStatus::track) me_.out_of_fuel = true;
  if (me_.out_of_fuel && c.status == CarStatus::track && c.speed < 0.5) {
    // A negative stopped_since means the wait has not begun. After more than 8 seconds without
    // fuel at a standstill the car is towed, and the reset beforehand keeps the tow from being
    // ordered again on the next tick.
    if (me_.stopped_since < 0) me_.stopped_since = t_;
    if (t_ - me_.stopped_since > 8) {
      me_.stopped_since = -1;
      start_tow(player_idx(), 45);
    }
  } else {
    me_.stopped_since = -1;
  }

  // Tyres warm up with load and wear with distance.
  const double load = std::fabs(me_.lat_accel) + std::fabs(me_.long_accel);
  const double base = moving_car ? track_temp_ + 38 + load * 1.6 : track_temp_ + 5;
  const std::string& comp = c.tyre;
  const double wear_rate = comp == "soft" ? 1.35 : comp == "hard" ? 0.7 : comp == "wet" ? 1.2 : 1.0;
  for (int w = 0; w < 4; ++w) {
    // Wheels run LF, RF, LR, RR, so even indexes are on the left and those below 2 are at the
    // front.
    const bool left = w == 0 || w == 2;
    const double side = (me_.lat_accel > 0) == left ? -3.0 : 3.0;  // the outer tyres of a bend work harder
    for (int z = 0; z < 3; ++z) {
      const double zone = z == 0 ? 4.0 : z == 1 ? 1.5 : -2.0;
      // With the track at 30 and a load of 20 the base is 100. The left front in a bend with
      // positive lat_accel then heads for 103 in zone 0: 4 for the zone, -3 for the inner side, 2
      // for the front.
      me_.tyre_temp[w][z] = approach(me_.tyre_temp[w][z], base + zone + side + (w < 2 ? 2.0 : 0.0), 0.004);
      // Wear is the percentage left, counting down from 100. On mediums 5000 m costs 1 point, or
      // 1.15 in zone 0.
      me_.tyre_wear[w][z] = std::max(0.0, me_.tyre_wear[w][z] - dist * wear_rate * (z == 0 ? 1.15 : 1.0) * 2.0e-4);
    }
  }
  me_.water_temp = approach(me_.water_temp, moving_car ? 84 + 9 * me_.throttle : 78, 0.002);
  me_.oil_temp = approach(me_.oil_temp, moving_car ? 92 + 12 * me_.throttle : 82, 0.0015);
  if (cls.hybrid) {
    me_.ers_pct = std::clamp(me_.ers_pct - me_.throttle * 0.018 + me_.brake * 0.05, 0.0, 100.0);
  }

  // Now and then the driver turns a knob.
  if (c.status == CarStatus::track && state_ == SessionState::green && t_ >= me_.next_adjust_t) {
    me_.next_adjust_t = t_ + rng_.uniform(35, 90);
    const int which = rng_.range(0, 2);
    const int dir = rng_.chance(0.5) ? 1 : -1;
    // If the car lacks the chosen knob, the choice falls through to the engine map, and if it
    // lacks that too nothing changes until the next turn.
    if (which == 0 && me_.brake_bias) {
      me_.brake_bias = std::clamp(*me_.brake_bias + 0.5 * dir, 48.0, 60.0);
      me_.changed = {"bb", *me_.brake_bias, dir, tick_};
    } else if (which == 1 && me_.tc) {
      me_.tc = std::clamp(*me_.tc + dir, 1.0, 12.0);
      me_.changed = {"tc", *me_.tc, dir, tick_};
    } else if (me_.engine_map) {
      me_.engine_map = std::clamp(*me_.engine_map + dir, 1.0, 8.0);
      me_.changed = {"map", *me_.engine_map, dir, tick_};
    }
  }

  // The limiter: on near the entry when the car is coming in, and in the lane; off once
  // the car is back on the track.
  if (c.status == CarStatus::pit_road || c.status == CarStatus::pit_stall) {
    me_.limiter = true;
  } else if (c.status == CarStatus::track) {
    const double to_entry = Track::forward(c.pct, track_.pit_in) * track_.length_m;
    // Measuring forward along the lap also works when the pit entry lies on the other side of the
    // start line.
    me_.limiter = c.want_pit && c.pct >= 0 && to_entry <= kLimiterBeforeEntryM;
  } else {
    me_.limiter = false;
  }

  // When to pit: the race by fuel, practice and qualifying by run length.
  if (c.status == CarStatus::track && !c.want_pit && !c.finished) {
    if (kind_ == SessionKind::race) {
      const double laps_left = me_.fuel_l / std::max(0.1, per_lap);
      const int to_go = laps_total_ - c.completed;
      // At 2.5 litres a lap, 3.9 litres last 1.56 laps: with three laps to go the car comes in,
      // with one to go it stays out.
      if (laps_left < 1.6 && to_go > laps_left) c.want_pit = true;
    } else if (c.stint_laps >= (kind_ == SessionKind::qualify ? 3 : 5)) {
      // A run is 3 laps in qualifying and 5 in practice.
      c.want_pit = true;
    }
  }

  // The lap so far, every half percent, for the lap delta.
  if (c.pct >= 0 && c.lap >= 1 && moving_car) {
    // Slots 0 to 200 hold the time since the lap began. If the car moves from slot 48 to 50 in one
    // tick, 49 and 50 both get the current time. Slots already filled are not written again.
    const int bucket = std::min(200, static_cast<int>(c.pct * 200));
    const double elapsed = t_ - c.lap_start;
    if (me_.cur_filled < 0) {
      me_.cur[0] = 0;
      me_.cur_filled = 0;
    }
    while (me_.cur_filled < bucket) me_.cur[static_cast<size_t>(++me_.cur_filled)] = elapsed;
  }

  // The heart rate follows the work in the car.
  if (tick_ % (kHz / 2) == 0) {
    // A load of 20 on the track aims for 154 beats. The load is that of this tick, so the forces
    // have to be worked out above.
    const double work = moving_car ? 118 + load * 1.8 + (c.off_track ? 25 : 0) : 90;
    me_.heart_bpm = static_cast<int>(std::lround(approach(me_.heart_bpm, work, 0.08) + rng_.normal(0, 0.6)));
  }

  // The pit job shown on the Pit Dash settles a moment after a command.
  if (me_.job.state == "sending" && tick_ >= me_.job.done_tick) me_.job.state = "done";
}

void Race::player_lap_done(double lap_time, bool clean) {
  me_.laps_used.push_back(me_.lap_fuel_used);
  me_.laps_used_clean.push_back(clean);
  // Both lists are trimmed together, so the same index means the same lap in each. The last ten
  // laps are kept.
  if (me_.laps_used.size() > 10) {
    me_.laps_used.erase(me_.laps_used.begin());
    me_.laps_used_clean.erase(me_.laps_used_clean.begin());
  }
  me_.lap_fuel_used = 0;
  if (me_.cur_filled >= 0) {
    while (me_.cur_filled < 200) me_.cur[static_cast<size_t>(++me_.cur_filled)] = lap_time;
    // The final slot takes the official lap time, replacing a sample that may have landed there
    // just before the line.
    me_.cur[200] = lap_time;
    me_.last = me_.cur;
    // A negative best_time means no best lap yet. A lap that is not clean still becomes the last
    // lap but cannot be the reference for the best.
    if (clean && (me_.best_time < 0 || lap_time < me_.best_time)) {
      me_.best = me_.cur;
      me_.best_time = lap_time;
    }
  }
  // Tells player_step to start a new trace with slot 0 at zero.
  me_.cur_filled = -1;
}

void Race::player_service_done() {
  auto& c = cars_[static_cast<size_t>(player_idx())];
  int changed = 0;
  for (int w = 0; w < 4; ++w) {
    if (!me_.menu.tyres[static_cast<size_t>(w)]) continue;
    ++changed;
    me_.tyre_wear[w] = {100, 100, 100};
    me_.tyre_temp[w] = {track_temp_ + 12, track_temp_ + 12, track_temp_ + 12};
  }
  if (changed > 0) {
    // The car has one compound name for all four wheels, and it changes even if a single tyre was
    // fitted. The clamp keeps the menu index inside kCompounds.
    c.tyre = kCompounds[static_cast<size_t>(std::clamp(me_.menu.compound, 0, 3))];
  }
  // A tear-off is asked for one stop at a time, while the rest of the menu stays for the next one.
  me_.menu.tearoff = false;
}

// Called when the driver's car stops in its box: what this stop will do.
void Race::enter_pits(int idx) {
  auto& c = cars_[static_cast<size_t>(idx)];
  c.box_until = t_;
  const auto& cls = entry_.classes[static_cast<size_t>(entry_.cars[static_cast<size_t>(idx)].class_index)];
  // me_ belongs to the player, so idx has to be the player's car. The menu is read once here, and
  // a pit command given during the stop does not alter these amounts.
  me_.in_service = true;
  me_.service_fuel = me_.menu.refuel ? std::min(me_.menu.fuel_l, cls.tank_l - me_.fuel_l) : 0.0;
  int tyres = 0;
  for (bool t : me_.menu.tyres) tyres += t ? 1 : 0;
  // Four tyres take 18 seconds, or 19.5 with a tear-off. Fuel runs alongside, so the longer of the
  // two counts.
  me_.service_tyres = tyres * 4.5 + (me_.menu.tearoff ? 1.5 : 0.0);
  me_.repair_left = c.damaged ? (me_.menu.fast_repair ? 4.0 : 25.0) : 0.0;
  me_.opt_repair_left = c.damaged ? 40.0 : 0.0;
}

// ---------------------------------------------------------------- routes

json Race::pitdash_state(int64_t unix_ms) const {
  const auto& c = cars_[static_cast<size_t>(player_idx())];
  const auto& cls = entry_.classes[static_cast<size_t>(entry_.cars[static_cast<size_t>(player_idx())].class_index)];
  // A control the car does not have is left out instead of being sent as null.
  json controls = json::object();
  if (me_.brake_bias) controls["bb"] = whole_or_number(*me_.brake_bias);
  if (me_.tc) controls["tc"] = whole_or_number(*me_.tc);
  if (me_.abs) controls["abs"] = whole_or_number(*me_.abs);
  if (me_.engine_map) controls["map"] = whole_or_number(*me_.engine_map);
  if (me_.deploy_mode) controls["deploy"] = whole_or_number(*me_.deploy_mode);
  if (me_.regen) controls["regen"] = whole_or_number(*me_.regen);
  if (me_.arb_front) controls["farb"] = whole_or_number(*me_.arb_front);
  if (me_.arb_rear) controls["rarb"] = whole_or_number(*me_.arb_rear);
  json changed = nullptr;
  if (me_.changed.tick >= 0) {
    // The change is stored as a tick, so its age is taken off the wall clock: at 20500 ms, a
    // change 2 seconds old is reported at second 18. A negative tick means no knob has been turned
    // yet.
    const double ago = static_cast<double>(tick_ - me_.changed.tick) / kHz;
    changed = {{"key", me_.changed.key},
               {"value", whole_or_number(me_.changed.value)},
               {"dir", me_.changed.dir},
               {"at", static_cast<int64_t>(std::floor(unix_ms / 1000.0 - ago))}};
  }
  json compounds = json::array();
  for (size_t i = 0; i < kCompounds.size(); ++i) compounds.push_back({{"index", i}, {"name", kCompounds[i]}});
  const char* corner[4] = {"LF", "RF", "LR", "RR"};
  json tyres = json::object(), pressures = json::object();
  for (int w = 0; w < 4; ++w) {
    tyres[corner[w]] = me_.menu.tyres[static_cast<size_t>(w)];
    pressures[corner[w]] = whole_or_number(me_.menu.cold_kpa[static_cast<size_t>(w)]);
  }
  json job = {{"state", me_.job.state}, {"why", me_.job.why}};
  // Three answers are possible: true, false, or null while no outcome is known.
  job["applied"] = me_.job.applied ? json(*me_.job.applied) : json(nullptr);
  return {
      {"units", 1},
      {"in_car", c.status != CarStatus::garage},
      {"battery_pct", cls.hybrid ? json(std::round(me_.ers_pct * 10) / 10) : json(nullptr)},
      {"controls", controls},
      {"changed", changed},
      {"pit",
       {{"refuel", me_.menu.refuel},
        {"fuel_l", whole_or_number(me_.menu.fuel_l)},
        {"tearoff", me_.menu.tearoff},
        {"fast_repair", me_.menu.fast_repair},
        {"compound", me_.menu.compound},
        {"tyres", tyres},
        {"compounds", compounds},
        {"fast_repair_left", 1},
        {"pressures", pressures}}},
      {"job", job},
  };
}

Status Race::pit_command(const json& want) {
  if (!want.is_object() || want.empty()) return Error{"want must be a JSON object"};
  // All edits go to a copy, so a bad entry late in the request returns an error with the menu and
  // the job untouched.
  PitMenu next = me_.menu;
  for (auto it = want.begin(); it != want.end(); ++it) {
    const std::string& k = it.key();
    const json& v = it.value();
    if (k == "refuel" || k == "tearoff" || k == "fast_repair" || k == "clear") {
      if (!v.is_boolean()) return Error{k + " must be true or false"};
      if (k == "refuel") next.refuel = v.get<bool>();
      if (k == "tearoff") next.tearoff = v.get<bool>();
      if (k == "fast_repair") next.fast_repair = v.get<bool>();
      // Clearing leaves the fuel amount, compound and pressures alone. Keys act in the order the
      // object yields them, so one visited after clear can switch its item back on.
      if (k == "clear" && v.get<bool>()) {
        next.refuel = false;
        next.tearoff = false;
        next.fast_repair = false;
        next.tyres = {false, false, false, false};
      }
    } else if (k == "fuel") {
      // The type is checked before the value is read. The tank size is not considered here,
      // because enter_pits limits the amount to the room left.
      if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 || v.get<double>() > 1000) {
        return Error{"fuel must be a number of litres"};
      }
      next.fuel_l = std::round(v.get<double>());  // the sim takes whole litres
    } else if (k == "compound") {
      // The range is checked at 64 bits before the value is narrowed to int, so a huge number
      // cannot wrap into a valid index.
      if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() >= static_cast<int64_t>(kCompounds.size())) {
        return Error{"compound must be a compound index"};
      }
      next.compound = static_cast<int>(v.get<int64_t>());
    } else if (k == "tyres") {
      if (!v.is_object()) return Error{"tyres must name a corner"};
      const char* corner[4] = {"LF", "RF", "LR", "RR"};
      for (auto t = v.begin(); t != v.end(); ++t) {
        // Stays -1 for an unknown corner, which rejects the whole request. Corners not named keep
        // their setting.
        int w = -1;
        for (int i = 0; i < 4; ++i) {
          if (t.key() == corner[i]) w = i;
        }
        if (w < 0 || !t.value().is_boolean()) return Error{"tyres must map LF, RF, LR or RR to true or false"};
        next.tyres[static_cast<size_t>(w)] = t.value().get<bool>();
      }
    } else {
      return Error{"unknown pit request " + k};
    }
  }
  // The sim takes pit commands only from the driver in the car.
  me_.job.done_tick = tick_ + kHz;
  me_.job.state = "sending";
  // A refusal still returns Done, because the request itself was well formed. The caller learns of
  // it from applied and why in the job, and the menu keeps its old values.
  if (!player_in_car()) {
    me_.job.applied = false;
    me_.job.why = "not_in_car";
    return Done{};
  }
  me_.menu = next;
  me_.job.applied = true;
  me_.job.why.clear();
  return Done{};
}

json Race::engineer_car() const {
  const auto& c = cars_[static_cast<size_t>(player_idx())];
  const auto& cls = entry_.classes[static_cast<size_t>(entry_.cars[static_cast<size_t>(player_idx())].class_index)];
  const char* corner[4] = {"LF", "RF", "LR", "RR"};
  json wear = json::object(), temp = json::object(), cold = json::object();
  for (int w = 0; w < 4; ++w) {
    wear[corner[w]] = json::array();
    temp[corner[w]] = json::array();
    for (int z = 0; z < 3; ++z) {
      wear[corner[w]].push_back(std::round(me_.tyre_wear[w][z] * 10) / 10);
      temp[corner[w]].push_back(std::round(me_.tyre_temp[w][z] * 10) / 10);
    }
    cold[corner[w]] = me_.menu.cold_kpa[static_cast<size_t>(w)];
  }
  json compounds = json::array();
  for (size_t i = 0; i < kCompounds.size(); ++i) compounds.push_back({{"index", i}, {"name", kCompounds[i]}});
  int sv_flags = 0;
  // Bits 0 to 3 are the tyres in corner order. LF and RR plus refuelling give 1 + 8 + 16 = 25.
  for (int w = 0; w < 4; ++w) sv_flags |= me_.menu.tyres[static_cast<size_t>(w)] ? (1 << w) : 0;
  if (me_.menu.refuel) sv_flags |= 0x10;
  if (me_.menu.tearoff) sv_flags |= 0x20;
  if (me_.menu.fast_repair) sv_flags |= 0x40;
  // Counted from the leader's laps, not the player's: 20 laps with 8 completed leave 12. Without a
  // leader the full distance is reported, and sessions other than a race send 32767.
  const int laps_remain_ex = kind_ == SessionKind::race
                                 ? std::max(0, laps_total_ - (leader_idx() > 0 ? cars_[static_cast<size_t>(leader_idx())].completed : 0))
                                 : 32767;
  // Rounding after scaling keeps one decimal: 41.25 litres in a 110 litre tank read 37.5 percent.
  // The pits count as closed for the first 30 seconds of a caution. PitSvFuel is 0 with refuelling
  // off, even though the menu remembers an amount.
  return {
      {"display_units", "metric"},
      {"fuel_pct", std::round(me_.fuel_l / cls.tank_l * 1000) / 10},
      {"laps_remain_ex", laps_remain_ex},
      {"team_incidents", c.incidents},
      {"my_flags", c.flags},
      {"wear_pct", wear},
      {"tyre_temp_c", temp},
      {"cold_kpa", cold},
      {"tyre_sets_available", 255},
      {"oil_temp_c", std::round(me_.oil_temp * 10) / 10},
      {"water_temp_c", std::round(me_.water_temp * 10) / 10},
      {"voltage", 13.8},
      {"engine_warnings", 0},
      {"tow_time_s", c.status == CarStatus::tow ? std::round((c.tow_until - t_) * 10) / 10 : 0.0},
      {"repair_left_s", std::round(me_.repair_left * 10) / 10},
      {"opt_repair_left_s", std::round(me_.opt_repair_left * 10) / 10},
      {"fast_repair_available", 1},
      {"incident_limit", 17},
      {"weight_penalty_kg", 0},
      {"pits_open", state_ != SessionState::caution || t_ - state_since_ > 30},
      {"pitsv", {{"PitSvFlags", sv_flags}, {"PitSvFuel", me_.menu.refuel ? me_.menu.fuel_l : 0.0}}},
      {"on_track", c.status == CarStatus::track},
      {"replay", false},
      {"compounds", compounds},
  };
}

}  // namespace core_sim
