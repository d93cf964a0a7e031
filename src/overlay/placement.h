#pragma once
// Placement geometry: which monitor a rectangle or point belongs to, clamping into
// it, the main monitor of a row of screens, edge snapping while dragging, the content
// rectangle inside an overlay's transparent margins, and the final top-left corner of
// an overlay window. All coordinates are device pixels; right and bottom are exclusive.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/result.h"
#include "common/geom.h"

// The transparent margins of an overlay page around its content, each 0..2000.
struct ContentInsets {
  int32_t l = 0;
  int32_t t = 0;
  int32_t r = 0;
  int32_t b = 0;
  bool operator==(const ContentInsets&) const = default;
};

// The content's rectangle and the insets as actually applied.
struct ContentRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
  int32_t l = 0, t = 0, r = 0, b = 0;
  bool operator==(const ContentRect&) const = default;
};

// The edge locks of one drag; a new drag starts with both off.
struct SnapState {
  std::optional<int32_t> x_lock;  // the snapped content left edge
  std::optional<int32_t> y_lock;  // the snapped content top edge
};

inline constexpr int32_t kInsetLimit = 2000;
inline constexpr int32_t kSnapDistance = 12;
inline constexpr int32_t kSnapRelease = 18;

// The monitor the rectangle overlaps most (the later one on a tie); without any
// overlap the one nearest its centre (the earlier one on a tie).
std::optional<MonitorRect> monitor_for_rect(int32_t x, int32_t y, int32_t w, int32_t h, const MonitorList& monitors);

// Squared distance from a point to the monitor; a point on the right or bottom edge line
// is one pixel away. Saturates rather than overflows.
uint64_t distance_to_rect(int64_t px, int64_t py, const MonitorRect& m);

// Whether the rectangle (at least 1 x 1) overlaps some monitor.
bool rect_on_any_monitor(int32_t x, int32_t y, int32_t w, int32_t h, const MonitorList& monitors);

// The first monitor holding the point, else the nearest one.
std::optional<MonitorRect> monitor_at_point(int32_t px, int32_t py, const MonitorList& monitors);

// The rectangle moved inside its monitor; a rectangle as large as the monitor or larger
// goes to its left or top edge. Unchanged without monitors.
Point clamp_into_monitor(int32_t x, int32_t y, int32_t w, int32_t h, const MonitorList& monitors);

// The middle screen of three in a row, else the primary.
std::optional<MonitorRect> main_monitor(const MonitorList& monitors);

// Insets limited so that at least one pixel of content remains.
ContentRect content_rect(int32_t x, int32_t y, int32_t w, int32_t h, const ContentInsets& insets);

// The window's place for one frame of a drag: the content snaps to a monitor edge within
// 12 px and lets go beyond 18 px.
Point snap_while_dragging(int32_t x, int32_t y, int32_t w, int32_t h, const ContentInsets& insets,
                              const MonitorList& monitors, SnapState& state);

// `<app>/run/inset-<name>.json`; refused for a name that would leave the folder.
Result<std::filesystem::path> inset_file_path(const std::filesystem::path& app_dir, std::string_view name);

// The stored insets; all 0 when the file is missing or unusable. Never fails.
ContentInsets read_content_insets(const std::filesystem::path& app_dir, std::string_view name);

// The insets an inset file's bytes hold.
ContentInsets content_insets_from_bytes(std::string_view bytes);

// The one rule for an overlay window's top-left: limited to -20000..20000; a locked
// window that still touches a monitor stays; otherwise its content is clamped into its
// monitor (the transparent margins may hang over the edge).
Point final_overlay_position_on(const MonitorList& full_rects, bool locked, const ContentInsets& insets,
                                    int64_t x, int64_t y, int32_t w, int32_t h);

// The same with the system's monitors, the overlay's lock file and its inset file.
Point final_overlay_position(const std::filesystem::path& app_dir, std::string_view name, int64_t x, int64_t y,
                                 int32_t w, int32_t h);
