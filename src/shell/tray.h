#pragma once
// The shell's tray icon: a left click brings the control window back, the menu offers
// Show and Quit in the language of the pages.

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/shared.h"

inline constexpr const char* kTrayTip = "Ombrik";

struct TrayMenuTexts {
  std::string show;
  std::string quit;
};

// Spanish only when the `theme` section's `language` is exactly "es".
TrayMenuTexts tray_menu_texts(const nlohmann::json& theme_section);

// The menu's Quit: the orderly shutdown with the reason `tray_quit`, on a thread of its
// own so the caller (the event loop) returns at once.
void tray_quit(SharedHandle sh, std::function<void(Shared&)> shutdown = {});

// Adds the icon (on the event loop's thread). False when the desktop has no tray; the
// shell then runs without one. On success the icon's removal goes into the shutdown's slot.
bool add_tray_icon(SharedHandle sh);
