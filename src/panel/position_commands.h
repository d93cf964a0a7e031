#pragma once
// The shell's side of overlay places: the page commands that move an overlay, reset it
// to its default corner or switch its move mode, and the tick's collection of the
// places that overlay processes leave in `run/pos-<name>.json` after a drag.
//
// Every change of the live record runs under `settings_save_lock` from copy to
// replace, so a dropped place and a command never undo each other.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "common/geom.h"
#include "panel/panel_state.h"
#include "supervisor/run_files.h"

namespace webview {
class CommandTable;
}

// The monitors the placement asks for; the system's unless a test gives its own.
struct PositionEnv {
  std::function<MonitorList()> full_rects;
  std::function<MonitorList()> work_areas;
};
const PositionEnv& system_position_env();

// Stores a place (corrected by the one placement rule) and sends it to the overlay:
// {ok: true, live, x, y} or {ok: false, error}.
nlohmann::json set_overlay_position(PanelShared& sh, std::string_view name, int64_t x, int64_t y,
                                    const PositionEnv& env = system_position_env());
// The same for names that are overlays; {ok: false, error: "unknown overlay"} otherwise.
nlohmann::json move_overlay(PanelShared& sh, std::string_view name, int64_t x, int64_t y,
                            const PositionEnv& env = system_position_env());
// 40 px in from the primary work area's top-left, kept inside it.
nlohmann::json reset_overlay_position(PanelShared& sh, std::string_view name,
                                      const PositionEnv& env = system_position_env());

// Reads, deletes and stores every dropped place, moving the data-block group along when
// its switch is on.
// `listed`: the run folder's names as the caller listed them (else listed here).
void collect_dropped_positions(PanelShared& sh, const PositionEnv& env, const RunListing& listed);
void collect_dropped_positions(PanelShared& sh, const PositionEnv& env);
void collect_dropped_positions(PanelShared& sh);  // on the running system
void collect_dropped_positions(PanelShared& sh, const RunListing& listed);

// The offset that moves every rectangle by the largest whole percentage of (dx, dy)
// that keeps each one wholly inside one monitor; (0, 0) when none does.
struct GroupOffset {
  int64_t ox = 0, oy = 0;
  bool operator==(const GroupOffset&) const = default;
};
GroupOffset group_move_offset(const std::vector<Rect64>& rects, int64_t dx, int64_t dy, const MonitorList& monitors);

// Adds `overlay_move`, `overlay_reset_position` and `overlay_edit` to the shell's table.
void add_position_commands(webview::CommandTable& table, PanelHandle sh);
