#pragma once
// The page commands that read and change settings: `save_settings` (the shell's own
// record, with every effect on the running shell), `read_section` (with the core's
// live status for `core`) and `save_section`.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/geom.h"
#include "settings/section_read.h"
#include "settings/preset_import.h"
#include "settings/presets.h"

struct Shared;
namespace webview {
class CommandTable;
}

// What the settings commands do to the running shell beyond the settings file. The
// shell wires them to its child table, hotkey thread and control window; an empty
// hook does nothing.
struct SettingsCommandHooks {
  std::function<void(std::string_view name, bool on)> set_overlay_wanted;
  std::function<void()> apply_hotkeys;  // registers the hotkeys of the live record again
  // Sets the control window's stay-on-top state; nothing when it does not exist yet.
  std::function<void(bool on_top)> set_control_on_top;
};

// `save_settings` {json}: answers JSON text.
std::string save_settings(Shared& sh, std::string_view patch_text, const SettingsCommandHooks& hooks);

// `save_section` {name, json}: answers JSON text.
std::string save_section(Shared& sh, std::string_view name, std::string_view value_text,
                         const SettingsCommandHooks& hooks);

// Everything the settings and preset commands need from the shell.
struct ShellSettingsCommandHooks {
  SettingsCommandHooks settings;
  PresetExportHooks preset_export;
  PresetImportHooks preset_import;
};

// Adds `save_settings`, `read_section`, `save_section`, `preset_export`,
// `preset_preview` and `preset_import` to the shell's table.
void add_shell_settings_commands(webview::CommandTable& table, std::shared_ptr<Shared> sh,
                                 ShellSettingsCommandHooks hooks);
