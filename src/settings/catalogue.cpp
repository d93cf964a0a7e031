/*
 * Holds one table of overlay kinds and answers lookups by name, the registry rows and the ordered
 * name lists from it. The table is built once, on first use, by small builders that fill in where
 * a kind's position and size come from and then, for registry kinds, how it is switched and
 * listed. The registry is derived from the table, and both stay unchanged afterwards, so pointers
 * into them remain valid. A new kind therefore needs one entry here, with list numbers that fit
 * between those of its neighbours.
 */
#include "settings/catalogue.h"

#include <algorithm>
#include <utility>

namespace {

using S = ShellSettings;
using Work = const MonitorRect*;

// Defaults are laid out on the primary work area; L, T, R, B are its edges and W, H its
// size. Divisions truncate toward zero. Without a monitor each kind has a fixed place.
struct Area {
  // The members are 64-bit, so a product such as 956 * W is formed whole before it is divided. L
  // and T need not be zero on a system with several monitors, which is why the defaults start from
  // an edge.
  int64_t L, T, R, B, W, H;
  explicit Area(const MonitorRect& m)
      : L(m.left), T(m.top), R(m.right), B(m.bottom), W(m.width()), H(m.height()) {}
};

// A kind whose rectangle is held whole in the record.
OverlayKind stored(std::string_view name, std::string_view page, std::string_view title,
                   std::string_view display, int32_t S::*x, int32_t S::*y, uint32_t S::*w, uint32_t S::*h) {
  // The coordinates are pointers to members, not values: the row says which fields of a settings
  // record to use and can be applied to any ShellSettings.
  OverlayKind k;
  k.name = name, k.page = page, k.title = title, k.display_name = display;
  k.place = PlaceSource::record;
  k.x = x, k.y = y, k.w = w, k.h = h;
  return k;
}

// A kind whose position is a default until the user has placed it.
OverlayKind placed(std::string_view name, std::string_view page, std::string_view title,
                   std::string_view display, int32_t S::*x, int32_t S::*y, uint32_t S::*w, uint32_t S::*h,
                   bool S::*placed_flag, DefaultPlaceFn def) {
  // The shared fields come from stored, which also sets place to record; the next line must
  // therefore follow this call, or the default position would be lost. Width and height stay in
  // the record in either case.
  OverlayKind k = stored(name, page, title, display, x, y, w, h);
  k.place = PlaceSource::record_when_placed;
  k.placed = placed_flag;
  k.default_place = def;
  return k;
}

// A kind with a fixed size whose position lives in `overlay_places`.
OverlayKind own_place(std::string_view name, std::string_view page, std::string_view title,
                      std::string_view display, uint32_t w, uint32_t h, DefaultPlaceFn def) {
  // No x, y, w or h member pointer is set here, so code that handles a kind must look at place
  // before it follows one of them.
  OverlayKind k;
  k.name = name, k.page = page, k.title = title, k.display_name = display;
  k.place = PlaceSource::overlay_places;
  k.fixed_w = w, k.fixed_h = h;
  k.default_place = def;
  return k;
}

// Ranges shared between rows. A kind may instead have none, as blindspot does, or one of its own,
// as datablocks does with 50 to 300.
constexpr SizeRange k200{50, 200};
constexpr SizeRange k250{50, 250};
constexpr SizeRange k100{20, 100};

// Everything is off by default, so a row names only what differs. Designated initialisers must
// keep this member order.
struct Extras {
  bool width_cap = false;
  bool preset_place = false;
  bool page_storage = false;
};

// A kind in the registry: switched by its `_enabled` member, with its own settings section.
OverlayKind in_registry(OverlayKind k, std::string_view enabled_key, bool S::*enabled, std::optional<SizeRange> size,
                        ListPlaces at, Extras extras) {
  // Both flags are set together here, but they are separate facts: datablocks is switchable
  // without being in the registry.
  k.in_registry = true;
  k.switchable = true;
  k.enabled_key = enabled_key;
  k.enabled = enabled;
  k.size = size;
  k.at = at;
  k.width_cap = extras.width_cap;
  k.preset_place = extras.preset_place;
  k.page_storage = extras.page_storage;
  return k;
}

// The order of the entries is the order of overlay_kinds and overlay_registry. The numbered lists
// do not depend on it, except where two entries share a number.
std::vector<OverlayKind> build_kinds() {
  std::vector<OverlayKind> kinds;
  auto reg = [&](OverlayKind k, std::string_view key, bool S::*enabled, std::optional<SizeRange> size, ListPlaces at,
                 Extras extras = {}) {
    kinds.push_back(in_registry(std::move(k), key, enabled, size, at, extras));
  };
  // Marks a kind before reg moves it into the table; it takes and returns the kind by value, so it
  // can wrap a builder call.
  auto outside = [](OverlayKind k) {
    k.outside_content = true;
    return k;
  };

  // The numbers are places in separate lists, and 0 is a real one: relative comes first in the
  // size list. A list left out of the braces keeps the default of ListPlaces.
  reg(stored("relative", "relative.html", "Ombrik Relative", "Relative", &S::relative_x, &S::relative_y,
             &S::relative_w, &S::relative_h),
      "relative_enabled", &S::relative_enabled, k200,
      {.child = 2, .section = 2, .size = 0, .preset = 1, .crash_log = 2}, {.width_cap = true, .preset_place = true});
  reg(stored("standings", "standings.html", "Ombrik Standings", "Standings", &S::standings_x,
             &S::standings_y, &S::standings_w, &S::standings_h),
      "standings_enabled", &S::standings_enabled, k200,
      {.child = 3, .section = 3, .size = 1, .preset = 2, .crash_log = 3}, {.width_cap = true, .preset_place = true});
  reg(stored("fuel", "fuel.html", "Ombrik Fuel Calculator", "Fuel", &S::fuel_x, &S::fuel_y, &S::fuel_w,
             &S::fuel_h),
      "fuel_enabled", &S::fuel_enabled, k200,
      {.child = 4, .section = 4, .size = 2, .preset = 3, .crash_log = 4}, {.preset_place = true});
  reg(placed("flag", "flag.html", "Ombrik Flag", "Flag", &S::flag_x, &S::flag_y, &S::flag_w, &S::flag_h,
             &S::flag_placed,
             [](Work m, int64_t w, int64_t, int64_t) {
               if (!m) return Point64{600, 48};
               const Area a(*m);
               // Centred near the top: on a 1920 by 1080 area at the origin, a width of 400 gives
               // x = 1520 / 2 = 760 and y = 48. The width is the one passed in, so the window is
               // centred at whatever size it has.
               return Point64{a.L + (a.W - w) / 2, a.T + 48};
             }),
      "flag_enabled", &S::flag_enabled, k200,
      {.child = 5, .section = 5, .size = 3, .preset = 4, .crash_log = 5}, {.preset_place = true});
  reg(outside(stored("chat", "chat.html", "Ombrik Multi Chat", "Multi Chat", &S::chat_x, &S::chat_y, &S::chat_w,
                     &S::chat_h)),
      "chat_enabled", &S::chat_enabled, k200, {.child = 7, .section = 8, .size = 4, .crash_log = 7});
  reg(placed("delta", "delta.html", "Ombrik Delta", "Delta", &S::delta_x, &S::delta_y, &S::delta_w,
             &S::delta_h, &S::delta_placed,
             [](Work m, int64_t w, int64_t h, int64_t) {
               if (!m) return Point64{640, 700};
               const Area a(*m);
               // The bottom edge sits 30 percent of the height above the area's bottom: with H =
               // 1080 and h = 100, y = 1080 - 100 - 324 = 656. The product comes first because 30
               // / 100 alone would truncate to 0.
               return Point64{a.L + (a.W - w) / 2, a.B - h - (30 * a.H) / 100};
             }),
      "delta_enabled", &S::delta_enabled, k250,
      {.child = 9, .section = 10, .size = 5, .preset = 5, .crash_log = 9}, {.preset_place = true, .page_storage = true});
  reg(placed("battle", "battle.html", "Ombrik Battle Card", "Battle", &S::battle_x, &S::battle_y,
             &S::battle_w, &S::battle_h, &S::battle_placed,
             [](Work m, int64_t w, int64_t, int64_t) {
               if (!m) return Point64{600, 140};
               const Area a(*m);
               return Point64{a.L + (a.W - w) / 2, a.T + 140};
             }),
      "battle_enabled", &S::battle_enabled, k250,
      {.child = 10, .section = 11, .size = 6, .preset = 6, .crash_log = 10}, {.preset_place = true});
  reg(placed("wind", "wind.html", "Ombrik Wind", "Wind", &S::wind_x, &S::wind_y, &S::wind_w, &S::wind_h,
             &S::wind_placed,
             [](Work m, int64_t w, int64_t, int64_t) {
               if (!m) return Point64{1400, 140};
               const Area a(*m);
               // Anchored to the right edge with a margin of 40, so a wider window grows to the
               // left: a width of 300 on a 1920 area starts at 1580.
               return Point64{a.R - w - 40, a.T + 140};
             }),
      "wind_enabled", &S::wind_enabled, k250,
      {.child = 11, .section = 12, .size = 7, .preset = 7, .crash_log = 11}, {.preset_place = true});
  reg(placed("telemetry", "telemetry.html", "Ombrik Telemetry", "Telemetry", &S::telemetry_x,
             &S::telemetry_y, &S::telemetry_w, &S::telemetry_h, &S::telemetry_placed,
             [](Work m, int64_t, int64_t h, int64_t) {
               if (!m) return Point64{40, 600};
               const Area a(*m);
               // Subtracting h keeps 160 pixels free below the window whatever its height: 1080 -
               // 200 - 160 = 720.
               return Point64{a.L + 40, a.B - h - 160};
             }),
      "telemetry_enabled", &S::telemetry_enabled, k250,
      {.child = 12, .section = 13, .size = 8, .preset = 8, .crash_log = 12}, {.preset_place = true});
  // The two stream frames show the chat in their content boxes; the TikTok frame's Pit
  // Limiter box keeps the pit points it learns in the page's storage.
  reg(outside(stored("tiktok", "tiktok.html", "Ombrik TikTok Stream", "TikTok", &S::tiktok_x, &S::tiktok_y,
                     &S::tiktok_w, &S::tiktok_h)),
      "tiktok_enabled", &S::tiktok_enabled, k100, {.child = 6, .section = 7, .size = 21, .preset = 10, .crash_log = 6},
      {.page_storage = true});
  // Its Pit Limiter box keeps the pit points it learns in the page's storage.
  reg(outside(stored("stream_overlays", "stream_overlays.html", "Ombrik Stream Overlays", "Stream Overlays",
                     &S::stream_overlays_x, &S::stream_overlays_y, &S::stream_overlays_w, &S::stream_overlays_h)),
      "stream_overlays_enabled", &S::stream_overlays_enabled, k100,
      {.child = 8, .section = 9, .size = 20, .preset = 9, .crash_log = 8}, {.page_storage = true});
  // One process per block; blocks without a place are laid out in rows of six. Not a
  // registry kind: its instances come and go with the `datablocks` section.
  {
    // Filled in by hand because reg would put the kind into the registry; the switch, size range
    // and list places that in_registry sets elsewhere must be set below.
    OverlayKind k = own_place("datablocks", "datablocks.html", "Ombrik Data Block", "Data Blocks", 240, 96,
                              [](Work m, int64_t, int64_t, int64_t i) {
                                // Without a monitor the grid starts from the origin, so the blocks
                                // still get distinct places instead of one fixed point.
                                const int64_t L = m ? m->left : 0;
                                const int64_t T = m ? m->top : 0;
                                // The steps are the block size plus a gap: 240 + 10 across and 96
                                // + 8 down. Instance 7 falls in column 1 of row 1, at 40 + 250 =
                                // 290 and 40 + 104 = 144. Changing the fixed size means changing
                                // the steps too, or blocks overlap.
                                return Point64{L + 40 + (i % 6) * 250, T + 40 + (i / 6) * 104};
                              });
    // Makes overlay_kind match this row by instance name, and catalogue_entry give back the name
    // asked for instead of the row's own.
    k.per_instance = true;
    k.switchable = true;
    k.enabled_key = "datablocks_enabled";
    k.enabled = &S::datablocks_enabled;
    k.size = SizeRange{50, 300};
    k.at = {.section = 14, .crash_log = 13};
    kinds.push_back(std::move(k));
  }
  reg(own_place("pitlimiter", "pitlimiter.html", "Ombrik Pit Limiter", "Pit Limiter", 440, 200,
                [](Work m, int64_t, int64_t, int64_t) {
                  if (!m) return Point64{60, 600};
                  const Area a(*m);
                  // Counted from the bottom edge to the window's top: with a height of 200, 220
                  // pixels stay free below it.
                  return Point64{a.L + 60, a.B - 420};
                }),
      "pitlimiter_enabled", &S::pitlimiter_enabled, k250, {.child = 13, .section = 16, .size = 9},
      {.page_storage = true});
  {
    // The incident list is clicked to jump the replay.
    OverlayKind k = own_place("incidents", "incidents.html", "Ombrik Incident tracker", "Incident tracker", 360, 280,
                              [](Work m, int64_t, int64_t, int64_t) {
                                if (!m) return Point64{60, 600};
                                const Area a(*m);
                                return Point64{a.L + 60, a.T + 160};
                              });
    // Set before the kind is moved into reg, which leaves k unusable afterwards.
    k.takes_clicks = true;
    reg(std::move(k), "incidents_enabled", &S::incidents_enabled, k250, {.child = 14, .section = 17, .size = 10});
  }
  {
    OverlayKind k = own_place("ask_engineer", "ask_engineer.html", "Ombrik Ask the Engineer",
                              "Ask the Engineer", 640, 190, [](Work m, int64_t, int64_t, int64_t) {
                                if (!m) return Point64{680, 60};
                                const Area a(*m);
                                // The 640 repeats the fixed width above and must change with it,
                                // or the window is no longer centred.
                                return Point64{a.L + (a.W - 640) / 2, a.T + 60};
                              });
    k.needs_engineer_switch = true;
    reg(std::move(k), "ask_engineer_enabled", &S::ask_engineer_enabled, k250, {.child = 25, .section = 18, .size = 11});
  }
  reg(own_place("trackmap", "trackmap.html", "Ombrik Track Map", "Track Map", 360, 330,
                [](Work m, int64_t, int64_t, int64_t) {
                  if (!m) return Point64{1400, 500};
                  const Area a(*m);
                  // The 400 is the fixed width of 360 plus a margin of 40. Vertically the window
                  // sits 80 below the middle: with H = 1080, y = 375 + 80 = 455.
                  return Point64{a.R - 400, a.T + (a.H - 330) / 2 + 80};
                }),
      "trackmap_enabled", &S::trackmap_enabled, k250, {.child = 15, .section = 19, .size = 12, .crash_log = 15});
  reg(own_place("rejoin", "rejoin.html", "Ombrik Track Rejoin", "Track Rejoin", 560, 90,
                [](Work m, int64_t, int64_t, int64_t) {
                  if (!m) return Point64{680, 166};
                  const Area a(*m);
                  // The vertical place scales with the height, the offset of 10 does not: H = 1080
                  // gives 166, and H = 1440 gives 234 - 10 = 224. On a 1920 by 1080 area at the
                  // origin the result equals the fixed place above, 680 and 166.
                  return Point64{a.L + (a.W - 560) / 2, a.T + (176 * a.H) / 1080 - 10};
                }),
      "rejoin_enabled", &S::rejoin_enabled, k250, {.child = 16, .section = 21, .size = 13});
  // Centred at 956/1920 of the width and 555/1080 of the height.
  reg(own_place("blindspot", "blindspot.html", "Ombrik Blind Spot", "Blind Spot", 1520, 840,
                [](Work m, int64_t, int64_t, int64_t) {
                  if (!m) return Point64{196, 135};
                  const Area a(*m);
                  // 760 and 420 are half the fixed size, which turns the centre into a top left
                  // corner. At 1920 by 1080 this gives 196 and 135, the same as without a monitor;
                  // at 2560 by 1440 it gives 1274 - 760 = 514 and 740 - 420 = 320.
                  return Point64{a.L + (956 * a.W) / 1920 - 760, a.T + (555 * a.H) / 1080 - 420};
                }),
      "blindspot_enabled", &S::blindspot_enabled, std::nullopt, {.child = 17, .section = 22});
  reg(own_place("abs", "abs.html", "Ombrik ABS", "ABS", 140, 144,
                [](Work m, int64_t, int64_t, int64_t) {
                  if (!m) return Point64{60, 560};
                  const Area a(*m);
                  // The height of 144 is part of the 604, so 460 pixels stay free below the
                  // window.
                  return Point64{a.L + 60, a.B - 604};
                }),
      "abs_enabled", &S::abs_enabled, k250, {.child = 18, .section = 23, .size = 14});
  reg(own_place("pitdash", "pitdash.html", "Ombrik Pit Dash", "Pit Dash", 360, 130,
                [](Work m, int64_t, int64_t, int64_t) {
                  if (!m) return Point64{20, 930};
                  const Area a(*m);
                  // With a height of 130 this leaves 20 pixels at the bottom, matching the 20 at
                  // the left.
                  return Point64{a.L + 20, a.B - 150};
                }),
      "pitdash_enabled", &S::pitdash_enabled, k250, {.child = 19, .section = 24, .size = 15});
  reg(own_place("trackstatus", "trackstatus.html", "Ombrik Track Status", "Track Status", 420, 300,
                [](Work m, int64_t, int64_t, int64_t) {
                  if (!m) return Point64{60, 220};
                  const Area a(*m);
                  return Point64{a.L + 60, a.T + 220};
                }),
      "trackstatus_enabled", &S::trackstatus_enabled, k250, {.child = 20, .section = 25, .size = 16});
  reg(own_place("radio", "radio.html", "Ombrik Who's Talking", "Who's Talking", 360, 260,
                [](Work m, int64_t, int64_t, int64_t) {
                  if (!m) return Point64{60, 560};
                  const Area a(*m);
                  return Point64{a.L + 60, a.T + 560};
                }),
      "radio_enabled", &S::radio_enabled, k250, {.child = 21, .section = 26, .size = 17});
  reg(own_place("gforce", "gforce.html", "Ombrik G-Force", "G-Force", 480, 280,
                [](Work m, int64_t, int64_t, int64_t) {
                  if (!m) return Point64{420, 560};
                  const Area a(*m);
                  // Starts where the radio window ends by default, at 60 + 360 = 420, and shares
                  // its top of 560, so the two stand side by side.
                  return Point64{a.L + 420, a.T + 560};
                }),
      "gforce_enabled", &S::gforce_enabled, k250, {.child = 22, .section = 27, .size = 18});
  reg(own_place("heartrate", "heartrate.html", "Ombrik Heart Rate", "Heart Rate", 280, 80,
                [](Work m, int64_t, int64_t, int64_t) {
                  if (!m) return Point64{60, 120};
                  const Area a(*m);
                  return Point64{a.L + 60, a.T + 120};
                }),
      "heartrate_enabled", &S::heartrate_enabled, k250, {.child = 23, .section = 28, .size = 19});

  // The hidden one-pixel window that plays alert sounds; it also opens the alert box,
  // the user's stream-alert page from the internet.
  {
    // Added without reg, so it gets no registry row, settings key or size range, though it still
    // has a switch in the record and places in two lists.
    OverlayKind k;
    k.outside_content = true;
    k.outside_page = true;
    k.name = "alerts", k.page = "chat_alerts.html", k.title = "Ombrik Alert Sounds";
    k.place = PlaceSource::always_default;
    k.fixed_w = 1, k.fixed_h = 1;
    k.enabled = &S::alerts_enabled;
    k.at = {.child = 24, .crash_log = 14};
    k.default_place = [](Work m, int64_t, int64_t, int64_t) {
      return m ? Point64{m->left, m->top} : Point64{0, 0};
    };
    kinds.push_back(std::move(k));
  }
  {
    // Besides being a kind of its own, this row is what catalogue_entry falls back to, so it must
    // stay in the table under this name. It has no display name.
    OverlayKind k = stored("test", "test_overlay.html", "Ombrik test overlay", {}, &S::test_overlay_x,
                           &S::test_overlay_y, &S::test_overlay_w, &S::test_overlay_h);
    k.enabled = &S::test_overlay_enabled;
    k.at = {.child = 1};
    kinds.push_back(std::move(k));
  }
  return kinds;
}

}  // namespace

// The language makes the first call build the table exactly once, even when several threads arrive
// together. It is const from then on, so callers may keep pointers to its rows.
const std::vector<OverlayKind>& overlay_kinds() {
  static const std::vector<OverlayKind> kinds = build_kinds();
  return kinds;
}

const OverlayKind* overlay_kind(std::string_view name) {
  // Worked out once, as the answer does not change from row to row.
  const bool block = is_datablock_name(name);
  for (const OverlayKind& k : overlay_kinds()) {
    // The data-block row answers only to a valid instance name, never to its own name.
    if (k.per_instance ? block : k.name == name) return &k;
  }
  return nullptr;
}

// Copies the registry kinds in table order. The fourth field tells whether the kind keeps its
// position in overlay_places, and so is true for those made by own_place.
const std::vector<OverlayRegistryRow>& overlay_registry() {
  static const std::vector<OverlayRegistryRow> rows = [] {
    std::vector<OverlayRegistryRow> out;
    for (const OverlayKind& k : overlay_kinds()) {
      if (!k.in_registry) continue;
      out.push_back(OverlayRegistryRow{k.name, k.enabled_key, k.display_name,
                                       k.place == PlaceSource::overlay_places, k.needs_engineer_switch});
    }
    return out;
  }();
  return rows;
}

// Null for a name outside the registry, which includes kinds that overlay_kind does find, such as
// alerts and test.
const OverlayRegistryRow* registry_row(std::string_view name) {
  for (const OverlayRegistryRow& row : overlay_registry()) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

CatalogueEntry catalogue_entry(std::string_view name) {
  const OverlayKind* k = overlay_kind(name);
  // An unknown name gets the test page instead of a failure. The second lookup always finds a row,
  // so k is not null below.
  if (!k) k = overlay_kind("test");
  return CatalogueEntry{k->per_instance ? std::string(name) : std::string(k->name), k->page, k->title};
}

// The caller picks the list by member pointer, for example &ListPlaces::child, and may mix in
// entries of its own. The result holds views, not copies, so the text behind the caller's names
// must outlive it.
std::vector<std::string_view> catalogue_list(int ListPlaces::*list, const std::vector<ListEntry>& own) {
  std::vector<ListEntry> entries = own;
  for (const OverlayKind& k : overlay_kinds()) {
    // A negative number keeps a kind out of this list; 0 is a valid place.
    if (k.at.*list >= 0) entries.push_back(ListEntry{k.at.*list, k.name});
  }
  // Sorting is what puts tiktok, child 6, ahead of chat, child 7, although chat is built earlier.
  // It is stable, so on equal numbers the caller's entries come before the kinds, and kinds keep
  // their table order.
  std::stable_sort(entries.begin(), entries.end(), [](const ListEntry& a, const ListEntry& b) { return a.at < b.at; });
  std::vector<std::string_view> names;
  names.reserve(entries.size());
  for (const ListEntry& e : entries) names.push_back(e.name);
  return names;
}
