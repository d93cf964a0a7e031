#pragma once
// Every overlay kind in one table, the one place that says what the program knows of
// a kind: its page and window title, its switch, settings section, size range, preset
// membership and log, whether its window takes clicks, and where its window rectangle
// comes from. The child table, the
// switch table, the size files, the settings sections, presets and crash reports take
// their lists from here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/geom.h"
#include "settings/names.h"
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

// The size percentages a kind accepts from a resize in move mode.
struct SizeRange {
  int32_t min = 0;
  int32_t max = 0;
  bool operator==(const SizeRange&) const = default;
};

// A kind's default top-left: on the primary work area when there is one, else its fixed
// fallback. `block_index` is the data-block instance's index (0 for other kinds).
using DefaultPlaceFn = Point64 (*)(const MonitorRect* work, int64_t w, int64_t h, int64_t block_index);

// Where a kind stands in each list derived from the catalogue: its index in that list,
// or -1 when it is not in it. The lists keep orders of their own (the order the shell
// starts children, visits size files, stores sections, reports logs), so each index is
// written down rather than taken from the row order.
struct ListPlaces {
  int child = -1;      // fixed rows of the child table, the core's row at 0
  int section = -1;    // the settings sections; a kind's section is named as the kind
  int size = -1;       // the size files the tick visits
  int preset = -1;     // the sections a preset carries
  int crash_log = -1;  // the logs a crash report keeps (`overlay-<name>.log`), the shell's and the core's first
};

struct OverlayKind {
  std::string_view name;  // for `datablocks`, each instance's own name answers instead
  std::string_view page;
  std::string_view title;
  bool per_instance = false;  // one process per data-block instance
  bool in_registry = false;
  bool switchable = false;  // in the switch table (the registry kinds and the data blocks)
  std::string_view enabled_key;
  bool ShellSettings::*enabled = nullptr;
  std::string_view display_name;
  bool needs_engineer_switch = false;
  // Its page shows text or pages from the internet (chat messages, a stream-alert
  // service's page): it keeps the web engine's separate, sandboxed processes.
  bool outside_content = false;
  // It may open a whole page from the internet (the alert box): never a DevTools port.
  bool outside_page = false;
  // Its window takes the mouse outside move mode too (the incident list is clicked);
  // every other overlay lets clicks through to the game.
  bool takes_clicks = false;
  // Its page keeps what it learns (local storage) across runs: the window gets a
  // persistent profile in a folder of its own under the application folder.
  bool page_storage = false;
  std::optional<SizeRange> size;             // none for a kind without a size
  bool width_cap = false;                    // its size file carries a width
  bool preset_place = false;                 // a preset carries its place
  ListPlaces at;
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

inline constexpr size_t kRegistryKindCount = 23;

// Every row in catalogue order: the registry kinds in registry order with the data
// blocks among them (after stream_overlays), then `alerts` and `test`.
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

// An entry of a derived list that is no overlay kind (the core's child row, the theme
// section, the shell's log), at its index in that list.
struct ListEntry {
  int at = 0;
  std::string_view name;
};

// A derived list: the names of the kinds placed in it by `list`, together with the
// list's own entries, in index order.
std::vector<std::string_view> catalogue_list(int ListPlaces::*list, const std::vector<ListEntry>& own = {});
