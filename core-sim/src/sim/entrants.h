#pragma once
// The entry list of a simulated event: one to three car classes, 20 to 40 cars
// with their drivers, and the pace car at index 0.

#include <string>
#include <vector>

namespace core_sim {

class Rng;

struct CarClass {
  int id = 0;
  std::string name;
  std::string color;         // "#RRGGBB"
  double pace = 1.0;         // lap-time multiplier against the reference car
  double tank_l = 100;
  double fuel_per_lap_km = 0.55;  // litres per kilometre at racing pace
  int gears = 6;
  double redline_rpm = 8000;
  double shift_rpm = 7600;
  bool hybrid = false;       // energy recovery and deployment
  bool push_to_pass = false;
  bool abs = true;           // has an adjustable ABS
  bool arb = false;          // anti-roll bars adjustable from the cockpit
  std::vector<std::string> makes;
  std::string model;         // appended to the make for the car's name
};

struct Entrant {
  int idx = 0;
  bool pace_car = false;
  int class_index = 0;       // into the class list
  std::string number;
  std::string name;
  std::string team;
  std::string country;       // two letters, lower case
  std::string make;
  std::string car_name;
  std::string car_path;
  int car_id = 0;
  int cust_id = 0;
  int irating = 0;
  std::string license_class;  // "A" .. "D"
  double safety_rating = 0;
  double skill = 1.0;        // lap-time multiplier of the driver, 1.0 = class pace
  double consistency = 0.003;  // spread of lap times, as a fraction
  double mistake_rate = 0.03;  // chance per lap of an off-track moment
};

struct Entry {
  std::vector<CarClass> classes;
  std::vector<Entrant> cars;  // cars[i].idx == i; index 0 is the pace car
  int player_idx = 1;
};

Entry make_entry(Rng& rng);

}  // namespace core_sim
