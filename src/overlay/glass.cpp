/*
 * Keeps a blurred backing window in place beneath an overlay's rounded panels. overlay_glass turns
 * the page's rectangles into one box plus a shape, stores them in GlassState and raises the
 * generation; glass_backing_loop runs GlassPasses over that state and moves, shapes or hides the
 * backing. Each pass publishes the generation it worked on, and overlay_glass waits briefly for
 * its own to appear. Target, shape and status have separate locks, so the order in which they are
 * stored matters.
 */
#include "overlay/glass.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "overlay/overlay_slots.h"
#include "overlay/sim_process.h"
#include "platform/process.h"

namespace {

constexpr double kCoordLimit = 20000.0;
constexpr int32_t kMaxRadius = 64;
constexpr auto kSimCheckEvery = std::chrono::seconds(3);
constexpr auto kReplaceEvery = std::chrono::seconds(1);
constexpr auto kPassEvery = std::chrono::milliseconds(16);
// The longest wait while nothing can be shown: the backing's own X events are read then.
constexpr auto kIdleWait = std::chrono::milliseconds(1000);
constexpr int kWaitMs = 250;
constexpr int kWaitStepMs = 8;

const char* capability_text(platform::BlurCapability c) {
  switch (c) {
    case platform::BlurCapability::yes: return "yes";
    case platform::BlurCapability::no: return "no";
    default: return "not measured";
  }
}

int32_t device(double v, double scale) {
  return static_cast<int32_t>(std::clamp(std::round(v * scale), -kCoordLimit, kCoordLimit));
}

std::string found_text(const nlohmann::json& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return "boolean";
  if (v.is_string()) return "string";
  if (v.is_object()) return "object";
  return "array";
}

}  // namespace

// A wrong type anywhere fails the whole call, and that is checked first over all of the input.
// Rectangles with fewer than five numbers, a non-finite number or no area are merely skipped.
Result<std::vector<RoundedRect>> glass_rects_from_page(const nlohmann::json& rects, double scale) {
  auto bad = [](const std::string& why) {
    return make_error("invalid args `rects` for command `overlay_glass`: " + why);
  };
  if (!rects.is_array()) return bad("invalid type: " + found_text(rects) + ", expected an array");
  for (const auto& rect : rects) {
    if (!rect.is_array()) return bad("invalid type: " + found_text(rect) + ", expected an array of numbers");
    for (const auto& v : rect) {
      if (!v.is_number()) return bad("invalid type: " + found_text(v) + ", expected a number");
    }
  }
  std::vector<RoundedRect> out;
  for (const auto& rect : rects) {
    if (out.size() >= kMaxGlassRects) break;
    if (rect.size() < 5) continue;
    bool finite = true;
    for (const auto& v : rect) finite = finite && std::isfinite(v.get<double>());
    if (!finite) continue;
    const double w = rect[2].get<double>(), h = rect[3].get<double>();
    if (!(w > 0) || !(h > 0)) continue;
    RoundedRect g;
    g.x = device(rect[0].get<double>(), scale);
    g.y = device(rect[1].get<double>(), scale);
    // A sliver that rounds to 0 still gets one pixel, so a kept rectangle is never empty.
    g.w = std::max(device(w, scale), 1);
    g.h = std::max(device(h, scale), 1);
    g.r = std::clamp(device(rect[4].get<double>(), scale), 0, kMaxRadius);
    out.push_back(g);
  }
  return out;
}

// One rectangle becomes the box itself and leaves shape empty. Several give their bounding box,
// with the pieces in shape relative to its corner: (10, 10, 100, 50) and (10, 70, 100, 30) give a
// box at (10, 10) of 100 by 90, the second piece at (0, 60).
GlassBox glass_box(const std::vector<RoundedRect>& rects) {
  GlassBox box;
  if (rects.empty()) return box;
  box.valid = true;
  box.radius = rects.front().r;
  if (rects.size() == 1) {
    box.x = rects[0].x;
    box.y = rects[0].y;
    box.w = rects[0].w;
    box.h = rects[0].h;
    return box;
  }
  int64_t left = rects[0].x, top = rects[0].y, right = int64_t{rects[0].x} + rects[0].w,
          bottom = int64_t{rects[0].y} + rects[0].h;
  for (const RoundedRect& r : rects) {
    left = std::min<int64_t>(left, r.x);
    top = std::min<int64_t>(top, r.y);
    right = std::max<int64_t>(right, int64_t{r.x} + r.w);
    bottom = std::max<int64_t>(bottom, int64_t{r.y} + r.h);
  }
  box.x = static_cast<int32_t>(left);
  box.y = static_cast<int32_t>(top);
  box.w = static_cast<int32_t>(std::max<int64_t>(right - left, 1));
  box.h = static_cast<int32_t>(std::max<int64_t>(bottom - top, 1));
  for (const RoundedRect& r : rects) {
    box.shape.push_back({static_cast<int32_t>(r.x - left), static_cast<int32_t>(r.y - top), r.w, r.h, r.r});
  }
  return box;
}

GlassTarget GlassState::read_target() {
  std::lock_guard lock(target_mutex);
  return target;
}

void GlassState::wake() {
  {
    std::lock_guard lock(target_mutex);
    woken = true;
  }
  target_changed.notify_all();
}

// seen is the generation the last pass worked on: if the target has changed since, the wait ends
// at once. woken is set under the same lock, so a wake just before the wait is not lost, and it is
// used up here.
bool GlassState::wait_change(uint64_t seen, std::chrono::milliseconds most) {
  std::unique_lock lock(target_mutex);
  const bool changed = target_changed.wait_for(lock, most, [&] { return woken || target.generation != seen; });
  woken = false;
  return changed;
}

std::vector<RoundedRect> GlassState::read_shape() {
  std::lock_guard lock(shape_mutex);
  return shape;
}

GlassStatus GlassState::read_status() {
  std::lock_guard lock(status_mutex);
  return status;
}

platform::BlurCapability GlassState::blur_capability() const {
  return static_cast<platform::BlurCapability>(blur.load());
}

GlassState& glass_state() {
  static GlassState* state = new GlassState();  // outlives the glass thread
  return *state;
}

GlassPasses::GlassPasses(GlassState& state, platform::GlassSurface& surface, std::function<bool()> sim_running,
                         GlassClock now)
    : state_(state), surface_(surface), sim_running_(std::move(sim_running)), now_(std::move(now)) {}

void GlassPasses::pass() {
  const GlassTarget target = state_.read_target();
  const auto now = now_();
  generation_ = target.generation;
  if (target.on) {
    // The check runs at most once in three seconds, and only while glass is wanted; passes in
    // between use the stored answer.
    if (!sim_checked_ || now - *sim_checked_ > kSimCheckEvery) {
      state_.sim_running.store(sim_running_());
      sim_checked_ = now;
    }
    if (state_.blur_capability() == platform::BlurCapability::not_measured) {
      state_.blur.store(static_cast<uint8_t>(surface_.probe_blur()));
    }
  }
  auto publish = [&](bool shown) {
    std::lock_guard lock(state_.status_mutex);
    state_.status = {target.generation, shown};
  };

  bool show = target.on && surface_.has_window() && !state_.sim_running.load() && target.handle != 0 &&
              state_.blur_capability() == platform::BlurCapability::yes && target.w > 0 && target.h > 0;
  platform::GlassTargetState window;
  if (show) {
    window = surface_.target_state(target.handle);
    show = window.exists && window.visible && !window.minimised;
  }
  // Idle means that no pass can show anything until the target changes, or at all if blur is
  // impossible. A hidden or minimised target window does not count, since nothing here announces
  // its return and it has to be polled.
  idle_ = !target.on || target.handle == 0 || target.w <= 0 || target.h <= 0 ||
          state_.blur_capability() == platform::BlurCapability::no;
  if (!show) {
    if (shown_) {
      surface_.hide();
      shown_ = false;
    }
    publish(false);
    return;
  }
  idle_ = false;

  const int32_t x = window.left + target.x, y = window.top + target.y;
  const bool same_place = shown_ && x == x_ && y == y_ && target.w == w_ && target.h == h_ && target.radius == radius_;
  // Nothing moved, so the backing is left alone; once more than a second has gone by it is placed
  // again even so.
  if (same_place && now - placed_ <= kReplaceEvery) {
    publish(accent_);
    return;
  }
  std::vector<RoundedRect> shape = state_.read_shape();
  const bool same_shape = shown_ && target.w == w_ && target.h == h_ && target.radius == radius_ && shape == shape_;
  if (!same_shape) {
    surface_.set_shape(target.w, target.h, target.radius, shape);
    shape_ = std::move(shape);
  }
  const bool was_hidden = !shown_;
  surface_.place_below(target.handle, x, y, target.w, target.h);
  // The blur is set only on coming out of hiding; until the next hiding its result is what shown
  // reports.
  if (was_hidden) accent_ = surface_.set_accent_blur();
  placed_ = now;
  x_ = x;
  y_ = y;
  w_ = target.w;
  h_ = target.h;
  radius_ = target.radius;
  shown_ = true;
  publish(accent_);
}

void glass_backing_loop(GlassState& state) {
  const auto surface = platform::create_glass_backing_window();
  GlassPasses passes(
      state, *surface, [] { return sim_running(); },
      [] { return std::chrono::steady_clock::now(); });
  for (;;) {
    surface->dispatch();
    passes.pass();
    // With nothing to show, the thread waits up to a second or until woken; otherwise it follows
    // the window about every 16 ms.
    if (passes.idle() || (!passes.shown() && overlay_flags().hidden_by_hide_all.load())) {
      state.wait_change(passes.generation(), kIdleWait);
    } else {
      std::this_thread::sleep_for(kPassEvery);
    }
  }
}

// True means that a pass reported the backing as shown for this request or a later one; false
// covers switched off, no window, no blur and a wait that ran out. Rectangles of a wrong type give
// an error.
Result<bool> overlay_glass(GlassState& state, const GlassHost& host, bool on, const nlohmann::json& rects,
                           const applog::Log& log) {
  if (!host.has_window()) return false;
  auto converted = glass_rects_from_page(rects, host.scale());
  if (!converted) return Error{converted.error()};
  GlassBox box = glass_box(*converted);
  {
    // Stored before the generation is raised, so a pass that sees the new target also finds this
    // shape or a newer one.
    std::lock_guard lock(state.shape_mutex);
    state.shape = std::move(box.shape);
  }

  bool answer = false;
  const platform::NativeWindow handle = host.handle();
  if (handle) {
    if (!state.first_call_done.exchange(true)) host.reset_window(handle);
    uint64_t generation = 0;
    {
      std::lock_guard lock(state.target_mutex);
      GlassTarget& t = state.target;
      t.handle = handle;
      t.on = on && box.valid;
      t.x = box.x;
      t.y = box.y;
      t.w = box.w;
      t.h = box.h;
      t.radius = box.radius;
      generation = ++t.generation;
    }
    state.target_changed.notify_all();
    bool running = true;
    // exchange lets only one of several callers start the thread; if that fails, the flag is
    // cleared and a later call tries again.
    if (!state.thread_started.exchange(true) && !host.start_thread()) {
      state.thread_started.store(false);
      running = false;
    }
    if (running && on && box.valid) {
      // In steps of 8 ms the limit of 250 is first passed at 256, so the loop gives up after 32
      // sleeps.
      for (int waited = 0;; waited += kWaitStepMs) {
        const GlassStatus status = state.read_status();
        if (status.applied >= generation && status.shown) {
          answer = true;
          break;
        }
        // A desktop that cannot blur never shows it: no wait can change the answer.
        if (waited >= kWaitMs || state.blur_capability() == platform::BlurCapability::no) break;
        host.sleep(std::chrono::milliseconds(kWaitStepMs));
      }
    }
  }

  const platform::BlurCapability capability = state.blur_capability();
  bool log_it = false;
  {
    std::lock_guard lock(state.log_mutex);
    // Logged only when the answer or the blur capability differs from the last logged pair, so
    // repeated calls stay quiet.
    if (!state.last_log || *state.last_log != std::make_pair(answer, capability)) {
      state.last_log = std::make_pair(answer, capability);
      log_it = true;
    }
  }
  if (log_it) {
    applog::log_info(log, answer ? "glass_on" : "glass_off",
                     {{"asked", on}, {"window", platform::kGlassWindowClass},
                      {"windows_can_blur", capability_text(capability)}});
  }
  return answer;
}
