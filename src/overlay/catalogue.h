#pragma once
// Every overlay kind in one table: its page and window title, its place in the
// registry of switchable kinds, and where its window rectangle comes from.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/monitors.h"
#include "settings/shell_settings.h"

// What the overlay process opens for a name.
struct CatalogueEntry {
  std::string name;
  std::string_view page;
  std::string_view title;
  bool operator==(const CatalogueEntry&) const = default;
};

// A kind the user switches on and off.
struct OverlayRegistryRow {
  std::string_view name;
  std::string_view enabled_key;
  std::string_view display_name;
  bool keeps_own_place = false;  // its position lives in `overlay_places`
  bool needs_engineer_switch = false;
};

// Where a kind's window rectangle comes from in the shell settings record.
enum class PlaceSource {
  record,              // the kind's _x, _y, _w, _h members
  record_when_placed,  // those members once _placed is set; a default place until then
  overlay_places,      // an `overlay_places` entry with a fixed size; a default place without one
  always_default,      // a default place with a fixed size
};

struct DefaultPoint {
  int64_t x = 0;
  int64_t y = 0;
};

// A kind's default top-left: on the primary work area when there is one, else its fixed
// fallback. `block_index` is the data-block instance's index (0 for other kinds).
using DefaultPlaceFn = DefaultPoint (*)(const MonitorRect* work, int64_t w, int64_t h, int64_t block_index);

struct OverlayKind {
  std::string_view name;  // "datablocks_" stands for every data-block instance
  std::string_view page;
  std::string_view title;
  bool in_registry = false;
  std::string_view enabled_key;
  std::string_view display_name;
  bool needs_engineer_switch = false;
  PlaceSource place = PlaceSource::record;
  int32_t ShellSettings::*x = nullptr;
  int32_t ShellSettings::*y = nullptr;
  uint32_t ShellSettings::*w = nullptr;
  uint32_t ShellSettings::*h = nullptr;
  bool ShellSettings::*placed = nullptr;
  uint32_t fixed_w = 0;  // for overlay_places and always_default
  uint32_t fixed_h = 0;
  DefaultPlaceFn default_place = nullptr;  // none for kinds whose place is always stored
};

inline constexpr std::string_view kDatablockPrefix = "datablocks_";
inline constexpr size_t kRegistryKindCount = 23;

// The 23 registry kinds in registry order, then the data-block row, `alerts` and `test`.
const std::vector<OverlayKind>& overlay_kinds();

// The row of a name: a registry kind, `alerts`, `test`, or the data-block row for a
// data-block instance name. None for anything else (the bare `datablocks` included).
const OverlayKind* overlay_kind(std::string_view name);

// The registry kinds in registry order.
const std::vector<OverlayRegistryRow>& overlay_registry();
const OverlayRegistryRow* registry_row(std::string_view name);

// The page and title for an overlay process's name. A data-block instance keeps its
// name; any other unknown name opens the test overlay under the name `test`.
CatalogueEntry catalogue_entry(std::string_view name);
