#pragma once
// One way to switch an overlay on, off or over, for every caller but the control
// window's own switch: the panel's eye, the selection key, action keys and the Stream
// Deck. It decides from the live process, keeps the saved switch in step, asks the
// supervisor to start or stop the process and logs who asked. The data blocks switch
// as one group row or one block at a time.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "panel/move_mode.h"
#include "panel/panel_state.h"
#include "settings/overlay_switch.h"
#include "supervisor/child_table.h"

namespace webview {
class CommandTable;
}

inline constexpr auto kEyeRepeatGuard = std::chrono::milliseconds(250);
inline constexpr std::string_view kPanelLabel = "overlay-panel";

// The panel's rows, in their fixed order; a row's index is the panel selection.
const std::vector<OverlaySwitchRow>& panel_overlay_table();
std::optional<int> panel_row_index(std::string_view name);

enum class ToggleResult { off = 0, on = 1, none = 2 };

// The result as a page gets it: true, false or null.
nlohmann::json toggle_answer(ToggleResult r);

ToggleResult overlay_toggle(PanelShared& sh, std::string_view name, SwitchMode want, std::string_view source,
                            const ChildEnv& env = system_child_env());

// Who clicked an eye: the window's label and its page's address.
struct EyeCaller {
  std::string window_label;
  std::string page_url;
};

// The body of `panel_set`: the source label, the selection, the 250 ms repeat guard
// (a repeat answers the saved state), then the toggle.
ToggleResult panel_eye_toggle(PanelShared& sh, std::string_view name, std::optional<bool> on,
                              const std::optional<std::string>& source, const EyeCaller& caller,
                              std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now(),
                              const ChildEnv& env = system_child_env());

// `panel_set` {name, on?, source?} and `panel_eye_error` {name, want?, source?, err?}.
void add_overlay_toggle_commands(webview::CommandTable& table, PanelHandle sh);
