#pragma once
// What a fired key or a Stream Deck command runs. The six shell keys (ids 1..6) and the
// 29 named actions (ids 100..128) go to the operations of the shell handed in, so the
// dispatch is the same on the action thread and in tests.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "applog.h"
#include "common/result.h"

struct ActionOps {
  std::filesystem::path app_dir;
  const applog::Log* log = nullptr;
  std::function<void()> toggle_hide_all;
  std::function<void()> toggle_move_all;
  std::function<void(std::string_view overlay, std::string_view source)> overlay_toggle;
  // Sends one line to a running child; false when it is not running or the send fails.
  std::function<bool(std::string_view child, std::string_view line)> send_line;
  std::function<void(int step)> panel_select_step;
  std::function<void()> toggle_selected_overlay;
  std::function<void(std::string_view source)> toggle_overlay_panel;
  std::function<bool()> engineer_on;
  // False while the shell starts, before its windows can be made.
  std::function<bool()> app_ready;
  // The Delta cycle key's text as bound now.
  std::function<std::string()> delta_key_text;
  // The Ask key's state now (true down, false up, none unreadable), and the start of
  // the watch that follows it while it is held.
  std::function<std::optional<bool>()> ask_key_state;
  std::function<void()> watch_ask_key;
};

// Ids 1..6 run the shell keys, 100..128 the named actions with the source "key";
// any other id is ignored.
void hotkey_action_dispatch(const ActionOps& ops, uint32_t id);

// Runs a named action; `source` is "key" or "stream deck" and is only logged and handed on.
void dispatch_action_key(const ActionOps& ops, std::string_view name, std::string_view source);

// The two cycles of the shell keys 4 and 5.
struct ActionCycle {
  std::string_view section;
  std::string_view value_key;
  std::string_view counter_key;
  std::string_view event;     // the log event; "_failed" is added on failure
  std::string_view fallback;  // the current value when none is saved
  const std::string_view* values;
  size_t count;
};
const ActionCycle& delta_reference_cycle();
const ActionCycle& telemetry_view_cycle();

// The value after `current` in the cycle (the first after the last; the second for a
// value not in it).
std::string_view cycle_next_value(const ActionCycle& cycle, std::string_view current);

// The counter saved with a cycle's next value: the section's counter plus one, wrapping
// at 1,000,000; 1 when the section has no unsigned counter.
uint64_t cycle_counter_after(const nlohmann::json& section, const ActionCycle& cycle);

// Reads the section, saves the next value and its counter (and `extra` fields), logs.
void run_action_cycle(const ActionOps& ops, const ActionCycle& cycle, const nlohmann::json& extra);

// Shell key 3: "1" into run/iracing-ui.toggle for the core.
bool request_sim_ui_toggle(const std::filesystem::path& app_dir);

// Shell key 6: flips settings/alerts-mute.json; the new state, or the error.
Result<bool> flip_alerts_muted(const std::filesystem::path& app_dir);
