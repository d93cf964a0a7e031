#pragma once
// The Pit Dash's core state in scripted mode: a `pitdash_state` line of the script sets
// what the state route answers, and the command route applies a wanted pit state to it
// as the sim would (the amount in the state's units, whole litres in the menu), the
// job settling a second after the command.

#include <cstdint>
#include <optional>

#include "common.h"

namespace core_sim {

inline constexpr double kLitresPerGallon = 3.785411784;

class ScriptedPitDash {
 public:
  static constexpr int64_t kSettleMs = 1000;

  // Takes a script line's state; an error text when it is not an object.
  Status set(const json& state);
  bool active() const { return state_.has_value(); }
  // The state route's answer at `unix_ms`: a command older than a second is done.
  json answer(int64_t unix_ms);
  // Applies a wanted pit state; an error text (and nothing changed) when it is malformed.
  Status command(const json& want, int64_t unix_ms);

 private:
  std::optional<json> state_;
  int64_t settle_at_ = -1;
  bool applies_ = false;
};

// The want's checks and the pit menu it gives: `menu` is the state's `pit` object,
// changed in place; `gallons` when the state's units are 0.
Status apply_pit_want(json& menu, const json& want, bool gallons);

}  // namespace core_sim
