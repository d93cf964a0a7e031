#pragma once
// The overlay panel's window on the shell's side: made on the first show, then only
// shown and hidden with a reason; its place on the main monitor, its size fitted to the
// page, dragged by the page's title bar on a thread of its own, the selection that the
// next and previous keys move, and settings/panel-state.json for the Stream Deck.
// The window never takes the focus.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "overlay/placement.h"
#include "panel/panel_state.h"
#include "common/geom.h"
#include "platform/window.h"

namespace webview {
class CommandTable;
}

inline constexpr int32_t kPanelW = 260;  // logical pixels at creation; the page fits it
inline constexpr int32_t kPanelH = 420;
inline constexpr auto kPanelDragPoll = std::chrono::milliseconds(8);
inline constexpr auto kPanelDragLimit = std::chrono::seconds(120);
inline constexpr auto kPanelAtStartDelay = std::chrono::milliseconds(1500);

// What the panel asks of its window, the pointer and the monitors; tests hand a fake.
struct PanelWindowOps {
  std::function<bool()> exists;
  // Makes the window, hidden, at a place in device pixels, its page storage in `storage`.
  std::function<Status(const std::filesystem::path& storage, int32_t x, int32_t y)> create;
  std::function<double()> scale;  // 0 when unknown
  std::function<bool()> visible;
  std::function<void()> show;  // on top, shown without taking the focus
  std::function<void()> hide;
  std::function<void(const std::string& script)> eval;
  std::function<std::optional<Rect>()> rect;  // outer, device pixels
  std::function<void(int32_t x, int32_t y)> move;
  std::function<void(int32_t w, int32_t h)> resize;
  std::function<void()> make_tool;  // no taskbar entry, never activated, not pinned
  std::function<std::optional<platform::PointerState>()> pointer;
  std::function<MonitorList()> monitors;
  std::function<MonitorList()> work_areas;  // the monitors less docks and panels
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<std::chrono::steady_clock::time_point()> now;
};
const PanelWindowOps& system_panel_window();

// Centred on the main monitor, 40 px below its top, for a panel `kPanelW` x scale wide;
// (40, 40) without a monitor.
Point default_panel_position(const MonitorList& monitors, double scale);

// The dropped place of the layout when it still lies on the main monitor.
std::optional<Point> saved_panel_position(const nlohmann::json& layout, const MonitorList& monitors);

// The device size for the page's CSS size: 120..800 x 30..1600, times the scale, rounded up.
Rect panel_fit_size(double w, double h, double scale);

// Where the fitted window stands and how large it is, for a window now at `now` and a
// fitted `size`: no larger than the work area under its title bar (the page scrolls
// inside), and moved back into that area where its right or bottom edge would pass it.
// Unchanged without a work area.
Rect panel_fit_place(const Rect& now, const Rect& size, const MonitorList& work_areas);

// Where a dropped panel ends: kept on the monitor under its title bar, else the nearest.
Point panel_drop_position(int32_t x, int32_t y, int32_t w, int32_t h, const MonitorList& monitors);

// The next selected row: `step` rows on in the panel's display order (table indices),
// wrapping; a selection not on the panel goes to the first or the last row. Unchanged
// with no row on the panel.
int panel_select_next(int index, int step, const std::vector<int>& display_rows);

// settings/panel-state.json: {"open":..,"ts":..}.
std::string panel_state_file_text(bool open, int64_t ts_ms);

bool show_overlay_panel(PanelShared& sh, std::string_view reason, const PanelWindowOps& ops = system_panel_window());
void hide_overlay_panel(PanelShared& sh, std::string_view reason, const PanelWindowOps& ops = system_panel_window());
void toggle_overlay_panel(PanelShared& sh, std::string_view reason, const PanelWindowOps& ops = system_panel_window());
bool is_panel_visible(const PanelWindowOps& ops = system_panel_window());
void panel_fit(double w, double h, const PanelWindowOps& ops = system_panel_window());
// Starts the drag thread; false when the window, its place or the pointer cannot be
// read, or a drag runs already.
bool panel_drag_begin(PanelShared& sh, const PanelWindowOps& ops = system_panel_window());
void panel_select_step(PanelShared& sh, int step, const PanelWindowOps& ops = system_panel_window());

// Switches the selected row's overlay over and shows the panel.
void toggle_selected_overlay(PanelShared& sh, const PanelWindowOps& ops = system_panel_window());

// Opens the panel 1.5 s from now, on a thread the shell stops with its others.
void open_panel_at_start(PanelShared& sh);

// `panel_open`, `panel_close`, `panel_fit`, `panel_drag_begin`.
void add_panel_window_commands(webview::CommandTable& table, PanelHandle sh);
