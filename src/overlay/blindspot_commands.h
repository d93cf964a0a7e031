#pragma once
// The Blind Spot window's two commands: `blindspot_hit_region` makes the walls the only
// part of the window that is drawn and takes the pointer (an X shape of the walls' boxes,
// kept for the glass to put back), and `blindspot_save` stores the walls' geometry after
// a drag in move mode. Both act only in the `blindspot` overlay process.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "applog.h"
#include "common/geom.h"
#include "common/result.h"
#include "webview/commands.h"

inline constexpr const char* kBlindspotName = "blindspot";

// The page's rectangles ([x, y, width, height] in CSS pixels) in device pixels at
// `scale` (1.0 when it is not a positive finite number): left and top floored, right
// and bottom ceiled, clamped to the window's inner size. An entry that is not an array
// of four finite numbers (a NaN arrives as null), with a width or height not above 0,
// or empty once clamped is skipped; without a window size nothing is left.
std::vector<EdgeRect> blindspot_device_rects(const nlohmann::json& rects, double scale, const std::optional<Size>& inner);

// "left,top,right,bottom" of the union, or "empty".
std::string region_bounds_text(const std::vector<EdgeRect>& rects);

// The last list applied and whether the window took it, process-wide: true when either
// differs from the last (and keeps both), so a list the window could not take yet is
// logged again once it does.
class HitRegionMemory {
 public:
  bool changed(const std::vector<EdgeRect>& rects, bool ok);

 private:
  std::mutex mutex_;
  std::optional<std::vector<EdgeRect>> last_;
  bool last_ok_ = false;
};

// The window's side of the hit region, handed in so the logic runs on a fake in tests.
struct HitRegionWindow {
  std::string overlay;  // this process's overlay name
  std::function<double()> scale;
  std::function<std::optional<Size>()> inner_size;
  std::function<bool(const std::vector<EdgeRect>&)> set_region;
};

bool run_blindspot_hit_region(const applog::Log& log, HitRegionMemory& memory, const HitRegionWindow& window,
                              const nlohmann::json& rects);

// The save: {ok: true}, or {ok: false, error} with the section as it was.
nlohmann::json run_blindspot_save(const applog::Log& log, std::string_view overlay, const std::filesystem::path& root,
                                  std::string_view json_text);

void add_blindspot_commands(webview::CommandTable& table, const applog::Log& log, const std::filesystem::path& root);
