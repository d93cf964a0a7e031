/*
 * Turns a hotkey id or an action name into calls on the callbacks in ActionOps, or into a write of
 * a settings or request file. hotkey_action_dispatch splits the id range: 1 to 6 go to shell_key,
 * and the named ids are looked up in action_names() and passed to dispatch_action_key, which
 * callers with a name can enter directly. Each callback is tested before use, so an empty one
 * makes its step do nothing. No state is kept here: the cycles and the mute flip start from the
 * saved value at each press.
 */
#include "actions/action_dispatch.h"

#include <array>
#include <mutex>

#include "common/files.h"
#include "hotkeys/action_names.h"
#include "hotkeys/ask_key_watch.h"
#include "alerts/alerts_mute.h"
#include "settings/section_store.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// This is the order the key steps through, and "last" leads back to "best". ActionCycle keeps a
// bare pointer to the array, so it must live as long as the program.
constexpr std::array<std::string_view, 5> kDeltaReferences{"best", "optimal", "session_best", "session_optimal",
                                                           "last"};
constexpr std::array<std::string_view, 5> kTelemetryViews{"inputs", "brake", "coach", "pulse", "ribbon"};
// Only these suffixes are forwarded to the pitdash child; another one sends nothing and logs
// nothing.
constexpr std::array<std::string_view, 8> kPitdashOps{"view", "next", "prev", "inc",
                                                      "dec",  "toggle", "use_finish", "clear"};
constexpr uint64_t kCounterWrap = 1000000;

void info(const ActionOps& ops, std::string_view ev, const applog::Fields& fields) {
  if (ops.log) applog::log_info(*ops.log, ev, fields);
}
void error(const ActionOps& ops, std::string_view ev, const applog::Fields& fields) {
  if (ops.log) applog::log_error(*ops.log, ev, fields);
}

// Without a send_line callback the result is false, so the log lines show `sent` as false just as
// for a failed send.
bool send(const ActionOps& ops, std::string_view child, std::string_view line) {
  return ops.send_line ? ops.send_line(child, line) : false;
}

// "relative_scroll_down" and the like: the list's child and the direction.
std::optional<std::pair<std::string_view, std::string_view>> scroll_target(std::string_view name) {
  for (std::string_view child : {std::string_view("relative"), std::string_view("standings")}) {
    const std::string prefix = std::string(child) + "_scroll_";
    if (!name.starts_with(prefix)) continue;
    // The direction is a view into `name`, so the result must not outlive the caller's string.
    // "relative_scroll_down" loses the 16 characters of "relative_scroll_" and leaves "down".
    const std::string_view dir = name.substr(prefix.size());
    if (dir == "up" || dir == "down" || dir == "reset") return std::pair{child, dir};
  }
  return std::nullopt;
}

void shell_key(const ActionOps& ops, uint32_t id) {
  switch (id) {
    case 1:
      if (ops.toggle_hide_all) ops.toggle_hide_all();
      return;
    case 2:
      if (ops.toggle_move_all) ops.toggle_move_all();
      return;
    case 3:
      info(ops, "iracing_ui_key", {{"requested", request_sim_ui_toggle(ops.app_dir)}});
      return;
    case 4:
      // The key's text is saved in the same patch as the new reference, under `ref_key`.
      run_action_cycle(ops, delta_reference_cycle(),
                       json{{"ref_key", ops.delta_key_text ? ops.delta_key_text() : std::string()}});
      return;
    case 5:
      run_action_cycle(ops, telemetry_view_cycle(), json::object());
      return;
    case 6: {
      Result<bool> muted = flip_alerts_muted(ops.app_dir);
      if (muted) {
        info(ops, "alerts_mute", {{"muted", *muted}, {"by", "key"}});
      } else {
        error(ops, "alerts_mute_failed", {{"err", muted.error()}});
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace

const ActionCycle& delta_reference_cycle() {
  static const ActionCycle c{"delta", "reference", "ref_changes", "delta_reference", "best", kDeltaReferences.data(),
                             kDeltaReferences.size()};
  return c;
}

// The fallback "brake" is the second value, so the first press with nothing saved moves on to
// "coach".
const ActionCycle& telemetry_view_cycle() {
  static const ActionCycle c{"telemetry", "view", "view_changes", "telemetry_view", "brake", kTelemetryViews.data(),
                             kTelemetryViews.size()};
  return c;
}

std::string_view cycle_next_value(const ActionCycle& cycle, std::string_view current) {
  for (size_t i = 0; i < cycle.count; ++i) {
    if (cycle.values[i] == current) return cycle.values[(i + 1) % cycle.count];
  }
  // An unknown value is treated as if the first one were current. Index 1 is read without a look
  // at `count`, so a cycle needs at least two values.
  return cycle.values[1];
}

uint64_t cycle_counter_after(const json& section, const ActionCycle& cycle) {
  if (!section.is_object()) return 1;
  const auto count = section.find(cycle.counter_key);
  if (count == section.end() || !count->is_number_unsigned()) return 1;
  // The inner modulo brings a huge saved number into range before the addition, so it can't
  // overflow. A saved 41 gives 42, and 999999 gives 1000000 % 1000000 = 0.
  return (count->get<uint64_t>() % kCounterWrap + 1) % kCounterWrap;
}

void run_action_cycle(const ActionOps& ops, const ActionCycle& cycle, const json& extra) {
  const fs::path settings_dir = settings_dir_of(ops.app_dir);
  const json section = read_settings_section(settings_dir, cycle.section);
  // The fallback stays in place when the section is no object or the value is missing or not a
  // string. For delta with nothing saved, "best" is current and the press saves "optimal" with
  // counter 1.
  std::string current(cycle.fallback);
  if (section.is_object()) {
    const auto value = section.find(cycle.value_key);
    if (value != section.end() && value->is_string()) current = value->get<std::string>();
  }
  const uint64_t counter = cycle_counter_after(section, cycle);
  const std::string next(cycle_next_value(cycle, current));
  // The cycle's own keys are set after `extra` is copied, so they win over fields of the same
  // name. Value and counter are handed over in one save.
  json patch = extra.is_object() ? extra : json::object();
  patch[std::string(cycle.value_key)] = next;
  patch[std::string(cycle.counter_key)] = counter;
  Result<std::string> saved = save_settings_section(settings_dir, cycle.section, patch);
  if (saved) {
    info(ops, cycle.event, {{"from", current}, {"to", next}});
  } else {
    error(ops, std::string(cycle.event) + "_failed", {{"err", saved.error()}});
  }
}

bool request_sim_ui_toggle(const fs::path& app_dir) {
  const fs::path run = app_dir / "run";
  std::error_code ec = create_private_dirs(run);
  if (ec) return false;
  // False stands for a folder that can't be made as well as for a failed write; the caller logs it
  // as `requested` without telling them apart.
  return !write_file_synced(run / "iracing-ui.toggle", "1");
}

Result<bool> flip_alerts_muted(const fs::path& app_dir) {
  std::lock_guard lock(alerts_mute_lock());
  // A missing or unreadable file reads as not muted, so the first press then mutes.
  const bool muted = !read_alerts_muted(app_dir);
  if (Status wrote = write_alerts_muted(app_dir, muted); !wrote) return make_error(wrote.error());
  return muted;
}

void dispatch_action_key(const ActionOps& ops, std::string_view name, std::string_view source) {
  // The rest of the name is the overlay, so "toggle_relative" hands on "relative"; it is not
  // checked against a list here. "overlay_toggle_selected" doesn't start this way and is handled
  // further down.
  if (name.starts_with("toggle_")) {
    if (ops.overlay_toggle) ops.overlay_toggle(name.substr(7), source);
    return;
  }
  if (name == "ask_engineer") {
    if (!ops.engineer_on || !ops.engineer_on()) return;
    // The key's state goes first, so the window knows whether to hold the listen open.
    // A Stream Deck press is no held key: it reads as released (press to talk).
    const std::optional<bool> down =
        source == "key" ? (ops.ask_key_state ? ops.ask_key_state() : std::nullopt) : std::optional<bool>(false);
    // The watch starts only if the line was sent and the key is known to be down. An unreadable
    // state is an empty optional, which compares unequal to true.
    if (send(ops, "ask_engineer", ask_key_line(down)) && down == true && ops.watch_ask_key) ops.watch_ask_key();
    // The scroll reset goes out even when the key line failed, and the logged `sent` is the result
    // of this second line.
    info(ops, "ask_engineer_key", {{"sent", send(ops, "ask_engineer", "scroll reset")}, {"why", source}});
    return;
  }
  if (const auto scroll = scroll_target(name)) {
    const auto [child, dir] = *scroll;
    const bool sent = send(ops, child, "scroll " + std::string(dir));
    info(ops, std::string(child) + "_scroll", {{"dir", dir}, {"sent", sent}, {"why", source}});
    return;
  }
  if (name.starts_with("pitdash_")) {
    const std::string_view op = name.substr(8);
    for (std::string_view known : kPitdashOps) {
      if (op != known) continue;
      const bool sent = send(ops, "pitdash", "pitdash " + std::string(op));
      info(ops, "pitdash_key", {{"op", op}, {"sent", sent}, {"why", source}});
      return;
    }
    return;
  }
  const bool panel_key =
      name == "overlay_next" || name == "overlay_prev" || name == "overlay_toggle_selected" || name == "panel";
  // An absent app_ready callback counts as not ready. Names that matched no branch above end here
  // too.
  if (!panel_key || !ops.app_ready || !ops.app_ready()) return;
  if (name == "overlay_next") {
    if (ops.panel_select_step) ops.panel_select_step(+1);
  } else if (name == "overlay_prev") {
    if (ops.panel_select_step) ops.panel_select_step(-1);
  } else if (name == "overlay_toggle_selected") {
    if (ops.toggle_selected_overlay) ops.toggle_selected_overlay();
  } else if (ops.toggle_overlay_panel) {
    ops.toggle_overlay_panel(source);
  }
}

void hotkey_action_dispatch(const ActionOps& ops, uint32_t id) {
  if (id >= 1 && id <= 6) {
    shell_key(ops, id);
    return;
  }
  const auto& names = action_names();
  // The lower bound is tested before the unsigned subtraction, which would otherwise wrap to a
  // huge index. With the first id at 100, id 102 runs names[2]; ids between the two ranges do
  // nothing.
  if (id >= kFirstActionBindingId && id < kFirstActionBindingId + names.size()) {
    dispatch_action_key(ops, names[id - kFirstActionBindingId], "key");
  }
}
