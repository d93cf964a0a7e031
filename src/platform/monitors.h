#pragma once
// The display monitors as the system reports them, in device pixels on the
// virtual desktop (origin at the primary monitor's top-left, right and bottom
// edges exclusive). Asked afresh on every call.

#include <cstdint>
#include <vector>

#include "common/geom.h"

namespace platform {

// One monitor: its whole area, its work area (less docks and panels) and its scale factor.
struct MonitorInfo {
  MonitorRect full;
  MonitorRect work;
  double scale = 1.0;
};

// Every monitor in the system's order; empty when there is no display or it cannot be read.
// Safe on any thread once the application exists.
std::vector<MonitorInfo> monitor_list();

// The whole-area list.
MonitorList enum_monitor_rects();
// The work-area list.
MonitorList enum_work_areas();

// Keeps a copy of the monitors current for callers off the GUI thread. Call once on the
// GUI thread after the application object exists; later calls do nothing.
void start_monitor_watch();

// A rectangle the windowing toolkit gives in its scaled units, in device pixels. The
// toolkit keeps each screen's own top-left unscaled and scales sizes and offsets from it.
MonitorRect device_rect_from_logical(int64_t x, int64_t y, int64_t w, int64_t h, int64_t origin_x,
                                     int64_t origin_y, double scale);

}  // namespace platform
