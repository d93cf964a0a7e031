/*
 * Maps an overlay's name to its window rectangle in the settings record, and writes a moved
 * position back. The kind's place value decides where the position lives: in fields of the record,
 * in the overlay_places map, or nowhere. Reading falls back to default_rect when no position is
 * stored, and writing goes by the same value, so the two switches must stay in step.
 */
#include "overlay/overlay_rects.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "common/saturate.h"
#include "platform/monitors.h"
#include "settings/catalogue.h"
#include "settings/datablock_list.h"

namespace {

// The plain primary work area (not the middle of a row of screens).
std::optional<MonitorRect> primary_work_area(const MonitorList& work) {
  // No screens gives no area; if none is marked primary, the first one stands in.
  if (work.empty()) return std::nullopt;
  auto it = std::find_if(work.begin(), work.end(), [](const MonitorRect& m) { return m.primary; });
  return it != work.end() ? *it : work.front();
}

// Zero-based place of the name in the list, so the third block gives 2. A missing list or an
// unknown name gives 0, the same as the first block.
int64_t block_index(std::string_view name, const PlacementSources& sources) {
  if (!sources.datablocks) return 0;
  const std::vector<DatablockName> blocks = sources.datablocks();
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].name == name) return static_cast<int64_t>(i);
  }
  return 0;
}

WindowRect default_rect(const OverlayKind& k, std::string_view name, uint32_t w, uint32_t h,
                         const PlacementSources& sources) {
  const MonitorList work = sources.work_areas ? sources.work_areas() : MonitorList{};
  const std::optional<MonitorRect> area = primary_work_area(work);
  const int64_t index = k.per_instance ? block_index(name, sources) : 0;
  // The area pointer is null when there is no screen, so each kind's default_place must cope with
  // that. It answers in 64 bits, hence the sat32 narrowing below.
  const Point64 p = k.default_place(area ? &*area : nullptr, w, h, index);
  return {sat32(p.x), sat32(p.y), w, h};
}

}  // namespace

PlacementSources system_placement_sources() { return {platform::enum_work_areas, datablock_names_snapshot}; }

WindowRect overlay_rect_from_settings(const ShellSettings& s, std::string_view name) {
  return overlay_rect_from_settings(s, name, system_placement_sources());
}

WindowRect overlay_rect_from_settings(const ShellSettings& s, std::string_view name,
                                       const PlacementSources& sources) {
  const OverlayKind* k = overlay_kind(name);
  // The kind table must keep a "test" entry, as k is dereferenced next without another check.
  if (!k) k = overlay_kind("test");
  switch (k->place) {
    case PlaceSource::record:
      // The kind holds pointers to members, so s.*k->x reads the field of the record that this
      // kind names.
      return {s.*k->x, s.*k->y, s.*k->w, s.*k->h};
    case PlaceSource::record_when_placed:
      if (s.*k->placed) return {s.*k->x, s.*k->y, s.*k->w, s.*k->h};
      return default_rect(*k, name, s.*k->w, s.*k->h, sources);
    case PlaceSource::overlay_places: {
      auto it = s.overlay_places.find(std::string(name));
      // The map stores a position and no size; the size comes from the kind.
      if (it != s.overlay_places.end()) return {it->second.x, it->second.y, k->fixed_w, k->fixed_h};
      return default_rect(*k, name, k->fixed_w, k->fixed_h, sources);
    }
    case PlaceSource::always_default:
      return default_rect(*k, name, k->fixed_w, k->fixed_h, sources);
  }
  return {};
}

void store_position_in_settings(ShellSettings& s, std::string_view name, int32_t x, int32_t y) {
  const OverlayKind* k = overlay_kind(name);
  // Unlike reading, an unknown name does not fall back to the test overlay here, which would
  // overwrite that overlay's own position.
  if (!k || !(k->in_registry || k->per_instance)) return;
  // The record holds positions within -20000..20000; a place outside it would be
  // dropped from overlay_places on the next read.
  x = std::clamp(x, -kPositionLimit, kPositionLimit);
  // For example, a y of 25000 is stored as 20000.
  y = std::clamp(y, -kPositionLimit, kPositionLimit);
  switch (k->place) {
    case PlaceSource::overlay_places:
      s.overlay_places[std::string(name)] = OverlayPlace{x, y};
      return;
    case PlaceSource::record_when_placed:
      // Without this flag the next read would ignore the stored x and y and compute the default
      // place again.
      s.*k->placed = true;
      [[fallthrough]];
    case PlaceSource::record:
      s.*k->x = x;
      s.*k->y = y;
      return;
    case PlaceSource::always_default:
      return;
  }
}
