#pragma once
// A generated circuit: its outline, its pit lane, its sectors and the speed a
// reference car reaches at every point of the lap. Everything else in the race
// (lap times, pedal inputs, G-forces, est times) is read from this profile.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace core_sim {

class Rng;

struct Track {
  static constexpr int kGrid = 2000;     // profile points per lap
  static constexpr int kOutline = 256;   // outline points the Track Map reads

  int id = 0;
  std::string name;
  std::string config;
  double length_m = 0;
  std::vector<std::array<double, 2>> outline;  // kOutline points, x and y in 0..1, y down
  std::vector<double> sectors;                 // sector starts as lap fractions, first 0
  double pit_in = 0;                           // lap fraction of the pit entry
  double pit_out = 0;                          // lap fraction of the pit exit
  double pit_limit_ms = 0;                     // pit speed limit, m/s
  double lat0 = 0, lon0 = 0;                   // GPS position of the outline's centre

  // Per grid point i (lap fraction i / kGrid).
  std::vector<double> speed;      // m/s of the reference car
  std::vector<double> accel;      // m/s², along the track, of the reference car
  std::vector<double> curvature;  // 1/m, positive for a left-hand bend
  std::vector<double> heading;    // rad, direction of travel, clockwise from north
  std::vector<std::array<double, 2>> xy;  // metres east and north of the centre
  std::vector<double> cum_time;   // kGrid + 1 values: reference time from the line, s
  double ref_lap_s = 0;
  double mean_throttle = 0;       // the reference lap's average throttle, for fuel use

  double speed_at(double pct) const { return lerp(speed, pct); }
  double accel_at(double pct) const { return lerp(accel, pct); }
  double curvature_at(double pct) const { return lerp(curvature, pct); }
  double heading_at(double pct) const;
  double time_at(double pct) const;  // reference seconds from the line to pct
  std::array<double, 2> xy_at(double pct) const;
  // Throttle and brake pedal of the reference driver at pct (0..1 each).
  double throttle_at(double pct) const;
  double brake_at(double pct) const;
  // Lap fraction reached a distance in metres ahead of pct, wrapped into 0..1.
  double advance(double pct, double metres) const;
  // True when pct lies on the pit lane's stretch (pit_in, across the line, to pit_out).
  bool in_pit_stretch(double pct) const;
  // Forward distance, in lap fractions, from a to b (0..1).
  static double forward(double a, double b);
  static double wrap(double pct);

 private:
  double lerp(const std::vector<double>& v, double pct) const;
};

Track make_track(Rng& rng);

}  // namespace core_sim
