#pragma once
// The overlay panel's layout on this computer: the user's order of its rows, the rows
// taken off it, whether it is collapsed and where it was dropped, all in one small file
// of the run folder. Unknown keys are kept.
//
// The page patches the file through a command while the panel drag saves its place
// from a thread of its own: every read-modify-write holds the panel's layout lock.

#include <filesystem>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "panel/panel_state.h"

namespace webview {
class CommandTable;
}

inline constexpr size_t kLayoutOrderLimit = 64;
inline constexpr size_t kLayoutNameMax = 40;

// `<app>/run/panel-layout.json`.
std::filesystem::path panel_layout_path(const std::filesystem::path& app_dir);

// The file as an object; an empty object when it is absent, unreadable or no object.
nlohmann::json read_panel_layout(const std::filesystem::path& app_dir);

// Writes the object compact through a temporary file; true when both steps succeeded.
bool write_panel_layout(const std::filesystem::path& app_dir, const nlohmann::json& layout);

// 1 to 40 characters, each an ASCII letter, digit, "-", ":" or "_".
bool is_layout_name(std::string_view name);

// The layout with a patch laid over it: `order`, then `remove`, then `add`, then
// `collapsed`. A patch that is no object changes nothing.
nlohmann::json apply_panel_layout_patch(nlohmann::json layout, const nlohmann::json& patch);

// Reads the layout, lets `change` edit it and writes it back, all under the layout
// lock. `change` answers false to leave the file untouched. Answers the write's result
// (true when nothing was to be written).
bool update_panel_layout(PanelShared& sh, const std::function<bool(nlohmann::json& layout)>& change);

// Patches the layout from the text of a patch object, writes it, advances the panel's
// change counter and logs `panel_layout`; answers the new layout. Text that is not JSON
// (or nests too deep) is refused with an error and nothing is written.
Result<nlohmann::json> panel_layout_set(PanelShared& sh, std::string_view patch_text);

// `panel_layout_set` {json}.
void add_panel_layout_commands(webview::CommandTable& table, PanelHandle sh);
