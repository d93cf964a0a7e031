// Sessions and the cars' movement round the lap, in steps of 1/60 s.

#include "sim/race.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace core_sim {

namespace {

// Set along with `damaged` in mistake(); move_car() clears both when a tow brings the car back to
// its stall.
constexpr uint32_t kMeatball = 0x100000;  // the car's repair flag

// Did a car moving forward from a to b (lap fractions) pass x?
bool passes(double a, double b, double x) {
  // Both distances run forward from a, so a step over the line needs no special case: from 0.98 to
  // 0.01 with x at 0.995, moved is 0.03 and to_x 0.015, a pass. A mark exactly at b counts and one
  // at a does not, so successive steps count it once.
  const double moved = Track::forward(a, b);
  const double to_x = Track::forward(a, x);
  return moved > 0 && to_x > 0 && to_x <= moved;
}

}  // namespace

const char* session_state_name(SessionState s) {
  switch (s) {
    case SessionState::grid: return "grid";
    case SessionState::pace: return "pace";
    case SessionState::green: return "green";
    case SessionState::caution: return "caution";
    case SessionState::checkered: return "checkered";
    case SessionState::cooldown: return "cooldown";
  }
  // Reached only by a value outside the enum, as the switch names all six states.
  return "green";
}

json whole_or_number(double v) {
  // The finite test comes first because casting NaN or infinity to an integer is undefined. Below
  // 1e15 a double still holds every whole number exactly, so 7.0 becomes 7 without loss while 53.5
  // stays a double.
  if (std::isfinite(v) && v == std::round(v) && std::fabs(v) < 1e15) return static_cast<int64_t>(v);
  return v;
}

const char* car_status_name(CarStatus s) {
  switch (s) {
    case CarStatus::garage: return "garage";
    case CarStatus::track: return "track";
    case CarStatus::pit_road: return "pit_road";
    case CarStatus::pit_stall: return "pit_stall";
    case CarStatus::tow: return "tow";
  }
  return "track";
}

// ---------------------------------------------------------------- set-up

Race::Race(const RaceConfig& cfg) : rng_(cfg.seed) {
  // Track and entry list draw from forked generators, everything after them from rng_ itself. The
  // order of the draws is part of what a seed means: adding, moving or skipping one changes the
  // values that follow.
  Rng trk = rng_.fork();
  track_ = make_track(trk);
  Rng ent = rng_.fork();
  entry_ = make_entry(ent);
  cars_.resize(entry_.cars.size());
  // Seed 42 gives 50000420. The decrement at the end of the constructor offsets the increment in
  // the first start_session(), so the first event carries exactly this number.
  session_id_ = 50000000 + static_cast<int64_t>(cfg.seed % 1000000) * 10;
  contact_at_ = cfg.contact_at;
  // Index 0, the pace car, is left out. start_session() copies this count into each fresh
  // CarState, so it is not refilled between sessions.
  for (size_t i = 1; i < cars_.size(); ++i) {
    cars_[i].p2p_left = entry_.classes[static_cast<size_t>(entry_.cars[i].class_index)].push_to_pass ? 10 : 0;
  }

  // The driver's controls, by class.
  const CarClass& cls = entry_.classes[static_cast<size_t>(entry_.cars[static_cast<size_t>(player_idx())].class_index)];
  // Rounded to steps of 0.5: a draw of 53.37 doubles to 106.74, rounds to 107 and gives 53.5.
  me_.brake_bias = std::round(rng_.uniform(52, 56) * 2) / 2;
  me_.tc = rng_.range(2, 6);
  if (cls.abs) me_.abs = rng_.range(2, 7);
  me_.engine_map = rng_.range(1, 4);
  if (cls.arb) {
    me_.arb_front = rng_.range(2, 5);
    me_.arb_rear = rng_.range(2, 5);
  }
  if (cls.hybrid) {
    me_.deploy_mode = 2;
    me_.regen = 3;
  }
  for (int w = 0; w < 4; ++w) {
    me_.tyre_wear[w] = {100, 100, 100};
    me_.tyre_temp[w] = {60, 60, 60};
  }
  me_.heart_bpm = rng_.range(84, 96);

  // Weather of the weekend.
  air_temp_ = rng_.uniform(12, 30);
  track_temp_ = air_temp_ + rng_.uniform(4, 14);
  humidity_ = rng_.uniform(35, 80);
  wind_ms_ = rng_.uniform(0.5, 7);
  wind_dir_ = rng_.uniform(0, 2 * 3.14159265358979);
  skies_ = rng_.range(0, 3);
  // Only a wetness of 4 or more makes start_session() choose wet tyres, so a rainy weekend drawn
  // at 2 or 3 still starts on dry compounds.
  if (rng_.chance(0.12)) {
    precip_ = rng_.uniform(30, 80);
    wetness_ = rng_.range(2, 5);
    skies_ = 3;
  }
  time_of_day_ = rng_.range(9, 15) * 3600.0;

  // A grid for a race that starts the stand-in: by pace, with some shuffle.
  for (size_t i = 1; i < cars_.size(); ++i) grid_order_.push_back(static_cast<int>(i));
  // Indexed by car index, so key[0] stays unused. The noise is drawn once per car before sorting;
  // drawing it inside the comparison would give the sort an inconsistent order. A lower key is a
  // faster car and starts further forward.
  std::vector<double> key(cars_.size(), 0);
  for (size_t i = 1; i < cars_.size(); ++i) {
    const auto& e = entry_.cars[i];
    key[i] = entry_.classes[static_cast<size_t>(e.class_index)].pace * e.skill * (1 + rng_.normal(0, 0.004));
  }
  std::stable_sort(grid_order_.begin(), grid_order_.end(), [&](int a, int b) { return key[a] < key[b]; });
  session_id_ -= 1;
  start_session(cfg.start);
}

// A car under tow still counts as occupied; only the garage means the driver is out.
bool Race::player_in_car() const {
  return cars_[static_cast<size_t>(player_idx())].status != CarStatus::garage;
}

// The flag and cooldown states allow a replay in practice and qualifying too, wherever the car is.
// Otherwise a driver on the track or the pit road gets none.
bool Race::replay_allowed() const {
  const CarStatus s = cars_[static_cast<size_t>(player_idx())].status;
  return s == CarStatus::garage || s == CarStatus::pit_stall || s == CarStatus::tow ||
         state_ == SessionState::checkered || state_ == SessionState::cooldown;
}

// The end is kept in ticks, 20 s * 60 = 1200 from now, because t_ restarts with each session and
// tick_ does not. The race goes on underneath while step() moves replay_t_ forward; a second call
// starts the window afresh.
void Race::start_replay(double from_s) {
  replay_t_ = from_s;
  replay_until_tick_ = tick_ + static_cast<int64_t>(kReplayPlayS * kHz);
}

double Race::stall_pct(int idx) const {
  const double span = Track::forward(track_.pit_in, track_.pit_out);
  const double n = static_cast<double>(cars_.size());
  return Track::wrap(track_.pit_in + span * (0.12 + 0.76 * (idx + 0.5) / n));
}

// Puts the clock, the counters and every car back to the start of a session. For a race
// grid_order_ must already hold all cars but the pace car, since the slots are read from it.
void Race::start_session(SessionKind kind) {
  // Qualifying and the race keep the practice's id. The change_ test gives a new id to the very
  // first session whatever its kind.
  if (kind == SessionKind::practice || change_ == 0) session_id_ += 1;  // a new event
  kind_ = kind;
  t_ = 0;
  ++change_;
  state_since_ = 0;
  checkered_at_ = -1;
  session_flags_ = 0;
  caution_count_ = 0;
  caution_laps_ = 0;
  lead_changes_ = 0;
  last_leader_ = -1;
  yellow_until_ = 0;
  green_flag_until_ = 5;
  // Decided up front, and drawn only for a race. The first tow under green uses it up in
  // start_tow(), so a race has at most one caution.
  caution_planned_ = kind == SessionKind::race && rng_.chance(0.35);
  const double class_lap = track_.ref_lap_s * 1.085;
  if (kind == SessionKind::race) {
    state_ = SessionState::grid;
    // Aims at about 900 s of racing. A reference lap of 90 s gives a class lap of 97.65 s, 900 /
    // 97.65 = 9.2, so 9 laps; very short or long tracks are held to 6 to 15.
    laps_total_ = std::clamp(static_cast<int>(std::lround(900.0 / class_lap)), 6, 15);
    duration_ = 0;
  } else {
    state_ = SessionState::green;
    // Timed sessions end by duration_ in update_session(); complete_lap() compares laps with this
    // total only in a race.
    laps_total_ = 32767;
    duration_ = 240;
  }

  const bool wet = wetness_ >= 4;
  for (size_t i = 0; i < cars_.size(); ++i) {
    // Built from defaults so that nothing of the last session survives except the push-to-pass
    // count, which has to be read before cars_[i] is overwritten below.
    CarState c;
    c.p2p_left = cars_[i].p2p_left;
    c.lane = rng_.uniform(-1.5, 1.5);
    const auto& e = entry_.cars[i];
    c.stall_pct = stall_pct(static_cast<int>(i));
    c.tyre = wet ? "wet" : kind == SessionKind::qualify ? "soft" : "medium";
    c.lap_factor = 1.0;
    if (e.pace_car) {
      c.status = CarStatus::pit_stall;
      c.pct = c.stall_pct;
      // Far beyond any session time, so the timer cannot release the pace car. It leaves its stall
      // only through the lead_field branch of move_car().
      c.box_until = 1e18;
      c.serviced = true;
    } else if (kind == SessionKind::race) {
      c.status = CarStatus::track;
      c.lap = 0;
      c.completed = 0;
      const auto it = std::find(grid_order_.begin(), grid_order_.end(), static_cast<int>(i));
      c.grid_slot = static_cast<int>(it - grid_order_.begin());
      // The grid stands behind the line, the first slot 520 m back and each further one 9 m more.
      // On a 5000 m lap slot 10 is at -610 m, or 0.878. With lap 0 progress() is then -0.122, so
      // the field starts below zero and reaches it at the line.
      c.pct = Track::wrap(-(520.0 + 9.0 * c.grid_slot) / track_.length_m);
      c.position = c.grid_slot + 1;
      c.start_position = c.position;
      // For 9 laps this is 4 plus -2 to 1, so lap 2 to 5. The floor of 2 matters in a 6-lap race,
      // where 3 - 2 would give lap 1.
      c.plan_pit_lap = std::max(2, laps_total_ / 2 + rng_.range(-2, 1));
      c.lap_clean = false;
    } else {
      c.status = CarStatus::garage;
      c.pct = -1;
      c.leave_at = static_cast<int>(i) == player_idx() ? 8.0 : rng_.uniform(3, 45);
    }
    cars_[i] = std::move(c);
  }
  // Class positions at the start of a race follow the grid.
  if (kind == SessionKind::race) {
    for (size_t k = 0; k < entry_.classes.size(); ++k) {
      int n = 0;
      for (int idx : grid_order_) {
        if (entry_.cars[static_cast<size_t>(idx)].class_index == static_cast<int>(k)) {
          cars_[static_cast<size_t>(idx)].class_position = ++n;
          cars_[static_cast<size_t>(idx)].start_class_position = n;
        }
      }
    }
  }

  // The driver's car at the start of a session.
  const auto& cls = entry_.classes[static_cast<size_t>(entry_.cars[static_cast<size_t>(player_idx())].class_index)];
  const double per_lap = player_fuel_per_lap();
  if (kind == SessionKind::race) {
    // Enough for half the distance and two laps more, so the driver has to stop. At 3 litres a lap
    // over 9 laps that is 3 * 6.5 = 19.5 litres against the 27 needed; the menu below offers 20,
    // the same figure rounded.
    me_.fuel_l = std::min(cls.tank_l, per_lap * (laps_total_ / 2.0 + 2.0));
  } else if (kind == SessionKind::qualify) {
    me_.fuel_l = std::min(cls.tank_l, per_lap * 4);
  } else {
    me_.fuel_l = cls.tank_l * 0.45;
  }
  me_.lap_fuel_used = 0;
  me_.laps_used.clear();
  me_.laps_used_clean.clear();
  me_.best.reset();
  me_.last.reset();
  me_.best_time = -1;
  me_.cur_filled = -1;
  me_.out_of_fuel = false;
  me_.in_service = false;
  // The pit menu starts with what a stop needs: half the race and a margin.
  me_.menu.fuel_l = kind == SessionKind::race ? std::round(std::min(cls.tank_l, per_lap * (laps_total_ / 2.0 + 2.0)))
                                              : std::round(per_lap * 6);
  me_.menu.compound = wet ? 3 : 1;
  me_.job = PitJob{};
  for (int w = 0; w < 4; ++w) me_.tyre_wear[w] = {100, 100, 100};
}

// Runs the cycle practice, qualifying, race, practice. It is called from update_session() in the
// middle of a step, so the rest of that step already works on the new session's cars and clock.
void Race::end_session() {
  if (kind_ == SessionKind::qualify) {
    // The race grid follows the qualifying times; cars without one start last.
    std::vector<int> order;
    for (size_t i = 1; i < cars_.size(); ++i) order.push_back(static_cast<int>(i));
    // best_lap is -1 for a car without a clean lap, which would sort first if compared directly,
    // so having a time is tested before the time itself. Times of 91.2, -1 and 90.8 give third,
    // first, second. Ties and cars without a time stay in index order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const double ta = cars_[static_cast<size_t>(a)].best_lap, tb = cars_[static_cast<size_t>(b)].best_lap;
      if ((ta > 0) != (tb > 0)) return ta > 0;
      if (ta > 0 && tb > 0 && ta != tb) return ta < tb;
      return false;
    });
    // Must be stored before start_session(), which takes the grid slots from it.
    grid_order_ = order;
    start_session(SessionKind::race);
  } else if (kind_ == SessionKind::practice) {
    start_session(SessionKind::qualify);
  } else {
    start_session(SessionKind::practice);
  }
}

// ---------------------------------------------------------------- stepping

void Race::step() {
  ++tick_;
  t_ += kDt;
  time_of_day_ += kDt;
  if (time_of_day_ >= 86400) time_of_day_ -= 86400;
  // The session state is settled before the cars move, since their target speeds and pit decisions
  // read it. Contacts need the new positions of all cars, so they follow the whole loop.
  update_session();
  for (size_t i = 0; i < cars_.size(); ++i) move_car(static_cast<int>(i));
  contacts();
  staged_contact();
  if (replaying()) replay_t_ += kDt;
  update_order();
  update_flags();
  player_step();
  if (tick_ % (kHz * 5) == 0) update_weather();
  update_radio();
}

// Handles the changes that depend on time or on the leader's distance. The others happen where
// their cause occurs: green and the race's checkered flag in complete_lap(), caution in
// start_tow().
void Race::update_session() {
  const double leader_p = leader_progress();
  switch (state_) {
    case SessionState::grid:
      if (t_ >= 8) {
        state_ = SessionState::pace;
        state_since_ = t_;
      }
      break;
    case SessionState::pace:
      break;  // the grid leader crossing the line gives the green flag
    case SessionState::green:
      if (kind_ != SessionKind::race && t_ >= duration_) {
        state_ = SessionState::checkered;
        checkered_at_ = t_;
      }
      break;
    case SessionState::caution:
      // Measured in the leader's laps, not in time: a caution called at progress 3.4 ends at 4.6.
      if (leader_p >= caution_leader_progress_ + 1.2) {
        state_ = SessionState::green;
        state_since_ = t_;
        green_flag_until_ = t_ + 5;
        caution_laps_ += 1;
      }
      break;
    case SessionState::checkered: {
      // Cars in the garage, a stall or on tow do not hold up the end. In a race a car that has
      // taken the flag no longer counts; in the other sessions every car must first leave the
      // track and the pit road.
      bool all_in = true;
      for (size_t i = 1; i < cars_.size(); ++i) {
        const auto& c = cars_[i];
        if (c.status == CarStatus::track || c.status == CarStatus::pit_road) {
          if (kind_ == SessionKind::race ? !c.finished : true) all_in = false;
        }
      }
      const double limit = kind_ == SessionKind::race ? 120 : 150;
      // The time limit ends the wait for a car that will not come in, such as the driver's car
      // stopped without fuel.
      if (all_in || t_ - checkered_at_ > limit) {
        state_ = SessionState::cooldown;
        state_since_ = t_;
      }
      break;
    }
    case SessionState::cooldown:
      if (t_ - state_since_ >= (kind_ == SessionKind::race ? 30 : 10)) end_session();
      break;
  }
}

// The speed the car aims for; move_car() limits how fast it gets there. Called only for cars on
// the track or the pit road, where pct is a valid lap fraction.
double Race::target_speed(int idx, const CarState& c) const {
  const auto& e = entry_.cars[static_cast<size_t>(idx)];
  // Lap-time multipliers, so they divide the speed: pace 1.05 and skill 1.02 make 1.071, and 60
  // m/s becomes 56.
  const double f = e.pace_car ? 1.2 : entry_.classes[static_cast<size_t>(e.class_index)].pace * e.skill * c.lap_factor;
  double v = track_.speed_at(c.pct) / f;
  if (c.status == CarStatus::pit_road) v = std::min(v, track_.pit_limit_ms);
  // These factors stack. mistake() sets slow_until 3 s past off_until, so a car that is off runs
  // at 0.45 * 0.82 = 0.37 of its speed, then at 0.82 while it recovers.
  if (c.off_track) v *= 0.45;
  if (t_ < c.slow_until) v *= 0.82;
  if (c.damaged) v *= 0.97;
  if (c.p2p_active) v *= 1.012;

  if (kind_ == SessionKind::race) {
    if (state_ == SessionState::grid) return 0;
    if (state_ == SessionState::pace && !e.pace_car && c.lap == 0) {
      // The first slot sets the speed of the formation lap and the others steer by the car in the
      // slot ahead, aiming at a 9 m gap. With that car at 36 m/s and 14 m away the target is 36 +
      // 0.6 * 5 = 39.
      if (c.grid_slot == 0) return std::min(v, 36.0);
      const auto& ahead = cars_[static_cast<size_t>(grid_order_[static_cast<size_t>(c.grid_slot - 1)])];
      const double gap = Track::forward(c.pct, ahead.pct) * track_.length_m;
      return std::clamp(ahead.speed + 0.6 * (gap - 9.0), 0.0, std::min(v, 46.0));
    }
    if (e.pace_car && c.status == CarStatus::track) {
      const int lead = leader_idx();
      if (lead > 0 && (state_ == SessionState::caution || state_ == SessionState::pace)) {
        const auto& l = cars_[static_cast<size_t>(lead)];
        const double gap = Track::forward(l.pct, c.pct) * track_.length_m;
        // Holds the pace car about 90 m in front of the leader. At a gap of 110 m and a leader at
        // 34 m/s it slows to 34 - 10 = 24 so the field can close; the 10 m/s floor keeps it
        // moving.
        return std::clamp(l.speed + 0.5 * (90.0 - gap), 10.0, std::min(v, 40.0));
      }
    }
    if (state_ == SessionState::caution && c.status == CarStatus::track) v = std::min(v, 34.0);
    if (c.finished) v *= 0.6;
  } else if (c.finished) {
    v *= 0.7;
  }
  if (idx == player_idx() && me_.out_of_fuel) return 0;
  if (idx == player_idx()) v = player_pit_speed(c, v);
  return v;
}

// The driver at the limit once the limiter is on, and braking into the stall at this
// visit's rate rather than stopping dead on it.
double Race::player_pit_speed(const CarState& c, double v) const {
  if (me_.limiter) v = std::min(v, track_.pit_limit_ms);
  if (c.status == CarStatus::pit_road && !c.serviced) {
    // The highest speed from which the car can still stop in the distance left, sqrt(2 * a * d):
    // at 8 m/s² and 25 m it is 20 m/s. Once `serviced` is set this no longer applies and the car
    // can pull away.
    const double to_stall = Track::forward(c.pct, c.stall_pct) * track_.length_m;
    // A little speed is kept so the car reaches the stall mark.
    v = std::min(v, std::max(kStallCreepMs, std::sqrt(2.0 * me_.stall_decel * to_stall)));
  }
  return v;
}

// One step of one car. Parked cars are dealt with in the switch and return; moving ones get a new
// speed and place, are tested against the pit, stall and mistake marks between the old and new
// place, and only then have pct written and a lap counted.
void Race::move_car(int idx) {
  CarState& c = cars_[static_cast<size_t>(idx)];
  const auto& e = entry_.cars[static_cast<size_t>(idx)];
  const bool racing_kind = kind_ == SessionKind::race;

  if (e.pace_car) {
    // The pace car leads the field under caution and on the formation lap.
    const bool lead_field = racing_kind && (state_ == SessionState::caution ||
                                             (state_ == SessionState::pace && t_ - state_since_ < 2));
    if (lead_field && c.status == CarStatus::pit_stall) {
      const int lead = leader_idx();
      // A leader on tow has pct -1 and offers no place to start from, so the release is tried
      // again on the next step while lead_field holds.
      if (lead > 0 && cars_[static_cast<size_t>(lead)].pct >= 0) {
        c.status = CarStatus::track;
        c.pct = track_.advance(cars_[static_cast<size_t>(lead)].pct, 90);
        c.speed = cars_[static_cast<size_t>(lead)].speed;
        c.want_pit = false;
        c.serviced = false;
        c.lap = 1;
      }
    }
    // On the formation lap this applies from the step of its release, so the pace car turns in at
    // the next pit entry. Under caution it stays out until the state changes.
    if (c.status == CarStatus::track && !(racing_kind && state_ == SessionState::caution)) c.want_pit = true;
  }

  switch (c.status) {
    case CarStatus::garage:
      if (!racing_kind && state_ == SessionState::green && t_ >= c.leave_at) {
        c.status = CarStatus::pit_stall;
        c.pct = c.stall_pct;
        c.speed = 0;
        c.box_since = t_;
        c.box_until = t_ + 3;
        c.serviced = true;
        // A stall in the second half of the lap lies before the line: at 0.97 with lap 0 progress
        // is -0.03, and the crossing opens lap 1. A stall at 0.02 is already past the line and
        // belongs to lap 1.
        c.lap = c.pct > 0.5 ? 0 : 1;
        c.lap_start = t_;
        c.lap_clean = false;
        c.out_lap = true;
        // The car has jumped to a new place. Without the reset the log would fill in crossings for
        // a stretch it never drove; the advance then gives it a fresh starting point.
        c.crossings.reset();
        c.crossings.advance(c.progress(), t_);
      }
      return;
    case CarStatus::tow:
      if (t_ >= c.tow_until) {
        c.status = CarStatus::pit_stall;
        c.pct = c.stall_pct;
        c.speed = 0;
        c.box_since = t_;
        c.box_until = t_ + rng_.uniform(20, 35);
        c.serviced = false;
        c.damaged = false;
        c.flags &= ~kMeatball;
        c.crossings.reset();
        c.crossings.advance(c.progress(), t_);
      }
      return;
    case CarStatus::pit_stall: {
      c.speed = 0;
      // Keeps a car in its stall even when its time is up. In a race under the checkered flag an
      // unfinished car may still leave, to take the flag, while in timed sessions that flag closes
      // the pit exit.
      const bool hold = e.pace_car || (c.finished && (racing_kind || state_ != SessionState::green)) ||
                        (racing_kind && (state_ == SessionState::grid || state_ == SessionState::pace)) ||
                        state_ == SessionState::cooldown || (!racing_kind && state_ == SessionState::checkered);
      if (idx == player_idx() && me_.in_service) return;
      if (!hold && t_ >= c.box_until) {
        // Cars that came from the garage arrive with `serviced` set, so leaving does not record a
        // stop.
        if (!c.serviced) {
          c.serviced = true;
          c.last_box_time = t_ - c.box_since;
          if (idx == player_idx()) player_service_done();
        }
        c.status = CarStatus::pit_road;
      }
      c.crossings.advance(c.progress(), t_);
      return;
    }
    case CarStatus::track:
    case CarStatus::pit_road:
      break;
  }

  const double v_target = target_speed(idx, c);
  const double f = e.pace_car ? 1.0 : entry_.classes[static_cast<size_t>(e.class_index)].pace;
  // Acceleration fades with the square of speed: 10.4 m/s² from rest, 7.9 at 44 m/s and 0.4 at 88,
  // less for slower classes. Braking is capped at 32 m/s², about 0.53 m/s per step.
  const double up = (10.0 * (1.0 - (c.speed / 88.0) * (c.speed / 88.0)) + 0.4) / (f * f);
  c.speed = std::clamp(v_target, c.speed - 32.0 * kDt, c.speed + up * kDt);
  if (c.speed < 0) c.speed = 0;
  const double old_pct = c.pct;
  double new_pct = old_pct + c.speed * kDt / track_.length_m;
  bool crossed_line = false;
  double crossed_at = t_;
  if (new_pct >= 1.0) {
    new_pct -= 1.0;
    crossed_line = true;
    const double moved = new_pct + (1.0 - old_pct);
    // Finds the crossing within the step, so lap times are finer than 1/60 s. From 0.9999 to
    // 0.0002 the line lies a third of the way, hence a third of kDt after the step began.
    crossed_at = t_ - kDt + kDt * ((1.0 - old_pct) / std::max(moved, 1e-12));
  }

  // The lateral place drifts, and a car that left the track comes back.
  c.lane += rng_.normal(0, 0.05);
  // A gentle pull to the centre keeps the drift bounded. A car put 6.5 m out by mistake() is
  // brought to 5 m on its next step and to within 3 m when off_until passes.
  c.lane = std::clamp(c.lane * 0.995, -5.0, 5.0);

  if (c.status == CarStatus::track && c.want_pit && passes(old_pct, new_pct, track_.pit_in)) {
    if (idx == player_idx()) me_.stall_decel = rng_.uniform(6, 9);
    c.status = CarStatus::pit_road;
    c.pit_enter_t = t_;
    c.pit_lap = c.lap;
    c.serviced = false;
    c.want_pit = false;
    c.lap_clean = false;
    c.off_track = false;
  }
  // Placed exactly on its stall mark, whatever the step overshot. The exit test below needs
  // `serviced`, so a car cannot run through the pit lane without stopping.
  if (c.status == CarStatus::pit_road && !c.serviced && passes(old_pct, new_pct, c.stall_pct)) {
    c.status = CarStatus::pit_stall;
    new_pct = c.stall_pct;
    c.speed = 0;
    c.box_since = t_;
    if (c.pit_enter_t < 0) c.pit_enter_t = t_;
    if (!e.pace_car) {
      c.pit_stops += 1;
      c.pit_lap = c.lap;
      c.box_until = t_ + (racing_kind ? rng_.uniform(22, 32) : rng_.uniform(15, 70));
    } else {
      c.box_until = 1e18;
    }
    if (idx == player_idx()) enter_pits(idx);
  } else if (c.status == CarStatus::pit_road && c.serviced && passes(old_pct, new_pct, track_.pit_out)) {
    c.status = CarStatus::track;
    c.out_lap = true;
    // A car on its first run from the garage never crossed the pit entry, so pit_enter_t is -1 and
    // no pit time is recorded.
    if (c.pit_enter_t >= 0) c.last_pit_time = t_ - c.pit_enter_t;
    c.pit_enter_t = -1;
    c.stint += 1;
    c.stint_laps = 0;
    c.laps_since_pit = 0;
    c.tyre_laps = 0;
  }
  if (c.status == CarStatus::track && c.mistake_pct >= 0 && passes(old_pct, new_pct, c.mistake_pct)) {
    mistake(idx);
  }
  if (c.off_track && t_ >= c.off_until) {
    c.off_track = false;
    c.lane = std::clamp(c.lane, -3.0, 3.0);
  }
  if (c.p2p_active && t_ >= c.p2p_until) c.p2p_active = false;
  // start_tow() has set pct to -1; going on would overwrite that and put the car back on the map.
  if (c.status == CarStatus::tow) return;  // the mistake ended in a tow
  c.pct = new_pct;
  // pct and lap have to change together before the log is advanced. With the new pct but the old
  // lap, progress() would fall back by almost a whole lap.
  if (crossed_line) complete_lap(idx, crossed_at);
  c.crossings.advance(c.progress(), t_);
}

void Race::complete_lap(int idx, double crossed_at) {
  CarState& c = cars_[static_cast<size_t>(idx)];
  const auto& e = entry_.cars[static_cast<size_t>(idx)];
  if (e.pace_car) {
    c.lap += 1;
    return;
  }
  c.results_incidents = c.incidents;  // the sim publishes totals as cars cross the line
  // The first crossing, from the grid or from a stall before the line, only opens lap 1 and yields
  // no lap time. In a race the car in slot 0 also turns the formation lap to green here.
  if (c.lap == 0) {
    c.lap = 1;
    if (kind_ == SessionKind::race && state_ == SessionState::pace && c.grid_slot == 0) {
      state_ = SessionState::green;
      state_since_ = t_;
      green_flag_until_ = t_ + 5;
    }
  } else {
    const double lap_time = crossed_at - c.lap_start;
    c.laps.push_back(lap_time);
    c.laps_clean.push_back(c.lap_clean);
    c.last_lap = lap_time;
    if (c.lap_clean && (c.best_lap < 0 || lap_time < c.best_lap)) c.best_lap = lap_time;
    c.completed += 1;
    c.lap += 1;
    c.stint_laps += 1;
    c.laps_since_pit += 1;
    c.tyre_laps += 1;
    if (c.status == CarStatus::track) c.out_lap = false;
    // Called before lap_clean is set for the new lap, so it receives the verdict on the lap just
    // ended.
    if (idx == player_idx()) player_lap_done(lap_time, c.lap_clean);
  }
  c.lap_start = crossed_at;
  c.crossed_at = crossed_at;
  c.lap_clean = c.status == CarStatus::track && !c.off_track;
  // With a consistency of 0.003 the factor stays between 0.9925 and 1.009, leaving a little more
  // room for slow laps than for fast ones.
  c.lap_factor = 1.0 + std::clamp(rng_.normal(0, e.consistency), -2.5 * e.consistency, 3.0 * e.consistency);
  c.mistake_pct = -1;
  if ((state_ == SessionState::green) && rng_.chance(e.mistake_rate)) {
    // Somewhere in a bend.
    for (int tries = 0; tries < 20; ++tries) {
      const int i = rng_.range(0, Track::kGrid - 1);
      if (std::fabs(track_.curvature[static_cast<size_t>(i)]) > 1.0 / 160.0) {
        c.mistake_pct = static_cast<double>(i) / Track::kGrid;
        break;
      }
    }
  }

  if (kind_ == SessionKind::race) {
    // The first car to complete the distance brings out the flag, and the next test then finishes
    // that same car at this crossing. The others finish when they next cross the line, however
    // many laps they have done.
    if (!c.finished && (state_ == SessionState::green || state_ == SessionState::caution) &&
        c.completed >= laps_total_) {
      state_ = SessionState::checkered;
      checkered_at_ = crossed_at;
    }
    if (state_ == SessionState::checkered && !c.finished) {
      c.finished = true;
      c.finish_t = crossed_at;
      c.want_pit = true;
    } else if (!c.finished && c.lap == c.plan_pit_lap && idx != player_idx()) {
      c.want_pit = true;
    }
  } else {
    if (state_ == SessionState::checkered && !c.finished) {
      c.finished = true;
      c.finish_t = crossed_at;
      c.want_pit = true;
    } else if (idx != player_idx() && c.stint_laps >= 3 && rng_.chance(0.3)) {
      c.want_pit = true;
    }
  }
}

// Takes the car off the map until tow_until, when move_car() puts it in its stall. The tow counts
// as a pit stop, with the pit time running from here.
void Race::start_tow(int idx, double seconds) {
  CarState& c = cars_[static_cast<size_t>(idx)];
  c.status = CarStatus::tow;
  c.pct = -1;
  c.speed = 0;
  c.off_track = false;
  c.tow_until = t_ + seconds;
  c.lap_clean = false;
  c.want_pit = false;
  c.pit_enter_t = t_;
  c.pit_lap = c.lap;
  c.pit_stops += 1;
  if (kind_ == SessionKind::race && caution_planned_ && state_ == SessionState::green) {
    caution_planned_ = false;
    state_ = SessionState::caution;
    state_since_ = t_;
    caution_count_ += 1;
    // The mark from which update_session() measures the 1.2 laps of the caution.
    caution_leader_progress_ = leader_progress();
  }
}

// Called from move_car() when the car reaches the place chosen in complete_lap(). Three in ten are
// spins, which cost 2 incident points instead of 1.
void Race::mistake(int idx) {
  CarState& c = cars_[static_cast<size_t>(idx)];
  const bool spin = rng_.chance(0.3);
  c.mistake_pct = -1;
  c.off_track = true;
  c.off_until = t_ + rng_.uniform(1.5, 4.0);
  c.slow_until = c.off_until + 3.0;
  c.incidents += spin ? 2 : 1;
  c.lap_clean = false;
  c.lane = rng_.chance(0.5) ? 6.5 : -6.5;
  yellow_until_ = t_ + 6;
  if (idx == player_idx()) {
    me_.incident_seq += 1;
    me_.incident_t = t_;
    me_.incident_rep = spin ? 2 : 1;
  }
  if (kind_ == SessionKind::race && rng_.chance(0.05)) {
    c.damaged = true;
    c.flags |= kMeatball;
  }
  // Comes last because start_tow() has to undo the off_track set above. For a car other than the
  // driver's, 0.3 * 0.15 = 4.5% of mistakes end in a tow.
  if (spin && idx != player_idx() && rng_.chance(0.15)) start_tow(idx, rng_.uniform(25, 60));
}

// Works in two stages: once contact_at_ is reached both cars are placed on track, and one second
// later the incident is reported. Clearing each trigger as it fires makes it happen once.
void Race::staged_contact() {
  const int me = player_idx();
  if (contact_at_ && t_ >= *contact_at_) {
    contact_at_.reset();
    const int n = static_cast<int>(cars_.size());
    // Takes the first car after the driver's in index order, going round past the end and skipping
    // the pace car.
    for (int k = 1; k < n && contact_car_ < 0; ++k) {
      const int i = (me + k) % n;
      if (!entry_.cars[static_cast<size_t>(i)].pace_car) contact_car_ = i;
    }
    if (contact_car_ < 0) return;
    // Out of the pit lane, the other car a few metres ahead on the same line.
    const double at = track_.advance(track_.pit_out, 150);
    const std::pair<int, double> places[] = {{me, at}, {contact_car_, track_.advance(at, 4)}};
    for (const auto& [idx, pct] : places) {
      CarState& c = cars_[static_cast<size_t>(idx)];
      c.status = CarStatus::track;
      c.pct = pct;
      c.speed = 30;
      c.lane = 0;
      c.off_track = false;
      c.want_pit = false;
      c.mistake_pct = -1;
      // A car that was still in the garage has lap 0; raising it to 1 makes progress() start at
      // its place on the lap.
      c.lap = std::max(c.lap, 1);
      c.lap_start = t_;
      c.out_lap = true;
      c.crossings.reset();
      c.crossings.advance(c.progress(), t_);
    }
    contact_pulse_at_ = t_ + 1.0;
  }
  if (contact_pulse_at_ >= 0 && t_ >= contact_pulse_at_) {
    contact_pulse_at_ = -1;
    cars_[static_cast<size_t>(me)].lap_clean = false;
    me_.incident_seq += 1;
    me_.incident_t = t_;
    // The same value contacts() reports for a light touch. The incident total is left alone here
    // as well.
    me_.incident_rep = 7;
  }
}

void Race::contacts() {
  if (tick_ % 6 != 0) return;  // ten checks a second
  std::vector<int> on;
  for (size_t i = 1; i < cars_.size(); ++i) {
    if (cars_[i].status == CarStatus::track && cars_[i].pct >= 0) on.push_back(static_cast<int>(i));
  }
  std::sort(on.begin(), on.end(), [&](int a, int b) { return cars_[static_cast<size_t>(a)].pct < cars_[static_cast<size_t>(b)].pct; });
  for (size_t k = 0; k + 1 < on.size(); ++k) {
    auto& a = cars_[static_cast<size_t>(on[k])];
    auto& b = cars_[static_cast<size_t>(on[k + 1])];
    const double d = (b.pct - a.pct) * track_.length_m;
    if (d > 4.0 || std::fabs(a.lane - b.lane) > 1.6) continue;
    if (!rng_.chance(0.004)) continue;
    const bool heavy = rng_.chance(0.3);
    for (int idx : {on[k], on[k + 1]}) {
      auto& c = cars_[static_cast<size_t>(idx)];
      // Only heavy contact, three in ten, adds incident points, but either kind spoils the lap and
      // slows both cars for 2 s.
      if (heavy) c.incidents += 4;
      c.lap_clean = false;
      c.slow_until = t_ + 2.0;
      if (idx == player_idx()) {
        me_.incident_seq += 1;
        me_.incident_t = t_;
        me_.incident_rep = heavy ? 8 : 7;
      }
    }
  }
}

}  // namespace core_sim
