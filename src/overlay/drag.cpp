/*
 * Lets the page move and resize its own overlay window while move mode is on. A drag command
 * checks that it may start, takes the shared `overlay_dragging` flag and hands a copied context to
 * a detached thread, which follows the pointer until the release, stores the final place and gives
 * the flag back. A resize takes the same flag, so the two exclude each other; its thread only
 * waits for the release, while separate commands place the window and store the size.
 */
#include "overlay/drag.h"

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "common/files.h"
#include "overlay/drag_math.h"
#include "overlay/overlay_slots.h"
#include "overlay/overlay_window.h"
#include "overlay/placement.h"
#include "overlay/position_file.h"
#include "overlay/size_file.h"
#include "overlay/zorder.h"
#include "overlay/position_lock.h"
#include "platform/monitors.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "webview/window.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// Upper bound for both waiting threads, so a release that is never seen cannot hold the dragging
// flag for good.
constexpr auto kDragLimit = std::chrono::seconds(120);
constexpr Ms kFallbackFrame{16.667};
constexpr Ms kShortFrame{3.0};
constexpr auto kResizeFirstWait = std::chrono::milliseconds(60);
constexpr auto kResizePoll = std::chrono::milliseconds(20);
constexpr auto kResizeSettle = std::chrono::milliseconds(300);

// The chain of tests makes the script do nothing on a page that lacks the hook.
constexpr const char* kHookDragOn =
    "window.OmbrikPause && window.OmbrikPause.dragging && window.OmbrikPause.dragging(true)";
constexpr const char* kHookDragOff =
    "window.OmbrikPause && window.OmbrikPause.dragging && window.OmbrikPause.dragging(false)";

// Held by value because the drag thread outlives the command that fills it. `start` is the
// window's rectangle at the grab, and `gx`, `gy` the pointer's offset from its top-left corner,
// constant for the whole drag.
struct DragContext {
  webview::WindowRef window;
  std::filesystem::path root;
  applog::Log log;
  std::string name;
  Rect start;
  int32_t gx = 0, gy = 0;
  ContentInsets insets;
  MonitorList monitors;
  SnapState snap;
  double refresh_hz = 0;
};

// Waits for the display's next frame, at the screen's rate; when that rate is unknown,
// or the wait came back too soon, no faster than one frame per 16.667 ms.
void wait_next_frame(Clock::time_point& previous, double refresh_hz) {
  if (refresh_hz > 0 && std::isfinite(refresh_hz)) {
    // The deadline counts from the previous frame, so time spent moving the window is part of the
    // frame: at 144 Hz it falls 6.94 ms after `previous`.
    std::this_thread::sleep_until(previous + std::chrono::duration_cast<Clock::duration>(Ms(1000.0 / refresh_hz)));
  }
  if (Clock::now() - previous < kShortFrame) {
    while (Clock::now() - previous < kFallbackFrame) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Set to the present time rather than the deadline, so a late frame is not followed by a burst
  // of short ones.
  previous = Clock::now();
}

void move_to(const webview::WindowRef& window, int32_t x, int32_t y) {
  window.run_native([&](platform::NativeWindow w) { platform::move_window(w, x, y); });
}

// Runs on its own thread and owns the dragging flag that overlay_drag_begin took; each way out of
// the loop passes through the save and the release of the flag below.
void drag_loop(DragContext ctx) {
  platform::name_current_thread("ombrik-drag");
  OverlayFlags& flags = overlay_flags();
  const Clock::time_point started = Clock::now();
  Clock::time_point previous = started;
  DragStats stats;
  stats.last_x = ctx.start.x;
  stats.last_y = ctx.start.y;

  // One step of the drag: pointer minus grab offset, limited, snapped, then moved to if the
  // sampler asks for it. A window at x 100 grabbed at 130 has `gx` 30, so a pointer at 180 asks
  // for x 150 before snapping.
  const auto sample = [&] {
    const auto p = platform::pointer_state();
    if (!p) return;  // this frame is skipped
    // Subtracted in 64 bits, so the difference cannot overflow before it is clamped.
    const int32_t want_x = std::clamp<int64_t>(int64_t{p->x} - ctx.gx, -kPlaceLimit, kPlaceLimit);
    const int32_t want_y = std::clamp<int64_t>(int64_t{p->y} - ctx.gy, -kPlaceLimit, kPlaceLimit);
    const Point snapped =
        snap_while_dragging(want_x, want_y, ctx.start.w, ctx.start.h, ctx.insets, ctx.monitors, ctx.snap);
    const double t = Ms(Clock::now() - started).count();
    if (drag_sampler_step(stats, t, snapped.x, snapped.y)) move_to(ctx.window, snapped.x, snapped.y);
  };

  for (;;) {
    const auto p = platform::pointer_state();
    // Only a successful reading with the button up counts as a release; a failed reading keeps the
    // drag going.
    if (p && !p->left_down) break;
    // Leaving move mode or reaching the time limit ends the drag like a release: the window stays
    // where it is and its place is still stored.
    if (!flags.overlay_editing.load() || Clock::now() - started >= kDragLimit) break;
    wait_next_frame(previous, ctx.refresh_hz);
    sample();
  }
  // Takes in the pointer's movement since the last frame, so that the window lands where the
  // button was let go.
  sample();

  std::optional<Rect> rect;
  // The window's real rectangle is preferred to the last one asked for, which serves only when the
  // window can no longer be read.
  ctx.window.run_native([&](platform::NativeWindow w) { rect = platform::window_rect(w); });
  const Rect dropped =
      rect.value_or(Rect{stats.last_x, stats.last_y, ctx.start.w, ctx.start.h});
  // The drop point may be corrected here. The corrected point is the one written to the file, so
  // the window is moved to it first and the two agree.
  const Point fixed = final_overlay_position(ctx.root, ctx.name, dropped.x, dropped.y, dropped.w, dropped.h);
  if (fixed.x != dropped.x || fixed.y != dropped.y) {
    move_to(ctx.window, fixed.x, fixed.y);
    applog::log_info(ctx.log, "position_clamped",
                     {{"from_x", dropped.x}, {"from_y", dropped.y}, {"x", fixed.x}, {"y", fixed.y}});
  }
  const bool written = write_pos_file(ctx.root, fixed.x, fixed.y, Size{dropped.w, dropped.h});
  // Set whether or not the file was written, since the window has moved in either case.
  flags.moved_while_editing.store(true);
  applog::log_info(ctx.log, "overlay_dropped",
                   {{"name", ctx.name},
                    {"x", fixed.x},
                    {"y", fixed.y},
                    {"w", dropped.w},
                    {"h", dropped.h},
                    {"from_x", ctx.start.x},
                    {"from_y", ctx.start.y},
                    {"written", written}});

  const FrameFigures figures = frame_figures(stats.gaps);
  const int64_t ms = std::llround(stats.end_time);
  applog::log_info(ctx.log, "drag_end",
                   {{"name", ctx.name},
                    {"from_x", ctx.start.x},
                    {"from_y", ctx.start.y},
                    {"to_x", fixed.x},
                    {"to_y", fixed.y},
                    {"ms", ms},
                    {"frames", stats.moves},
                    {"max_gap_ms", one_decimal(figures.max)},
                    {"saved", written}});
  raise_blindspot(ctx.log, "drag_end");
  applog::log_info(ctx.log, "overlay_drag_stats",
                   {{"moves", stats.moves},
                    {"ms", ms},
                    {"frame_p50_ms", one_decimal(figures.p50)},
                    {"frame_p95_ms", one_decimal(figures.p95)},
                    {"frame_max_ms", one_decimal(figures.max)},
                    {"coalesced", 0},
                    {"max_step_px", stats.largest_step}});

  // Cleared only after the position is written: until then overlay_drag_begin refuses, so a second
  // drag cannot write its position while this one is still saving.
  flags.overlay_dragging.store(false);
  ctx.window.eval(kHookDragOff);
}

// Looks the window up afresh on each call. Empty when the process has no overlay name or the
// lookup finds no window.
std::optional<webview::WindowRef> own_window() {
  const std::string* name = overlay_name_slot();
  if (!name) return std::nullopt;
  return webview::find_window(overlay_label(*name));
}

// Returns false so that a caller can log the reason and refuse in one statement.
bool refuse_drag(const applog::Log& log, const char* why) {
  applog::log_info(log, "overlay_drag_refused", {{"why", why}});
  return false;
}

// True means that the drag thread was started, not that the drag has finished. The order of the
// checks matters: lock and move mode come before the flag is taken, so those refusals have nothing
// to undo.
bool overlay_drag_begin(const applog::Log& log, const std::filesystem::path& root) {
  const std::string* name = overlay_name_slot();
  OverlayFlags& flags = overlay_flags();
  // A process without a name checks the lock of the first overlay kind.
  if (is_overlay_locked(root, name ? *name : std::string("relative"))) return refuse_drag(log, "position locked");
  if (!flags.overlay_editing.load()) return refuse_drag(log, "not in move mode");
  // The exchange tests and takes the flag in one step, so of two simultaneous calls only one goes
  // on. The loser must not clear it, because it belongs to the running drag or resize.
  if (flags.overlay_dragging.exchange(true)) return refuse_drag(log, "already dragging");

  const auto window = own_window();
  std::optional<Rect> rect;
  double scale = 1.0, refresh = 0;
  bool front = false;
  if (window) {
    window->run_native([&](platform::NativeWindow w) {
      rect = platform::window_rect(w);
      scale = platform::scale_factor(w);
      refresh = platform::display_refresh_rate(w);
    });
  }
  // The scale only converts the logged cursor position here; the guard keeps that division away
  // from zero and NaN.
  if (!std::isfinite(scale) || scale <= 0) scale = 1.0;
  const auto cursor = platform::pointer_state();
  if (!name || !window || !rect || !cursor) {
    // This call took the flag, so it must give it back, or later drags would be refused as already
    // running.
    flags.overlay_dragging.store(false);
    return refuse_drag(log, "no window rect or cursor");
  }

  // The initialisers follow the member order of DragContext. Pointer and window rectangle are
  // subtracted directly, without the scale.
  DragContext ctx{*window,
                  root,
                  log,
                  *name,
                  *rect,
                  cursor->x - rect->x,
                  cursor->y - rect->y,
                  read_content_insets(root, *name),
                  platform::enum_monitor_rects(),
                  SnapState{},
                  refresh};
  applog::log_info(log, "overlay_drag_begin",
                   {{"name", *name},
                    {"monitor", monitor_text(monitor_at_point(cursor->x, cursor->y, ctx.monitors))},
                    {"x", rect->x},
                    {"y", rect->y},
                    {"w", rect->w},
                    {"h", rect->h},
                    {"cursor_x", cursor->x},
                    {"cursor_y", cursor->y},
                    {"cursor_lx", std::llround(cursor->x / scale)},
                    {"cursor_ly", std::llround(cursor->y / scale)},
                    {"grab_dx", ctx.gx},
                    {"grab_dy", ctx.gy}});
  // Sent before the thread starts, so the thread's matching call that switches dragging off comes
  // after it.
  window->eval(kHookDragOn);
  window->run_native([&](platform::NativeWindow w) {
    // `front` records that there was a native window to raise, not that raising it succeeded.
    front = w != 0;
    if (front) platform::set_topmost(w);
  });
  applog::log_info(log, "drag_start", {{"from_x", rect->x}, {"from_y", rect->y}, {"front", front}});
  // `ctx` is moved from here and must not be used afterwards. Nothing joins the thread.
  std::thread(drag_loop, std::move(ctx)).detach();
  return true;
}

// Holds the dragging flag for a resize without moving anything: waits 60 ms, then polls every 20
// ms until the button is up, move mode ends or the limit passes.
void resize_release_wait() {
  platform::name_current_thread("ombrik-resize");
  OverlayFlags& flags = overlay_flags();
  const Clock::time_point started = Clock::now();
  std::this_thread::sleep_for(kResizeFirstWait);
  for (;;) {
    const auto p = platform::pointer_state();
    if (p && !p->left_down) break;
    if (!flags.overlay_editing.load() || Clock::now() - started >= kDragLimit) break;
    std::this_thread::sleep_for(kResizePoll);
  }
  // The page's last size change lands after the release; a fit must not undo it.
  std::this_thread::sleep_for(kResizeSettle);
  flags.overlay_dragging.store(false);
}

// Answers the window's top-left corner as [x, y] once the resize is under way, or an empty array
// when it is refused.
nlohmann::json overlay_resize_begin(const applog::Log& log, const std::filesystem::path& root,
                                    const std::string& corner) {
  const std::string* name = overlay_name_slot();
  if (!name) return nlohmann::json::array();
  OverlayFlags& flags = overlay_flags();
  // The corner "br" may be used while the position is locked; any other value needs it unlocked.
  if (corner != "br" && is_overlay_locked(root, *name)) {
    applog::log_info(log, "overlay_resize_refused", {{"why", "position locked"}});
    return nlohmann::json::array();
  }
  // Tested before the flag is taken: a refusal must not leave the flag set.
  if (!flags.overlay_editing.load() || flags.overlay_dragging.exchange(true)) return nlohmann::json::array();
  std::optional<Rect> rect;
  if (const auto window = own_window()) {
    window->run_native([&](platform::NativeWindow w) { rect = platform::window_rect(w); });
  }
  if (!rect) {
    flags.overlay_dragging.store(false);
    return nlohmann::json::array();
  }
  std::thread(resize_release_wait).detach();
  return nlohmann::json::array({rect->x, rect->y});
}

// Works only while the dragging flag is held, so it has to follow an accepted overlay_resize_begin
// and stops working once resize_release_wait clears the flag.
bool overlay_resize_place(const std::filesystem::path& root, const nlohmann::json& args) {
  OverlayFlags& flags = overlay_flags();
  const std::string* name = overlay_name_slot();
  if (!name || !flags.overlay_editing.load() || !flags.overlay_dragging.load()) return false;
  // A missing value becomes null and fails the number test below, so it is refused just like a
  // value of the wrong type.
  const nlohmann::json dx = args.value("dx", nlohmann::json());
  const nlohmann::json dy = args.value("dy", nlohmann::json());
  if (!dx.is_number() || !dy.is_number()) return false;
  if (is_overlay_locked(root, *name)) return false;
  const auto window = own_window();
  if (!window) return false;
  double scale = 1.0;
  // Read on each call, so the target follows the window's present scale.
  window->run_native([&](platform::NativeWindow w) { scale = platform::scale_factor(w); });
  const auto place = resize_place_target(args.at("x").get<int64_t>(), args.at("y").get<int64_t>(), dx.get<double>(),
                                         dy.get<double>(), scale);
  if (!place) return false;
  bool moved = false;
  window->run_native([&](platform::NativeWindow w) { moved = platform::move_window(w, place->x, place->y); });
  return moved;
}

// Stores the size first and, if the resize also moved the window, its position. The result speaks
// for the size file alone.
bool overlay_size_drop(const applog::Log& log, const std::filesystem::path& root, const nlohmann::json& args) {
  const std::string* name = overlay_name_slot();
  if (!name) return false;
  std::optional<double> width;
  if (const auto it = args.find("widthPx"); it != args.end() && it->is_number()) width = it->get<double>();
  const double pct = args.at("sizePct").get<double>();
  const auto text = size_file_text(*name, pct, width);
  if (!text) return false;
  const std::filesystem::path run = root / "run";
  (void)create_private_dirs(run);
  // The write returns something only on failure, hence the negation.
  const bool written = !write_file_replacing(run / ("size-" + *name + ".json"), *text);

  // A locked overlay keeps its stored position even when the page reports a move.
  if (args.at("moved").get<bool>() && !is_overlay_locked(root, *name)) {
    std::optional<Rect> rect;
    if (const auto window = own_window()) {
      window->run_native([&](platform::NativeWindow w) { rect = platform::window_rect(w); });
    }
    if (rect) (void)write_pos_file(root, rect->x, rect->y, std::nullopt, true);
  }
  applog::log_info(log, "overlay_size_dropped",
                   {{"size_pct", size_pct_in_range(pct, *size_range(*name))}, {"written", written}});
  return written;
}

}  // namespace

// The handlers capture `log` and `root` by value because the table keeps them after this function
// returns.
void add_drag_commands(webview::CommandTable& table, const applog::Log& log, const std::filesystem::path& root) {
  using webview::ArgKind;
  table.add({"overlay_drag_begin", {}, [log, root](const nlohmann::json&) -> Result<nlohmann::json> {
               return nlohmann::json(overlay_drag_begin(log, root));
             }});
  table.add({"overlay_locked", {}, [root](const nlohmann::json&) -> Result<nlohmann::json> {
               const std::string* name = overlay_name_slot();
               // A process without an overlay name answers false, so `name` is not dereferenced
               // when null.
               return nlohmann::json(name && is_overlay_locked(root, *name));
             }});
  table.add({"overlay_resize_begin",
             {{"corner", ArgKind::text}},
             [log, root](const nlohmann::json& args) -> Result<nlohmann::json> {
               return overlay_resize_begin(log, root, args.at("corner").get<std::string>());
             }});
  // dx and dy are checked by the handler: a value that is no number answers false.
  table.add({"overlay_resize_place",
             {{"x", ArgKind::integer}, {"y", ArgKind::integer}, {"dx", ArgKind::any, true}, {"dy", ArgKind::any, true}},
             [root](const nlohmann::json& args) -> Result<nlohmann::json> {
               return nlohmann::json(overlay_resize_place(root, args));
             }});
  table.add({"overlay_size_drop",
             {{"sizePct", ArgKind::number}, {"widthPx", ArgKind::number, true}, {"moved", ArgKind::boolean}},
             [log, root](const nlohmann::json& args) -> Result<nlohmann::json> {
               return nlohmann::json(overlay_size_drop(log, root, args));
             }});
}
