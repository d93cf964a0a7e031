/*
 * Draws a complete race entry: classes, cars per class, the pace car, the drivers and the player's
 * car. Every random value comes from the generator passed in, so the same generator state gives
 * the same entry. The order of draws is therefore part of the result: adding, dropping or moving
 * one changes what follows it. Later steps also rely on earlier ones, as cars refer to classes and
 * to each other by position.
 */
#include "sim/entrants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>

#include "sim/rng.h"

namespace core_sim {

namespace {

const std::vector<std::string> kFirst = {
    "Alex",   "Bruno",  "Carla",  "Dmitri", "Elena",   "Felix",  "Grace",  "Hugo",   "Ines",   "Jonas",
    "Kaito",  "Lucia",  "Mateo",  "Nadia",  "Oscar",   "Priya",  "Quentin", "Rosa",  "Sven",   "Tomas",
    "Uma",    "Victor", "Wen",    "Ximena", "Yusuf",   "Zoe",    "Anders", "Bianca", "Chen",   "Diego",
    "Emil",   "Fatima", "Gustav", "Hana",   "Ivo",     "Jana",   "Kofi",   "Lars",   "Maya",   "Nico",
    "Olga",   "Pablo",  "Rahul",  "Sofia",  "Theo",    "Vera",   "Wim",    "Yara",   "Zane",   "Mirko"};
const std::vector<std::string> kLast = {
    "Almeida",  "Berg",     "Castillo", "Dubois",   "Eriksen",  "Ferreira", "Gallo",    "Hartmann",
    "Ivanova",  "Jansen",   "Kowalski", "Lindqvist", "Moreau",  "Nakamura", "Okafor",   "Petrov",
    "Quiroga",  "Rossi",    "Schmidt",  "Tanaka",   "Urban",    "Varga",    "Weber",    "Xu",
    "Yilmaz",   "Zielinski", "Andersen", "Brennan", "Costa",    "Duarte",   "Engel",    "Fischer",
    "Guerin",   "Horvat",   "Iglesias", "Jovanovic", "Kramer",  "Lopez",    "Marsh",    "Novak",
    "Ortega",   "Pereira",  "Rahman",   "Silva",    "Torres",   "Vidal",    "Walsh",    "Young"};
const std::vector<std::string> kCountries = {"de", "fr", "it", "es", "pt", "nl", "be", "se", "no", "dk",
                                             "fi", "pl", "cz", "at", "ch", "us", "ca", "br", "ar", "mx",
                                             "jp", "au", "nz", "ie", "gb", "gb-sct", "gb-eng", "hu", "tr", "za"};
const std::vector<std::string> kTeamA = {"Apex", "Blue Line", "Crest", "Drift", "Eclipse", "Flatout",
                                         "Grid", "Horizon", "Ironclad", "Jetstream", "Kinetic", "Lowline",
                                         "Monza Road", "Nightfall", "Overcut", "Paddock"};
const std::vector<std::string> kTeamB = {"Racing", "Motorsport", "Sim Team", "Esports", "Competition", "Works"};

// The order is relied on: make_entry picks from this list by index, with 0 for the prototype, 1
// for GT3 and 2 for GT4.
std::vector<CarClass> class_pool() {
  CarClass proto;
  proto.name = "Prototype";
  proto.color = "#FF5888";
  proto.pace = 1.0;
  proto.tank_l = 75;
  proto.fuel_per_lap_km = 0.52;
  proto.gears = 6;
  proto.redline_rpm = 9000;
  proto.shift_rpm = 8600;
  proto.hybrid = true;
  proto.abs = false;
  proto.arb = true;
  proto.makes = {"Aurel", "Corvan", "Helix Works"};
  proto.model = "P2";

  CarClass gt3;
  gt3.name = "GT3";
  gt3.color = "#FFDA59";
  gt3.pace = 1.085;
  gt3.tank_l = 110;
  gt3.fuel_per_lap_km = 0.6;
  gt3.gears = 6;
  gt3.redline_rpm = 8500;
  gt3.shift_rpm = 8000;
  gt3.makes = {"Acme Motors", "Brava", "Stellan", "Kestrel", "Orion Automobili"};
  gt3.model = "GT3";

  CarClass gt4;
  gt4.name = "GT4";
  gt4.color = "#33CEFF";
  gt4.pace = 1.16;
  gt4.tank_l = 90;
  gt4.fuel_per_lap_km = 0.5;
  gt4.gears = 6;
  gt4.redline_rpm = 7400;
  gt4.shift_rpm = 7000;
  gt4.push_to_pass = true;
  gt4.makes = {"Acme Motors", "Brava", "Falco", "Mistral"};
  gt4.model = "GT4";
  return {proto, gt3, gt4};
}

// The 32-bit FNV-1a hash; the multiplication is meant to wrap. Unlike std::hash it gives the same
// number with every library, which keeps car ids stable.
uint32_t fnv1a(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// Lower-cases letters, keeps digits and turns each run of other characters into one underscore,
// with none at the start: "Helix Works" and "P2" give "helix_works_p2".
std::string car_path_of(const std::string& make, const std::string& model) {
  std::string out;
  for (char c : make + " " + model) {
    if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    else if (!out.empty() && out.back() != '_') out += '_';
  }
  return out;
}

}  // namespace

Entry make_entry(Rng& rng) {
  Entry e;
  const auto pool = class_pool();
  const int n_classes = rng.range(1, 3);
  // One class: GT3 alone; two: prototypes and GT3; three: all of them.
  std::vector<int> chosen = n_classes == 1 ? std::vector<int>{1} : n_classes == 2 ? std::vector<int>{0, 1}
                                                                                  : std::vector<int>{0, 1, 2};
  for (int i : chosen) {
    CarClass c = pool[static_cast<size_t>(i)];
    // The steps of 17 are wider than the random 0 to 9, so ids never meet: 4000 to 4009, 4017 to
    // 4026 and 4034 to 4043.
    c.id = 4000 + i * 17 + rng.range(0, 9);
    e.classes.push_back(c);
  }

  const int n_cars = rng.range(20, 40);
  // Cars per class: GT3 holds the biggest share.
  std::vector<int> per_class(e.classes.size(), 0);
  for (int i = 0; i < n_cars; ++i) {
    if (e.classes.size() == 1) {
      per_class[0]++;
      continue;
    }
    // Two classes split about 40 to 60, three about 28, 42 and 30 percent. With three classes a
    // draw of 0.5 lands in GT3.
    const double u = rng.uniform();
    size_t k = 0;
    if (e.classes.size() == 2) k = u < 0.4 ? 0 : 1;
    else k = u < 0.28 ? 0 : u < 0.7 ? 1 : 2;
    per_class[k]++;
  }
  for (size_t k = 0; k < per_class.size(); ++k) {
    // Cars only move between classes, so the total stays: {1, 22, 2} becomes {3, 20, 2} and then
    // {3, 19, 3}. With at least 20 cars in at most three classes, the biggest one never falls
    // below three by giving some away.
    if (per_class[k] < 3) {
      // Every class gets a few cars; take them from the biggest one.
      const size_t big = static_cast<size_t>(std::max_element(per_class.begin(), per_class.end()) - per_class.begin());
      const int need = 3 - per_class[k];
      per_class[big] -= need;
      per_class[k] += need;
    }
  }

  // The pace car goes in first, which gives it index 0. Its class index of -1 points at no class,
  // so it must not be used to look one up.
  Entrant pace;
  pace.idx = 0;
  pace.pace_car = true;
  pace.class_index = -1;
  pace.number = "0";
  pace.name = "Pace Car";
  pace.make = "Acme Motors";
  pace.car_name = "Acme Motors Safety Car";
  pace.car_path = "safety_car";
  e.cars.push_back(pace);

  std::set<int> numbers, custs;
  std::set<std::string> names;
  for (size_t k = 0; k < per_class.size(); ++k) {
    for (int n = 0; n < per_class[k]; ++n) {
      Entrant c;
      // Taken before the car is added, so idx is also its position in e.cars; the player lookup at
      // the end depends on that.
      c.idx = static_cast<int>(e.cars.size());
      c.class_index = static_cast<int>(k);
      int num;
      // Redraws until the number is new. This ends because there are at most 40 cars for 99
      // numbers; names and customer ids are kept unique the same way from far larger pools.
      do num = rng.range(1, 99); while (!numbers.insert(num).second);
      c.number = std::to_string(num);
      std::string name;
      do name = rng.pick(kFirst) + " " + rng.pick(kLast); while (!names.insert(name).second);
      c.name = name;
      c.team = rng.pick(kTeamA) + " " + rng.pick(kTeamB);
      c.country = rng.pick(kCountries);
      c.make = rng.pick(e.classes[k].makes);
      c.car_name = c.make + " " + e.classes[k].model;
      c.car_path = car_path_of(c.make, e.classes[k].model);
      // Gives 100 to 399, and cars with the same path share the same id.
      c.car_id = 100 + static_cast<int>(fnv1a(c.car_path) % 300);
      int cust;
      do cust = rng.range(100000, 999999); while (!custs.insert(cust).second);
      c.cust_id = cust;
      c.irating = std::clamp(static_cast<int>(std::lround(rng.normal(2300, 950))), 650, 8500);
      c.safety_rating = std::round(std::clamp(rng.normal(3.1, 0.8), 1.0, 4.99) * 100) / 100;
      // The limits are exclusive: a rating of exactly 3500 is still "B".
      c.license_class = c.irating > 3500 ? "A" : c.irating > 2200 ? "B" : c.irating > 1400 ? "C" : "D";
      // Faster drivers have higher ratings, with plenty of exceptions.
      const double rank = std::clamp((c.irating - 650.0) / 7850.0, 0.0, 1.0);
      // A lower value means a faster driver. A rating of 2300 has rank 0.21, so skill lies between
      // about 1.017 and 1.029; at 8500 it lies between 1.0 and 1.012. The random part is what lets
      // a lower-rated driver beat a slightly better one.
      c.skill = 1.0 + (1.0 - rank) * 0.022 + rng.uniform(0.0, 0.012);
      c.consistency = rng.uniform(0.0015, 0.005);
      c.mistake_rate = rng.uniform(0.01, 0.06);
      e.cars.push_back(c);
    }
  }
  // The driver sits in the GT3 class, somewhere in the middle of it.
  const int gt3 = e.classes.size() == 1 ? 0 : 1;
  std::vector<int> candidates;
  for (const auto& c : e.cars) {
    if (!c.pace_car && c.class_index == gt3) candidates.push_back(c.idx);
  }
  // There is always a candidate, since each class was topped up to at least three cars.
  e.player_idx = rng.pick(candidates);
  Entrant& me = e.cars[static_cast<size_t>(e.player_idx)];
  // Replaces the drawn skill, so the player's pace does not follow from the rating shown. The
  // reference is taken only after the last car was added, because growing the vector could leave
  // it dangling.
  me.skill = 1.0 + rng.uniform(0.006, 0.014);
  me.consistency = 0.0025;
  me.mistake_rate = 0.03;
  return e;
}

}  // namespace core_sim
