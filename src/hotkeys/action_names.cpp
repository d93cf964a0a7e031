/*
 * Searches the fixed action table from the front, so a found name yields the position its binding
 * id builds on.
 */
#include "hotkeys/action_names.h"

const std::array<std::string_view, 29>& action_names() { return kActionNames; }

std::optional<size_t> action_index(std::string_view name) {
  for (size_t i = 0; i < kActionNames.size(); ++i) {
    if (kActionNames[i] == name) return i;
  }
  return std::nullopt;
}

bool is_action_name(std::string_view name) { return action_index(name).has_value(); }
