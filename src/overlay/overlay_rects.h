#pragma once
// The window rectangle that the shell settings record gives each overlay, and the way
// a new position is written back into the record.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "common/geom.h"
#include "settings/names.h"
#include "settings/shell_settings.h"

// Where default places come from; each is asked only when a default must be computed.
struct PlacementSources {
  std::function<MonitorList()> work_areas;
  std::function<std::vector<DatablockName>()> datablocks;
};

// The system's work areas and the process-wide data-block list.
PlacementSources system_placement_sources();

// The rectangle for any name; unknown names get the test overlay's. Never fails.
WindowRect overlay_rect_from_settings(const ShellSettings& s, std::string_view name, const PlacementSources& sources);
WindowRect overlay_rect_from_settings(const ShellSettings& s, std::string_view name);

// Writes the position into the record for a registry kind or a data-block instance; the
// size is left alone. Other names change nothing.
void store_position_in_settings(ShellSettings& s, std::string_view name, int32_t x, int32_t y);
