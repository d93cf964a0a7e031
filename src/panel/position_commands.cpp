/*
 * Changes the saved places of overlays, either on a command or from the position files that
 * overlays leave in the run folder after a drop. Both ways settle the wanted place against the
 * monitors, the overlay's lock and its content insets, store it in a copy of the settings, save
 * that copy and only then make it the settings in memory. The settings_save_lock is held from the
 * copy to the swap, so that two changes cannot overwrite each other, and settings_lock is taken
 * inside it, in that order. Running overlays learn of a new place by a "move" line.
 */
#include "panel/position_commands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "common/files.h"
#include "common/json_int.h"
#include "common/safe_name.h"
#include "overlay/overlay_rects.h"
#include "overlay/placement.h"
#include "panel/edit_mode.h"
#include "panel/overlay_locks.h"
#include "platform/monitors.h"
#include "settings/catalogue.h"
#include "settings/section_store.h"
#include "settings/shell_settings_save.h"
#include "supervisor/child_table.h"
#include "supervisor/overlay_names.h"
#include "supervisor/run_files.h"
#include "supervisor/tick_duties.h"
#include "webview/commands.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kPlaceLimit = 20000;

PlacementSources sources_of(const PositionEnv& env) { return {env.work_areas, datablock_names_snapshot}; }

// Shared by the command and the dropped files, so that the same wish ends at the same place on
// both ways.
Point settled_place(PanelShared& sh, const PositionEnv& env, std::string_view name, int64_t x, int64_t y, int32_t w,
                        int32_t h) {
  return final_overlay_position_on(env.full_rects(), is_overlay_locked(sh.app_dir, name),
                                   read_content_insets(sh.app_dir, name), x, y, w, h);
}

// A size above the int32 maximum is limited to it; a plain cast would make it negative.
int32_t size_i32(uint32_t v) {
  return static_cast<int32_t>(std::min<uint32_t>(v, std::numeric_limits<int32_t>::max()));
}

std::string move_line(int64_t x, int64_t y) { return "move " + std::to_string(x) + " " + std::to_string(y); }

// An integer member as read (logged so); the placement limits it later.
std::optional<int64_t> place_member(const json& doc, const char* key) {
  const auto it = doc.find(key);
  if (it == doc.end()) return std::nullopt;
  return json_int64(*it);
}

// A size outside 1..19999 counts as missing, so the caller falls back to the size from the
// settings.
std::optional<int32_t> real_size_member(const json& doc, const char* key) {
  const auto v = place_member(doc, key);
  if (!v || *v < 1 || *v > 19999) return std::nullopt;
  return static_cast<int32_t>(*v);
}

// The rectangle must lie wholly in a single monitor, edges included; one that spans two monitors
// does not count.
bool rect_inside_one(const Rect64& r, const MonitorList& monitors) {
  return std::any_of(monitors.begin(), monitors.end(), [&](const MonitorRect& m) {
    return m.left <= r.x && m.top <= r.y && r.x + r.w <= m.right && r.y + r.h <= m.bottom;
  });
}

}  // namespace

// Holds the functions and not their results, so monitors are read anew at each use and a changed
// display setup is noticed.
const PositionEnv& system_position_env() {
  static const PositionEnv env{platform::enum_monitor_rects, platform::enum_work_areas};
  return env;
}

// One offset serves all rectangles, so their arrangement is kept. A rectangle at x = 100, 200
// wide, on a monitor from 0 to 1920 and asked to move by 2000 can go 1620 at most, which is found
// at 81 percent.
GroupOffset group_move_offset(const std::vector<Rect64>& rects, int64_t dx, int64_t dy,
                              const MonitorList& monitors) {
  // Whole percentages from 100 down: the largest share of the offset that fits.
  for (int percent = 100; percent > 0; --percent) {
    const double f = percent / 100.0;
    const GroupOffset off{std::llround(f * static_cast<double>(dx)), std::llround(f * static_cast<double>(dy))};
    // With no monitors there is nothing to fit into, so the full offset is returned on the first
    // pass.
    if (monitors.empty()) return off;
    const bool fits = std::all_of(rects.begin(), rects.end(), [&](const Rect64& r) {
      return rect_inside_one({r.x + off.ox, r.y + off.oy, r.w, r.h}, monitors);
    });
    if (fits) return off;
  }
  // Reached when not even one percent fits, for example because a rectangle already lies partly
  // outside.
  return {};
}

// Does not check the name itself; callers pass a known one. The answer carries the settled place,
// which can differ from the one asked for, and `live` tells the result of sending it to the
// overlay's process.
json set_overlay_position(PanelShared& sh, std::string_view name, int64_t x, int64_t y, const PositionEnv& env) {
  Point fixed;
  {
    std::lock_guard save_lock(sh.settings_save_lock);
    ShellSettings copy = copy_settings(sh);
    const WindowRect s = overlay_rect_from_settings(copy, name, sources_of(env));
    fixed = settled_place(sh, env, name, x, y, size_i32(s.w), size_i32(s.h));
    store_position_in_settings(copy, name, fixed.x, fixed.y);
    auto saved = save_shell_settings(settings_dir_of(sh.app_dir), copy);
    if (!saved) {
      applog::log_error(sh.log, "settings_save_failed", {{"err", saved.error()}});
      // The settings in memory are still the old ones and the overlay has not been told, so a
      // failed save changes nothing on screen.
      return json{{"ok", false}, {"error", saved.error()}};
    }
    std::lock_guard lock(sh.settings_lock);
    sh.settings = std::move(copy);
  }
  const bool live = send_child_line(sh, name, move_line(fixed.x, fixed.y));
  applog::log_info(sh.log, "position_set",
                   {{"name", name}, {"x", fixed.x}, {"y", fixed.y}, {"asked_x", x}, {"asked_y", y}});
  return json{{"ok", true}, {"live", live}, {"x", fixed.x}, {"y", fixed.y}};
}

json move_overlay(PanelShared& sh, std::string_view name, int64_t x, int64_t y, const PositionEnv& env) {
  if (!is_known_overlay(name)) return json{{"ok", false}, {"error", "unknown overlay"}};
  return set_overlay_position(sh, name, x, y, env);
}

// Goes 40 px in from the corner of the primary monitor's work area, or of the first one when none
// is marked primary. A work area starting at (0, 30) gives (40, 70), if the overlay fits there.
// Passing just that monitor to the clamp keeps the overlay from ending on another.
json reset_overlay_position(PanelShared& sh, std::string_view name, const PositionEnv& env) {
  const WindowRect s = overlay_rect_from_settings(copy_settings(sh), name, sources_of(env));
  const MonitorList work = env.work_areas();
  Point place{40, 40};
  if (!work.empty()) {
    const auto primary = std::find_if(work.begin(), work.end(), [](const MonitorRect& m) { return m.primary; });
    const MonitorRect p = primary != work.end() ? *primary : work.front();
    place = clamp_into_monitor(p.left + 40, p.top + 40, size_i32(s.w), size_i32(s.h), MonitorList{p});
  }
  applog::log_info(sh.log, "position_reset", {{"name", applog::cut_page_text(name)}, {"x", place.x}, {"y", place.y}});
  return set_overlay_position(sh, name, place.x, place.y, env);
}

void collect_dropped_positions(PanelShared& sh, const PositionEnv& env) {
  collect_dropped_positions(sh, env, RunListing(sh.app_dir / "run"));
}

// Handles each dropped file on its own: one that is unreadable, incomplete or cannot be saved is
// skipped and the loop goes on with the next overlay.
void collect_dropped_positions(PanelShared& sh, const PositionEnv& env, const RunListing& listed) {
  std::vector<std::string> names;
  for (const OverlayRegistryRow& row : overlay_registry()) names.emplace_back(row.name);
  for (const DatablockName& d : datablock_names_snapshot()) names.emplace_back(d.name);
  const fs::path run = sh.app_dir / "run";

  for (const std::string& name : names) {
    // The name becomes part of a file name below, so one that does not qualify is passed over.
    if (!is_safe_name_part(name)) continue;
    const std::string file = "pos-" + name + ".json";
    if (!listed.has(file)) continue;
    const fs::path path = run / file;
    const std::optional<json> doc = take_run_json(path, sh.log, listed.take());  // used at most once
    if (!doc || !doc->is_object()) continue;
    const auto x = place_member(*doc, "x");
    const auto y = place_member(*doc, "y");
    if (!x || !y) continue;
    const auto file_w = real_size_member(*doc, "w");
    const auto file_h = real_size_member(*doc, "h");
    // The file's width and height count only as a pair; if one is missing or out of range, both
    // come from the settings.
    const bool real_size = file_w && file_h;
    // Only a JSON true counts; a missing member, 1 or "true" does not.
    const bool resize = doc->value("resize", json()) == json(true);

    // Taken for one drop at a time, and the copy is made under it, so each drop builds on the
    // places saved by the one before.
    std::lock_guard save_lock(sh.settings_save_lock);
    ShellSettings copy = copy_settings(sh);
    const PlacementSources sources = sources_of(env);
    // The overlay's place before this drop; the group's offset is measured from it.
    const WindowRect s = overlay_rect_from_settings(copy, name, sources);
    const int32_t w = real_size ? *file_w : size_i32(s.w);
    const int32_t h = real_size ? *file_h : size_i32(s.h);
    // Limited before settling so that extreme numbers from the file do not enter the placement
    // sums; the log below keeps the numbers as read.
    const Point fixed = settled_place(sh, env, name, std::clamp<int64_t>(*x, -kPlaceLimit, kPlaceLimit),
                                          std::clamp<int64_t>(*y, -kPlaceLimit, kPlaceLimit), w, h);

    // Filled with the group's result but logged only after the save, as it states that the places
    // were saved.
    std::optional<applog::Fields> group_log;
    // The other blocks follow only when a block really changed place in group mode. A resize can
    // shift the corner too, and must not drag the others along.
    if ((fixed.x != s.x || fixed.y != s.y) && datablocks_group_move_on(sh) && is_datablock_name(name) && !resize) {
      std::vector<std::string_view> blocks;
      std::vector<Rect64> rects;
      for (const DatablockName& d : datablock_names_snapshot()) {
        const WindowRect r = overlay_rect_from_settings(copy, d.name, sources);
        blocks.push_back(d.name);
        // The dropped block enters at its old place with its new size. Entering it at the new
        // place would count its move twice.
        rects.push_back(d.name == name ? Rect64{r.x, r.y, w, h} : Rect64{r.x, r.y, r.w, r.h});
      }
      // If a block dropped 200 px to the right has a neighbour with room for only 100, the whole
      // group moves 100. The dropped block is then not where the user left it and gets a move line
      // as well.
      const GroupOffset off =
          group_move_offset(rects, int64_t{fixed.x} - s.x, int64_t{fixed.y} - s.y, env.full_rects());
      for (size_t i = 0; i < blocks.size(); ++i) {
        const int32_t nx = static_cast<int32_t>(rects[i].x + off.ox);
        const int32_t ny = static_cast<int32_t>(rects[i].y + off.oy);
        store_position_in_settings(copy, blocks[i], nx, ny);
        if (blocks[i] == name && nx == fixed.x && ny == fixed.y) continue;  // it stands there already
        send_child_line(sh, blocks[i], move_line(nx, ny));
      }
      group_log = applog::Fields{{"on", true},   {"blocks", blocks.size()}, {"dx", off.ox},
                                 {"dy", off.oy}, {"saved", true},           {"moved", name}};
    } else {
      store_position_in_settings(copy, name, fixed.x, fixed.y);
    }

    auto saved = save_shell_settings(settings_dir_of(sh.app_dir), copy);
    if (!saved) {
      applog::log_error(sh.log, "position_save_failed", {{"err", saved.error()}});
      // The copy is thrown away and the settings in memory stay as they were.
      continue;
    }
    {
      std::lock_guard lock(sh.settings_lock);
      sh.settings = std::move(copy);
    }
    if (group_log) applog::log_info(sh.log, "datablocks_group_move", *group_log);
    applog::log_info(sh.log, "position_saved",
                     {{"name", name},
                      {"x", fixed.x},
                      {"y", fixed.y},
                      {"dropped_x", *x},
                      {"dropped_y", *y},
                      {"saved_x", fixed.x},
                      {"saved_y", fixed.y},
                      {"real_w", w},
                      {"real_h", h},
                      {"real_size", real_size},
                      {"sha12", *saved}});
  }
}

void collect_dropped_positions(PanelShared& sh) { collect_dropped_positions(sh, system_position_env()); }
void collect_dropped_positions(PanelShared& sh, const RunListing& listed) {
  collect_dropped_positions(sh, system_position_env(), listed);
}

void add_position_commands(webview::CommandTable& table, PanelHandle sh) {
  using webview::ArgKind;
  table.add({"overlay_move",
             {{"name", ArgKind::text}, {"x", ArgKind::integer}, {"y", ArgKind::integer}},
             [sh](const json& args) -> Result<json> {
               // The bridge let through only integers that fit 64 bits signed; the
               // placement limits the place, the log keeps what was asked.
               return move_overlay(*sh, args.at("name").get<std::string>(), args.at("x").get<int64_t>(),
                                   args.at("y").get<int64_t>());
             }});
  table.add({"overlay_reset_position",
             {{"name", ArgKind::any, true}},
             [sh](const json& args) -> Result<json> {
               // A missing, non-text or unknown name resets the "relative" overlay, so the reset
               // gets either a known name or this default.
               std::string name = "relative";
               if (const auto it = args.find("name");
                   it != args.end() && it->is_string() && is_known_overlay(it->get<std::string>())) {
                 name = it->get<std::string>();
               }
               return reset_overlay_position(*sh, name);
             }});
  table.add({"overlay_edit",
             {{"name", ArgKind::text}, {"on", ArgKind::boolean}},
             [sh](const json& args) -> Result<json> {
               return json(set_overlay_edit_mode(*sh, args.at("name").get<std::string>(), args.at("on").get<bool>()));
             }});
}
