#pragma once
// Preset files: a user's layout (the look of eleven module sections and the size,
// switch and monitor-relative place of eight overlays) carried to another machine.
// Never chat channels, tokens, stored pictures or reference laps.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "platform/dialogs.h"
#include "common/geom.h"
#include "settings/shell_settings.h"

struct SettingsShared;

inline constexpr std::array<std::string_view, 6> kPresetPrivateKeys = {"assets", "asset_src", "pins",
                                                                       "handle", "channel",   "token"};
inline constexpr size_t kPresetMaxBytes = 400000;
inline constexpr std::string_view kPresetFileName = "Ombrik-preset.ombrikpreset";
inline constexpr std::string_view kPresetFolderFile = "preset-folder.txt";

// The settings sections a preset carries, and the overlays whose places it carries.
const std::vector<std::string_view>& preset_section_names();
const std::vector<std::string_view>& preset_place_names();
bool is_preset_section_name(std::string_view name);

// The section without the private keys at its top level (deeper ones stay).
nlohmann::json strip_private_keys(nlohmann::json section);

// The parsed preset, or why the text is not one.
Result<nlohmann::json> check_preset_file(std::string_view text);

// Primary first, then by left edge, then by top edge; equal ones keep their order.
MonitorList sort_monitor_rects(MonitorList monitors);

// `given` when there is one; else Downloads, Desktop or the profile folder itself of
// USERPROFILE or HOME; none when neither variable is set.
std::optional<std::filesystem::path> default_preset_folder(
    const std::optional<std::filesystem::path>& given = std::nullopt);

// The place object of one overlay from the serialised shell record.
nlohmann::json preset_place(const nlohmann::json& record, std::string_view name, const MonitorList& sorted_monitors);

// The whole preset document from the settings folder, the shell record and the monitors.
nlohmann::json build_preset(const std::filesystem::path& settings_dir, const ShellSettings& record,
                            const MonitorList& monitors, std::string_view version);

// The folder of the last export, when it is still an existing absolute folder.
std::optional<std::filesystem::path> remembered_preset_folder(const std::filesystem::path& settings_dir);

// What the export does outside the settings: the shell wires the system's own.
struct PresetExportHooks {
  std::function<MonitorList()> monitors;
  std::function<platform::SaveDialogOutcome(const platform::SaveDialogRequest&)> save_dialog;
  std::function<void(const std::filesystem::path&)> show_file;  // the file manager, not waited for
};

// `preset_export` {title?}: builds the preset, asks where to save it, writes it and
// answers JSON text.
std::string preset_export(SettingsShared& sh, const std::optional<std::string>& title, const PresetExportHooks& hooks);
