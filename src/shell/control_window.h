#pragma once
// The control window: the shell's one application window (Home and, later, the
// settings pages), its placement memory across runs, and what minimising and closing do.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <filesystem>

#include "common/result.h"
#include "common/geom.h"
#include "settings/shell_settings.h"
#include "shell/shared.h"
#include "webview/commands.h"

class QWidget;

inline constexpr const char* kControlLabel = "control";
inline constexpr const char* kControlPage = "index.html";
inline constexpr int32_t kControlWidth = 480;  // logical pixels
inline constexpr int32_t kControlHeight = 660;
inline constexpr uint32_t kControlMinSaved = 200;  // a smaller saved size is not offered
inline constexpr int64_t kPlacementThrottleMs = 400;

// "Ombrik Beta <version> (<revision>)".
std::string control_window_title();

// The saved rectangle, offered only when one was stored and it is at least 200 x 200.
std::optional<WindowRect> saved_control_rect(const ShellSettings& s);

// Where the window goes: the saved rectangle kept on the monitor under its corner, or
// the default size centred on the primary monitor. None only without a monitor.
std::optional<WindowRect> restore_control_rect(const std::optional<WindowRect>& saved, int64_t default_w,
                                                int64_t default_h, const MonitorList& monitors);

// What the window system says about the window now; none where it cannot tell.
struct ControlWindowFacts {
  std::optional<bool> minimized;
  std::optional<bool> maximized;
  std::optional<bool> visible;
  std::optional<std::pair<int32_t, int32_t>> outer_pos;    // device pixels
  std::optional<std::pair<uint32_t, uint32_t>> inner_size;  // device pixels
};

ControlWindowFacts read_control_facts(QWidget* window);

// Stores the Home placement (or only the maximised flag), or on a settings page that
// page's size; `now_ms` is Unix milliseconds. On the event loop's thread.
void save_control_placement(SettingsShared& sh, const ControlWindowFacts& facts, bool force,
                            ControlWindowState& control, int64_t now_ms);
void save_control_maximized(SettingsShared& sh, bool on);

// What a close request of the control window leads to.
enum class CloseOutcome { back_to_home, shutdown };
// The close rule: on a settings page the window goes back to Home; on Home the
// placement is stored (forced) and `shutdown` runs, on a thread of its own.
CloseOutcome control_close_requested(SettingsShared& sh, const ControlWindowFacts& facts,
                                     ControlWindowState& control, int64_t now_ms,
                                     const std::function<void()>& show_home,
                                     const std::function<void()>& shutdown);

// Shows a page in the control window: `home`, `newview` or an overlay's settings page,
// sized for a settings page on the monitor it stands on, or back at Home's own size.
// False, with the window as it was, for a bad name, a page the program does not have,
// no window, or a switch that did not happen. Any thread but the event loop's.
bool open_settings_window(const SharedHandle& sh, std::string_view name, bool front);

// `open_settings_page`, `open_current_settings`, `open_relative_settings`,
// `open_standings_settings`, `newview_goto_take` and `datablocks_pick_take`.
void add_settings_page_commands(webview::CommandTable& table, const SharedHandle& sh);

// Creates the window (hidden until placed), places it and shows it; installs the
// window-event handler that serves resizes, moves, minimising and closing. Logs
// `control_window_placed` when a rectangle was found.
Status create_control_window(SharedHandle sh, const ShellSettings& settings);
