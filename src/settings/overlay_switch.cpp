/*
 * Derives the switch table from the catalogue rows marked switchable and looks up a switch's state
 * in a settings record through the row's member pointer.
 */
#include "settings/overlay_switch.h"

#include "settings/catalogue.h"

const std::vector<OverlaySwitchRow>& overlay_switch_table() {
  // Built on the first call and shared by later ones.
  static const std::vector<OverlaySwitchRow> rows = [] {
    std::vector<OverlaySwitchRow> out;
    for (const OverlayKind& k : overlay_kinds()) {
      if (k.switchable) out.push_back(OverlaySwitchRow{k.name, k.enabled_key, k.display_name});
    }
    return out;
  }();
  return rows;
}

OverlaySwitch overlay_enabled_in_settings(const ShellSettings& s, std::string_view name) {
  for (const OverlayKind& k : overlay_kinds()) {
    // Exact names only: a data-block instance has no switch of its own.
    if (k.switchable && k.name == name) return s.*k.enabled ? OverlaySwitch::on : OverlaySwitch::off;
  }
  return OverlaySwitch::none;
}
