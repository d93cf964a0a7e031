#pragma once
// Whether the shell settings record has an overlay switched on, for code that toggles it.

#include <string_view>
#include <vector>

#include "settings/shell_settings.h"

enum class OverlaySwitch { on, off, none };

struct OverlaySwitchRow {
  std::string_view name;
  std::string_view member;  // the record's boolean member
  std::string_view title;
};

// The 24 switchable overlays in catalogue order.
const std::vector<OverlaySwitchRow>& overlay_switch_table();

// On or off by the row's member; none for a name outside the table (exact match).
OverlaySwitch overlay_enabled_in_settings(const ShellSettings& s, std::string_view name);
