/*
 * Decides whether a name is an overlay from the registry and a list of data-block instances, and
 * gives blocks that have no place their first one. The overloads without a list take the current
 * snapshot and pass it on. A caller with several names to test can take one snapshot itself, so
 * that its answers rest on the same list.
 */
#include "supervisor/overlay_names.h"

#include <algorithm>
#include <cmath>

#include "engineer/engineer_switch.h"
#include "settings/catalogue.h"
#include "settings/datablocks_section.h"

using nlohmann::json;

bool refresh_datablock_names(ShellSettings& working, const json& section) {
  const json* blocks = datablocks_blocks(section);
  if (!blocks) return false;
  bool changed = false;
  for (const json& block : *blocks) {
    const std::string name = datablock_instance_name(block);
    if (!is_datablock_name(name)) continue;
    if (working.overlay_places.count(name)) continue;  // a placed block keeps its place
    const std::optional<DatablockStart> start = datablock_start(block);
    if (!start) continue;
    // std::round goes half away from zero.
    auto coord = [](double v) {
      // The clamp comes before the cast, because converting a double outside the int32_t range is
      // undefined.
      return static_cast<int32_t>(std::clamp(std::round(v), double{-kPositionLimit}, double{kPositionLimit}));
    };
    working.overlay_places[name] = OverlayPlace{coord(start->x), coord(start->y)};
    changed = true;
  }
  return changed;
}

bool is_known_overlay(std::string_view name) {
  return registry_row(name) != nullptr || is_known_overlay(name, datablock_names_snapshot());
}

bool is_known_overlay(std::string_view name, const std::vector<DatablockName>& blocks) {
  if (registry_row(name)) return true;
  return std::any_of(blocks.begin(), blocks.end(), [&](const DatablockName& n) { return n.name == name; });
}

bool is_available_overlay(const std::filesystem::path& app_dir, std::string_view name) {
  return is_available_overlay(app_dir, name, datablock_names_snapshot());
}

bool is_available_overlay(const std::filesystem::path& app_dir, std::string_view name,
                          const std::vector<DatablockName>& blocks) {
  if (const OverlayRegistryRow* row = registry_row(name)) {
    // With its switch off the row does not answer false at once: the name may still match a
    // data-block instance below.
    if (!row->needs_engineer_switch || engineer_enabled(app_dir)) return true;
  }
  return std::any_of(blocks.begin(), blocks.end(), [&](const DatablockName& n) { return n.name == name; });
}
