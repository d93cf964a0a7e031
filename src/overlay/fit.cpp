/*
 * Answers a page's request to size its overlay window to the content, and its question of how much
 * room is left. A fit measures the window, turns the page's CSS sizes and insets into device
 * pixels, lets compute_fit decide, then resizes and, for an anchored overlay, moves the window.
 * What later calls need stays in one process-wide FitMemory, while a new position goes through
 * AnchorRecord to a delayed thread that writes the file. The old insets must be read before the
 * new ones replace them.
 */
#include "overlay/fit.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "common/files.h"
#include "overlay/fit_math.h"
#include "overlay/input_region.h"
#include "overlay/overlay_slots.h"
#include "overlay/overlay_window.h"
#include "overlay/position_file.h"
#include "overlay/position_lock.h"
#include "platform/monitors.h"
#include "platform/window.h"
#include "webview/window.h"

namespace {

// What the fits of this process remember; each member behind its own lock.
struct FitMemory {
  std::mutex in_use_lock;
  // Insets of the last fit that went through; empty until then, when a fit falls back on the file
  // and overlay_room on zeros.
  std::optional<ContentInsets> in_use;
  std::mutex written_lock;
  std::optional<ContentInsets> written;
  std::mutex answer_lock;
  std::optional<nlohmann::json> last_answer;
  struct Logged {
    int32_t w, h, want_w, want_h;
    bool operator==(const Logged&) const = default;
  };
  std::mutex logged_lock;
  std::optional<Logged> logged;
  std::mutex place_lock;
  PlaceWatch place;
};

FitMemory& fit_memory() {
  static FitMemory* m = new FitMemory();  // outlives the anchor threads
  return *m;
}

// The newest anchored place, shared between overlay_fit and the saving threads; lock guards the
// other fields. Each anchored move raises generation, so a thread can tell whether its own move is
// still the last.
struct AnchorRecord {
  std::mutex lock;
  uint64_t generation = 0;
  bool pending = false;
  int32_t x = 0, y = 0, w = 0, h = 0;
};

AnchorRecord& anchor_record() {
  static AnchorRecord* r = new AnchorRecord();
  return *r;
}

constexpr std::chrono::milliseconds kAnchorSaveDelay{450};

// Each anchored move starts one of these, and only the last of a burst gets to write. With moves
// at 0 and 200 ms, the first thread wakes at 450 ms, finds generation 2 instead of 1 and leaves;
// the second writes at about 650 ms.
void anchor_save_later(uint64_t generation, std::filesystem::path root, applog::Log log, std::string name) {
  std::this_thread::sleep_for(kAnchorSaveDelay);
  int32_t x = 0, y = 0, w = 0, h = 0;
  {
    AnchorRecord& r = anchor_record();
    std::lock_guard lock(r.lock);
    // A newer anchored fit has taken over; its own thread writes the file.
    if (r.generation != generation || !r.pending) return;
    r.pending = false;
    x = r.x, y = r.y, w = r.w, h = r.h;
  }
  // Written outside the lock, so a slow disk does not hold up a fit that has a newer place to
  // record.
  const bool written = write_pos_file(root, x, y, Size{w, h});
  applog::log_info(log, "position_anchor_saved",
                   {{"name", name}, {"x", x}, {"y", y}, {"w", w}, {"h", h}, {"written", written}});
}

std::optional<webview::WindowRef> own_window(const std::string& name) {
  return webview::find_window(overlay_label(name));
}

struct Measured {
  Rect rect;
  double scale = 1.0;
};

// The callback fills a local by reference, so run_native has to be finished with it on return. No
// rectangle or an unusable scale gives nothing, so callers can multiply and divide by the scale
// without checks.
std::optional<Measured> measure(const webview::WindowRef& window) {
  std::optional<Measured> out;
  window.run_native([&](platform::NativeWindow w) {
    if (auto r = platform::window_rect(w)) out = Measured{*r, platform::scale_factor(w)};
  });
  if (out && (!std::isfinite(out->scale) || out->scale <= 0)) return std::nullopt;
  return out;
}

// A missing or non-numeric argument becomes NaN, which wanted_device_size turns into 0.
double arg_number(const nlohmann::json& args, const char* key) {
  const auto it = args.find(key);
  return it != args.end() && it->is_number() ? it->get<double>() : std::nan("");
}

void write_insets_if_new(const std::filesystem::path& root, const std::string& name, const ContentInsets& insets) {
  FitMemory& m = fit_memory();
  {
    // Compared and recorded in one step under the lock, so of two fits with equal new insets only
    // one goes on to the file.
    std::lock_guard lock(m.written_lock);
    if (m.written == insets) return;
    m.written = insets;
  }
  const auto path = inset_file_path(root, name);
  if (!path) return;
  (void)create_private_dirs(path->parent_path());
  const nlohmann::json doc = {{"b", insets.b}, {"l", insets.l}, {"r", insets.r}, {"t", insets.t}};
  (void)write_file_synced(*path, doc.dump());  // written in place; a failure is ignored
}

nlohmann::json overlay_fit(const nlohmann::json& args, const applog::Log& log, const std::filesystem::path& root) {
  FitMemory& mem = fit_memory();
  // During a drag the window is neither measured nor resized; the page gets the last answer, or an
  // empty array if there has been none.
  if (overlay_flags().overlay_dragging.load()) {
    std::lock_guard lock(mem.answer_lock);
    return mem.last_answer.value_or(nlohmann::json::array());
  }
  const std::string* name_slot = overlay_name_slot();
  if (!name_slot) return nlohmann::json::array();
  const std::string& name = *name_slot;
  const auto window = own_window(name);
  if (!window) return nlohmann::json::array();
  const auto measured = measure(*window);
  if (!measured) return nlohmann::json::array();
  const Rect& r = measured->rect;
  const double s = measured->scale;

  FitInput in;
  in.x0 = r.x, in.y0 = r.y, in.w0 = r.w, in.h0 = r.h;
  in.scale = s;
  in.want_w = wanted_device_size(arg_number(args, "cssW"), s);
  in.want_h = wanted_device_size(arg_number(args, "cssH"), s);
  // Read in place: the page's value is never copied.
  const auto inset = args.find("inset");
  in.insets = inset != args.end() ? page_insets(*inset, s) : ContentInsets{};
  in.anchored_kind = is_anchored_overlay(name);
  in.locked = in.anchored_kind && is_overlay_locked(root, name);
  // Only an unlocked anchored overlay can be moved by a fit, so only there does the real place
  // matter; for the others placed keeps its default of true.
  if (in.anchored_kind && !in.locked) {
    std::optional<Point> asked;
    window->run_native([&](platform::NativeWindow w) { asked = platform::window_asked_place_pending(w); });
    std::lock_guard lock(mem.place_lock);
    in.placed = real_place_known(mem.place, Point{r.x, r.y}, asked, std::chrono::steady_clock::now());
  }
  {
    std::lock_guard lock(mem.in_use_lock);
    // compute_fit looks for the edge with the insets the window stands with, so this has to run
    // before in_use and the inset file take the new ones.
    in.prior = mem.in_use ? *mem.in_use : read_content_insets(root, name);
  }

  const FitResult fit = compute_fit(in, platform::enum_monitor_rects());
  // Leaves before in_use is changed, so that the next fit still compares against the old insets.
  if (fit.wait) return nlohmann::json::array();
  {
    std::lock_guard lock(mem.in_use_lock);
    mem.in_use = in.insets;
  }
  write_insets_if_new(root, name, in.insets);
  // A window that takes clicks takes them only over what its page draws.
  click_area_fitted(Size{fit.width, fit.height}, in.insets);
  if (fit.width != r.w || fit.height != r.h) {
    window->run_native([&](platform::NativeWindow w) { platform::resize_window(w, fit.width, fit.height); });
  }
  int32_t now_x = r.x, now_y = r.y;
  // The place belongs to the new size: with the right edge held and the insets unchanged, a window
  // going from 400 to 500 wide moves 100 to the left.
  if (fit.anchored && (fit.x != r.x || fit.y != r.y)) {
    window->run_native([&](platform::NativeWindow w) { platform::move_window(w, fit.x, fit.y); });
    now_x = fit.x, now_y = fit.y;
    uint64_t generation = 0;
    {
      AnchorRecord& a = anchor_record();
      std::lock_guard lock(a.lock);
      generation = ++a.generation;
      a.pending = true;
      a.x = fit.x, a.y = fit.y, a.w = fit.width, a.h = fit.height;
    }
    std::thread(anchor_save_later, generation, root, log, name).detach();
    applog::log_info(log, "position_anchor",
                     {{"name", name},
                      {"right", fit.right},
                      {"bottom", fit.bottom},
                      {"from_x", r.x},
                      {"from_y", r.y},
                      {"x", fit.x},
                      {"y", fit.y},
                      {"from_w", r.w},
                      {"from_h", r.h},
                      {"w", fit.width},
                      {"h", fit.height},
                      {"written", true}});
  }

  const FitMemory::Logged now{fit.width, fit.height, in.want_w, in.want_h};
  bool log_it = false;
  {
    std::lock_guard lock(mem.logged_lock);
    if (mem.logged != now) {
      mem.logged = now;
      log_it = true;
    }
  }
  if (log_it) {
    const int64_t extra_w = int64_t{in.insets.l} + in.insets.r, extra_h = int64_t{in.insets.t} + in.insets.b;
    // Insets count as oversized above twice the scaled 24 pixels: at scale 1.25 that is 2 × 30 =
    // 60 for left and right together.
    const int64_t limit = 2 * std::llround(24 * s);
    applog::log_info(log, "window_vs_content",
                     {{"name", name},
                      {"win_w", fit.width},
                      {"win_h", fit.height},
                      {"content_w", std::max<int64_t>(fit.width - extra_w, 0)},
                      {"content_h", std::max<int64_t>(fit.height - extra_h, 0)},
                      {"extra_w", extra_w},
                      {"extra_h", extra_h},
                      {"oversized", extra_w > limit || extra_h > limit}});
    applog::log_info(log, "overlay_fit",
                     {{"want_w", in.want_w},
                      {"want_h", in.want_h},
                      {"width", fit.width},
                      {"height", fit.height},
                      {"clamped", fit.width < in.want_w || fit.height < in.want_h},
                      {"x", now_x},
                      {"y", now_y},
                      {"name", name},
                      {"from_w", r.w},
                      {"from_h", r.h},
                      {"from_x", r.x},
                      {"from_y", r.y}});
  }

  nlohmann::json answer = fit.room_w ? room_answer(*fit.room_w, *fit.room_h, s) : nlohmann::json::array();
  std::lock_guard lock(mem.answer_lock);
  mem.last_answer = answer;
  return answer;
}

// Unlike a fit, this does not look at the drag flag: it measures the window as it stands, changes
// nothing and leaves last_answer alone.
nlohmann::json overlay_room() {
  const std::string* name = overlay_name_slot();
  if (!name) return nlohmann::json::array();
  const auto window = own_window(*name);
  if (!window) return nlohmann::json::array();
  const auto measured = measure(*window);
  if (!measured) return nlohmann::json::array();
  ContentInsets insets;
  {
    FitMemory& mem = fit_memory();
    std::lock_guard lock(mem.in_use_lock);
    if (mem.in_use) insets = *mem.in_use;
  }
  const auto room = room_at(measured->rect.x, measured->rect.y, insets, platform::enum_monitor_rects());
  if (!room) return nlohmann::json::array();
  return room_answer(room->w, room->h, measured->scale);
}

}  // namespace

void add_fit_commands(webview::CommandTable& table, const applog::Log& log, const std::filesystem::path& root) {
  table.add(
      {"overlay_fit",
       {{"cssW", webview::ArgKind::number},
        {"cssH", webview::ArgKind::number},
        {"inset", webview::ArgKind::array_or_null, true}},
       [log, root](const nlohmann::json& args) -> Result<nlohmann::json> {
         return nlohmann::json(overlay_fit(args, log, root).dump());
       }});
  // Both answer the array as JSON text, which pages parse.
  table.add({"overlay_room", {}, [](const nlohmann::json&) -> Result<nlohmann::json> {
    return nlohmann::json(overlay_room().dump());
  }});
}
