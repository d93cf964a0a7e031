#pragma once
// The simulated race weekend behind the feed: practice, qualifying and a race on
// a generated track, over and over, with the driver's own car among the field.
// It advances in fixed steps of 1/60 s and draws every random choice from its
// seed, so a given seed always gives the same frames.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common.h"
#include "sim/entrants.h"
#include "sim/rng.h"
#include "sim/track.h"

namespace core_sim {

enum class SessionKind { practice, qualify, race };
enum class SessionState { grid, pace, green, caution, checkered, cooldown };
enum class CarStatus { garage, track, pit_road, pit_stall, tow };

const char* session_state_name(SessionState s);
// A whole number as a JSON integer (a setting of 7 reads 7, not 7.0), else the number.
json whole_or_number(double v);
const char* car_status_name(CarStatus s);

struct RaceConfig {
  uint64_t seed = 1;
  SessionKind start = SessionKind::practice;
  // At this session time of the first session the driver is put on track beside a car
  // and touches it once.
  std::optional<double> contact_at;
};

// Crossing times of one car at every hundredth of a lap, for time gaps.
class CrossingLog {
 public:
  void reset();
  // Records the crossings between the last progress and `progress` (laps).
  void advance(double progress, double t);
  // When this car passed `progress`, if it is still in the log.
  std::optional<double> time_at(double progress) const;

 private:
  static constexpr int kPerLap = 100;
  static constexpr size_t kKeep = 800;
  std::deque<double> times_;
  int64_t first_ = 0;  // bucket of times_.front()
  bool started_ = false;
  double last_progress_ = 0, last_t_ = 0;
};

struct CarState {
  CarStatus status = CarStatus::garage;
  double pct = -1;         // lap fraction; -1 while not on the map
  double speed = 0;        // m/s
  double lane = 0;         // lateral offset, metres, positive to the left
  int lap = 0;             // the lap being driven
  int completed = 0;       // laps completed
  double lap_start = 0;    // session time the current lap began
  bool lap_clean = false;
  double lap_factor = 1.0;
  std::vector<double> laps;        // completed lap times, s
  std::vector<bool> laps_clean;
  double last_lap = -1, best_lap = -1;
  double crossed_at = 0;           // session time of the last line crossing
  bool off_track = false;
  double off_until = 0;
  double slow_until = 0;
  double mistake_pct = -1;         // where this lap's mistake happens, -1 for none
  int incidents = 0;
  int results_incidents = -1;      // the total the sim publishes, refreshed at the line
  uint32_t flags = 0;
  bool damaged = false;
  // Pit stops.
  bool want_pit = false;
  int plan_pit_lap = -1;
  double stall_pct = 0;
  bool serviced = false;           // this visit's service is done
  double pit_enter_t = -1;
  double box_since = -1;
  double box_until = 0;
  double tow_until = 0;
  double leave_at = 0;             // garage exit time in practice and qualifying
  int pit_stops = 0;
  int pit_lap = -1;
  double last_pit_time = -1;
  double last_box_time = -1;
  int stint = 1;
  int stint_laps = 0;
  int laps_since_pit = 0;
  bool out_lap = false;
  std::string tyre = "medium";
  int tyre_laps = 0;
  // Order.
  int position = 0, class_position = 0;
  int live_position = 0, live_class_position = 0;
  int start_position = 0, start_class_position = 0;
  bool finished = false;
  double finish_t = 0;
  int grid_slot = 0;
  double irating_change = 0;
  int p2p_left = 0;
  bool p2p_active = false;
  double p2p_until = 0;
  CrossingLog crossings;

  double progress() const { return (lap - 1) + (pct < 0 ? 0.0 : pct); }
  bool in_world() const { return status != CarStatus::garage && status != CarStatus::tow; }
  bool on_pit_road() const { return status == CarStatus::pit_road || status == CarStatus::pit_stall; }
};

// The sim's pit menu for the driver's car, as the Pit Dash reads and sets it.
struct PitMenu {
  bool refuel = true;
  double fuel_l = 0;          // litres to add
  bool tearoff = false;
  bool fast_repair = false;
  int compound = 1;           // index into the compound list
  std::array<bool, 4> tyres = {true, true, true, true};  // LF, RF, LR, RR
  std::array<double, 4> cold_kpa = {165, 165, 160, 160};
};

struct PitJob {
  std::string state = "idle";  // idle, sending, done
  std::optional<bool> applied;
  std::string why;
  int64_t done_tick = 0;
};

struct Adjustment {
  std::string key;
  double value = 0;
  int dir = 0;
  int64_t tick = -1;
};

// What the driver's own car knows beyond what every car shows.
struct Player {
  double fuel_l = 0;
  std::vector<double> laps_used;   // litres per completed lap, newest last, at most 10
  std::vector<bool> laps_used_clean;
  double throttle = 0, brake = 0, clutch = 0, steer = 0;
  int gear = 0;
  double rpm = 0;
  double lat_accel = 0, long_accel = 0;
  bool abs_active = false;
  std::array<std::array<double, 3>, 4> tyre_temp{};  // inside, middle, outside, °C
  std::array<std::array<double, 3>, 4> tyre_wear{};  // tread left, percent
  double water_temp = 80, oil_temp = 85;
  // In-car controls; a missing one is not on this car.
  std::optional<double> brake_bias, abs, tc, engine_map, arb_front, arb_rear, deploy_mode, regen;
  Adjustment changed;
  double next_adjust_t = 60;
  double ers_pct = 100;
  PitMenu menu;
  PitJob job;
  bool in_service = false;
  // The pit limiter: switched on about 250 m before the pit entry, off after the exit.
  bool limiter = false;
  double stall_decel = 7.5;   // m/s², how hard this visit's stop in the stall is
  double service_fuel = 0;    // litres still to add in this stop
  double service_tyres = 0;   // seconds of tyre work left in this stop
  double repair_left = 0, opt_repair_left = 0;
  bool out_of_fuel = false;
  double stopped_since = -1;
  double lap_fuel_used = 0;
  double prev_speed = 0;
  double fuel_rate_lps = 0;   // litres per second now
  // Lap delta: the time at every half percent of the current lap and of kept laps.
  std::array<double, 201> cur{};
  int cur_filled = -1;
  std::optional<std::array<double, 201>> best, last;
  double best_time = -1;
  int incident_seq = 0;
  double incident_t = 0;
  int incident_rep = 0;
  int heart_bpm = 92;
};

class Race {
 public:
  static constexpr int kHz = 60;
  static constexpr double kDt = 1.0 / kHz;
  static constexpr double kLimiterBeforeEntryM = 250;
  static constexpr double kStallCreepMs = 0.8;

  explicit Race(const RaceConfig& cfg);

  void step();

  int64_t tick() const { return tick_; }
  double session_time() const { return t_; }
  SessionKind session_kind() const { return kind_; }
  SessionState session_state() const { return state_; }
  int session_num() const { return static_cast<int>(kind_); }
  const Track& track() const { return track_; }
  const Entry& entry() const { return entry_; }
  const std::vector<CarState>& cars() const { return cars_; }
  const Player& player() const { return me_; }
  int player_idx() const { return entry_.player_idx; }
  bool player_in_car() const;
  // Replays may be shown out of the car, in the pit stall or after the race.
  bool replay_allowed() const;
  // Plays the replay from a session time for a while: the clock the feed shows goes back.
  void start_replay(double from_s);
  bool replaying() const { return replay_until_tick_ > tick_; }
  static constexpr double kReplayPlayS = 20;

  // Feed messages (their bodies; `type` is added by the sender).
  json frame() const;
  json inputs_sample() const;
  json cars_sample() const;
  json spotter_sample() const;

  // Route answers.
  json pitdash_state(int64_t unix_ms) const;
  // Applies a wanted pit state; an error text when the request is malformed.
  Status pit_command(const json& want);
  json trackmap_state() const;
  json engineer_car() const;
  std::string track_key() const;

 private:
  // Sessions.
  void start_session(SessionKind kind);
  void update_session();
  void end_session();
  // Cars.
  void move_car(int idx);
  void complete_lap(int idx, double crossed_at);
  void enter_pits(int idx);
  void start_tow(int idx, double seconds);
  double target_speed(int idx, const CarState& c) const;
  double player_pit_speed(const CarState& c, double v) const;
  double stall_pct(int idx) const;
  void mistake(int idx);
  void contacts();
  void staged_contact();
  void update_order();
  void update_flags();
  void update_weather();
  void update_radio();
  // The driver's car.
  void player_step();
  void player_lap_done(double lap_time, bool clean);
  void player_service_done();
  double player_fuel_per_lap() const;

  double leader_progress() const;
  int leader_idx() const;
  std::optional<double> gap_behind(int ahead, int behind) const;
  json car_json(int idx) const;
  json session_json() const;
  json lap_delta_json() const;
  json fuel_json() const;
  int spotter_side() const;
  double sof() const;

  Rng rng_;
  Track track_;
  Entry entry_;
  std::vector<CarState> cars_;
  Player me_;

  int64_t tick_ = 0;
  double t_ = 0;                 // session time, s
  double time_of_day_ = 13 * 3600.0;
  SessionKind kind_ = SessionKind::practice;
  SessionState state_ = SessionState::green;
  double state_since_ = 0;
  int64_t session_id_ = 0;
  int change_ = 0;
  double duration_ = 0;          // timed sessions, s
  int laps_total_ = 0;           // race laps
  double checkered_at_ = -1;
  uint32_t session_flags_ = 0;
  double green_flag_until_ = 0;
  double yellow_until_ = 0;
  int caution_count_ = 0;
  int caution_laps_ = 0;
  double caution_leader_progress_ = 0;
  bool caution_planned_ = false;
  int lead_changes_ = 0;
  int last_leader_ = -1;
  double conn_quality_ = 1.0;
  double conn_bad_until_ = 0;
  // Weather.
  double air_temp_ = 22, track_temp_ = 31, humidity_ = 55, wind_ms_ = 3, wind_dir_ = 1.2;
  double precip_ = 0, wetness_ = 1;
  int skies_ = 1;
  // Radio.
  int talker_ = -1;
  std::string channel_ = "@ALL";
  double talk_until_ = 0, next_talk_ = 20;
  std::vector<int> grid_order_;  // car indexes in grid order for the next race
  // The staged contact of --contact-at: the car placed beside the driver, the pulse time.
  std::optional<double> contact_at_;
  int contact_car_ = -1;
  double contact_pulse_at_ = -1;
  // A replay being played: its clock and the tick it ends at.
  double replay_t_ = 0;
  int64_t replay_until_tick_ = 0;
};

}  // namespace core_sim
