#pragma once
// Previewing and importing a preset: its sections merged into the settings store, its
// monitor-relative places turned into window places on this machine's monitors.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/geom.h"

struct SettingsShared;

inline constexpr int64_t kPresetSizeCap = 8000;

// The shell-record keys (`<name>_w`, `_h`, `_enabled`, `_x`, `_y`, `_placed`) that the
// preset's places give on these monitors.
nlohmann::json preset_places_to_keys(const nlohmann::json& preset, const MonitorList& monitors);

// Whether a settings text is an address elsewhere, which a page would fetch (a shared
// preset naming a stranger's picture is a beacon): `<scheme>://...` for any scheme but
// our own pages', or `//...`, once trimmed as the program trims it or as the pages'
// trim() does (which also removes U+FEFF).
bool is_outside_address(std::string_view text);

// Every outside address in the sections an import takes from the preset, in section and
// member order: {section, member (the path, dotted), address}.
nlohmann::json preset_outside_addresses(const nlohmann::json& preset);

// `preset_preview` {text}: what an import would change, the outside addresses among it
// (`outside`) included; writes nothing. JSON text.
std::string preset_preview(std::string_view text, const MonitorList& monitors);

struct PresetImportHooks {
  std::function<MonitorList()> monitors;
  // Writes one line to a running child's input; false when it has none.
  std::function<bool(std::string_view name, std::string_view line)> send_child_line;
  std::function<int64_t()> unix_secs;  // the clock for the backup's name
};

// `preset_import` {text, keep_outside?}: backs up settings.json, merges the sections,
// saves the places and moves the running overlays. JSON text. The outside addresses are
// imported only when the user kept them (`keep_outside`); otherwise each is left empty.
std::string preset_import(SettingsShared& sh, std::string_view text, const PresetImportHooks& hooks,
                          bool keep_outside = false);
