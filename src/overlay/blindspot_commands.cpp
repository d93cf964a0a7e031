/*
 * Serves two page commands that act for one overlay only and refuse in any other. One turns the
 * page's rectangles into whole device pixels inside the window, keeps them for a later shape reset
 * and sets them as the window's shape. The other checks a small JSON object of geometry values,
 * brings them into range and saves them as the overlay's settings section. The rules take the
 * window, log and folder as arguments; the registration at the end ties them to the real window.
 */
#include "overlay/blindspot_commands.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/json_depth.h"
#include "overlay/blindspot_region.h"
#include "overlay/overlay_slots.h"
#include "overlay/overlay_window.h"
#include "platform/window.h"
#include "settings/section_store.h"
#include "webview/window.h"

namespace {

constexpr size_t kSaveMaxBytes = 4000;

struct Limit {
  const char* key;
  int64_t min;
  int64_t max;
};

// The command's own limits: the gap may be wider than the page draws it (1320).
constexpr Limit kGeometry[] = {{"bar_gap_px", 100, 1400}, {"left_dy", -150, 150}, {"right_dy", -150, 150},
                               {"bar_w", 14, 80},         {"right_w", 14, 80},    {"bar_h", 100, 500},
                               {"right_h", 100, 500}};

// The table is also the list of keys that may be saved: null here makes the save refuse the key.
const Limit* limit_of(const std::string& key) {
  for (const Limit& l : kGeometry) {
    if (key == l.key) return &l;
  }
  return nullptr;
}

int32_t clamp_edge(double v, int32_t max) {
  // Written as a negation so that NaN gives 0 as well. The upper limit is tested before the cast,
  // because casting a double outside the int32 range is undefined.
  if (!(v > 0)) return 0;
  return v >= max ? max : static_cast<int32_t>(v);
}

}  // namespace

std::vector<EdgeRect> blindspot_device_rects(const nlohmann::json& rects, double scale, const std::optional<Size>& inner) {
  std::vector<EdgeRect> out;
  // Without a window size there is nothing to clamp to, so the list stays empty. Further down, a
  // malformed rectangle is skipped and the others still count.
  if (!inner || !rects.is_array()) return out;
  const double s = std::isfinite(scale) && scale > 0 ? scale : 1.0;
  for (const nlohmann::json& r : rects) {
    if (!r.is_array() || r.size() < 4) continue;
    double v[4];
    bool ok = true;
    for (size_t i = 0; i < 4 && ok; ++i) {
      // is_number() has to come first, since get<double>() throws on other types. `v` is filled
      // only while `ok` holds, and the test after the loop reads it only then.
      ok = r[i].is_number() && std::isfinite(r[i].get<double>());
      if (ok) v[i] = r[i].get<double>();
    }
    if (!ok || !(v[2] > 0) || !(v[3] > 0)) continue;
    EdgeRect e;
    // Input is x, y, width, height; edges round outwards so that partly covered pixels are kept.
    // At scale 1.5, [10.2, 20, 30, 40] gives left 15 (from 15.3), top 30, right 61 (from 60.3) and
    // bottom 90.
    e.left = clamp_edge(std::floor(v[0] * s), inner->w);
    e.top = clamp_edge(std::floor(v[1] * s), inner->h);
    e.right = clamp_edge(std::ceil((v[0] + v[2]) * s), inner->w);
    e.bottom = clamp_edge(std::ceil((v[1] + v[3]) * s), inner->h);
    // A rectangle wholly outside the window collapses here: in a window 800 wide, one that starts
    // at 900 gets 800 for both left and right.
    if (e.right <= e.left || e.bottom <= e.top) continue;
    out.push_back(e);
  }
  return out;
}

// The smallest rectangle around them all, for the log: (0,0,10,10) and (20,5,30,40) give
// "0,0,30,40".
std::string region_bounds_text(const std::vector<EdgeRect>& rects) {
  if (rects.empty()) return "empty";
  EdgeRect u = rects.front();
  for (const EdgeRect& r : rects) {
    u.left = std::min(u.left, r.left);
    u.top = std::min(u.top, r.top);
    u.right = std::max(u.right, r.right);
    u.bottom = std::max(u.bottom, r.bottom);
  }
  return std::to_string(u.left) + "," + std::to_string(u.top) + "," + std::to_string(u.right) + "," +
         std::to_string(u.bottom);
}

bool HitRegionMemory::changed(const std::vector<EdgeRect>& rects, bool ok) {
  std::lock_guard lock(mutex_);
  // The first call counts as a change even with an empty list, because `last_` holds nothing yet.
  // The same rectangles with another outcome count as one too.
  if (last_ && *last_ == rects && last_ok_ == ok) return false;
  last_ = rects;
  last_ok_ = ok;
  return true;
}

bool run_blindspot_hit_region(const applog::Log& log, HitRegionMemory& memory, const HitRegionWindow& window,
                              const nlohmann::json& rects) {
  if (window.overlay != kBlindspotName) return false;
  const std::vector<EdgeRect> device = blindspot_device_rects(rects, window.scale(), window.inner_size());
  // Kept first, so a glass request that resets the window's shape puts this one back.
  store_blindspot_region(device);
  const bool ok = window.set_region(device);
  // The shape is set on every call; the memory only keeps repeats out of the log.
  if (memory.changed(device, ok)) {
    applog::log_info(log, "blindspot_hit_region",
                     {{"rects", static_cast<int64_t>(device.size())}, {"bounds", region_bounds_text(device)}, {"ok", ok}});
  }
  return ok;
}

nlohmann::json run_blindspot_save(const applog::Log& log, std::string_view overlay, const std::filesystem::path& root,
                                  std::string_view json_text) {
  auto refuse = [&](const std::string& error) {
    applog::log_warn(log, "blindspot_save_failed", {{"err", error}});
    return nlohmann::json{{"ok", false}, {"error", error}};
  };
  if (overlay != kBlindspotName) return refuse("only the Blind Spot overlay saves here");
  // Tested before parsing, so the size of the text bounds the parser's work.
  if (json_text.size() > kSaveMaxBytes) return refuse("too large");
  const BoundedJson parsed = parse_json_bounded(json_text);
  if (!parsed.ok()) return refuse("not valid JSON");
  if (!parsed.value.is_object()) return refuse("must be a JSON object");
  nlohmann::json values = nlohmann::json::object();
  // One unknown key or unusable value refuses the whole object, and nothing has been written by
  // then.
  for (const auto& [key, value] : parsed.value.items()) {
    const Limit* limit = limit_of(key);
    if (!limit) return refuse(key + " cannot be saved here");
    if (!value.is_number() || !std::isfinite(value.get<double>())) return refuse(key + " must be a number");
    const double rounded = std::round(value.get<double>());
    // Rounded first, then limited: a "bar_w" of 13.6 becomes 14, a "bar_gap_px" of 5000 becomes
    // 1400. Limiting while still a double keeps the cast in range.
    values[key] = static_cast<int64_t>(std::clamp(rounded, static_cast<double>(limit->min), static_cast<double>(limit->max)));
  }
  const Result<std::string> saved = save_settings_section(settings_dir_of(root), kBlindspotName, values);
  if (!saved) return refuse(saved.error());
  applog::log_info(log, "blindspot_saved", {{"sha12", *saved}});
  return nlohmann::json{{"ok", true}};
}

void add_blindspot_commands(webview::CommandTable& table, const applog::Log& log, const std::filesystem::path& root) {
  // One memory has to last across calls, and its mutex makes it uncopyable, so the command holds
  // it by shared pointer.
  auto memory = std::make_shared<HitRegionMemory>();
  webview::Command region;
  region.name = "blindspot_hit_region";
  region.args = {{"rects", webview::ArgKind::array}};
  region.run = [log, memory](const nlohmann::json& args) -> Result<nlohmann::json> {
    // Name and window are looked up on each call. With no window the scale is 1, the size is
    // unknown and the handle stays 0, so the answer is false.
    const std::string* name = overlay_name_slot();
    const std::optional<webview::WindowRef> ref =
        name ? webview::find_window(overlay_label(*name)) : std::optional<webview::WindowRef>{};
    platform::NativeWindow handle = 0;
    if (ref) ref->run_native([&](platform::NativeWindow w) { handle = w; });
    HitRegionWindow w;
    w.overlay = name ? *name : std::string();
    // These callbacks capture locals by reference, so they must not be kept beyond this call.
    w.scale = [&] {
      double s = 1.0;
      if (ref) ref->run_native([&](platform::NativeWindow n) { s = platform::scale_factor(n); });
      return s;
    };
    w.inner_size = [&]() -> std::optional<Size> {
      std::optional<Rect> r;
      if (ref) ref->run_native([&](platform::NativeWindow n) { r = platform::window_rect(n); });
      if (!r) return std::nullopt;
      return Size{r->w, r->h};
    };
    w.set_region = [&](const std::vector<EdgeRect>& rects) { return handle != 0 && platform::set_window_region(handle, rects); };
    return nlohmann::json(run_blindspot_hit_region(log, *memory, w, args.at("rects")));
  };
  table.add(std::move(region));

  webview::Command save;
  save.name = "blindspot_save";
  save.args = {{"json", webview::ArgKind::text}};
  save.run = [log, root](const nlohmann::json& args) -> Result<nlohmann::json> {
    const std::string* name = overlay_name_slot();
    // A refused save comes back as an object with "ok" false and the reason, not as an error
    // result.
    return run_blindspot_save(log, name ? *name : std::string(), root, args.at("json").get<std::string>());
  };
  table.add(std::move(save));
}
