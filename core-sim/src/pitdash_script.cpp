/*
 * Keeps a scripted pit-dash state and plays the sim's part when a pit command arrives. set()
 * stores the state, command() checks the wanted changes, merges them into the state's "pit" object
 * and marks the job as sending, and answer() hands the state out. No timer runs: the job becomes
 * done in the first answer() at or after the settle time, so callers must pass times from one
 * clock to both.
 */
#include "pitdash_script.h"

#include <array>
#include <cmath>
#include <string>

namespace core_sim {

namespace {

constexpr std::array<const char*, 4> kCorners = {"LF", "RF", "LR", "RR"};

bool is_corner(const std::string& k) {
  for (const char* c : kCorners) {
    if (k == c) return true;
  }
  return false;
}

}  // namespace

// Changes are collected in a copy that replaces the menu only after the last key has passed, so a
// bad key after good ones applies none of them. Keys not named in the want keep their old values.
Status apply_pit_want(json& menu, const json& want, bool gallons) {
  if (!want.is_object() || want.empty()) return Error{"want must be a JSON object"};
  if (!menu.is_object()) menu = json::object();
  json next = menu;
  for (auto it = want.begin(); it != want.end(); ++it) {
    const std::string& k = it.key();
    const json& v = it.value();
    if (k == "refuel" || k == "tearoff" || k == "fast_repair" || k == "clear") {
      if (!v.is_boolean()) return Error{k + " must be true or false"};
      if (k != "clear") {
        next[k] = v.get<bool>();
      } else if (v.get<bool>()) {
        next["refuel"] = false;
        next["tearoff"] = false;
        next["fast_repair"] = false;
        for (const char* c : kCorners) next["tyres"][c] = false;
      }
    } else if (k == "fuel") {
      // The range is checked in the unit given, before conversion: 10 gallons give 37.85 and are
      // stored as 38, while 10 litres stay 10.
      if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 || v.get<double>() > 1000) {
        return Error{"fuel must be a number of litres or gallons"};
      }
      // The sim takes whole litres.
      next["fuel_l"] = std::round(v.get<double>() * (gallons ? kLitresPerGallon : 1.0));
    } else if (k == "compound") {
      if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 99) {
        return Error{"compound must be a compound index"};
      }
      next["compound"] = v.get<int64_t>();
    } else if (k == "tyres") {
      if (!v.is_object() || v.empty()) return Error{"tyres must name a corner"};
      for (auto t = v.begin(); t != v.end(); ++t) {
        if (!is_corner(t.key()) || !t.value().is_boolean()) return Error{"tyres must map LF, RF, LR or RR to true or false"};
        next["tyres"][t.key()] = t.value().get<bool>();
      }
    } else {
      return Error{"unknown pit request " + k};
    }
  }
  menu = std::move(next);
  return Done{};
}

Status ScriptedPitDash::set(const json& state) {
  if (!state.is_object()) return Error{"a pitdash_state needs a state object"};
  state_ = state;
  // -1 means no job is pending. Without this reset, a command given to the previous state would
  // later overwrite the new state's job.
  settle_at_ = -1;
  return Done{};
}

json ScriptedPitDash::answer(int64_t unix_ms) {
  if (!state_) return json::object();
  // A command at 5000 is still "sending" at 5999 and done at 6000. Clearing settle_at_ makes this
  // write happen once per command.
  if (settle_at_ >= 0 && unix_ms >= settle_at_) {
    (*state_)["job"] = {{"state", "done"}, {"applied", applies_}, {"why", applies_ ? "" : "not_in_car"}};
    settle_at_ = -1;
  }
  return *state_;
}

Status ScriptedPitDash::command(const json& want, int64_t unix_ms) {
  if (!state_) return Error{"no pit-dash state is scripted"};
  json& s = *state_;
  const bool gallons = s.contains("units") && s["units"].is_number() && s["units"] == 0;
  json menu = s.contains("pit") ? s["pit"] : json::object();
  if (const Status ok = apply_pit_want(menu, want, gallons); !ok.ok()) return ok;
  // The sim takes pit commands only from the driver in the car.
  applies_ = !(s.contains("in_car") && s["in_car"].is_boolean() && !s["in_car"].get<bool>());
  // Only an explicit false for "in_car" blocks the change; a missing or non-boolean value counts
  // as in the car. A blocked command still returns Done, and its job later settles with
  // "not_in_car".
  if (applies_) s["pit"] = std::move(menu);
  s["job"] = {{"state", "sending"}, {"applied", nullptr}, {"why", ""}};
  settle_at_ = unix_ms + kSettleMs;
  return Done{};
}

}  // namespace core_sim
