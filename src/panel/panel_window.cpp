/*
 * Makes, shows, hides, sizes, places and drags the panel's window, with the steps on the window
 * taken through a PanelWindowOps so that they can run on another set of functions. The first show
 * makes the window at its saved or default place; a later one reuses it. A drag runs on a thread
 * of its own and stores its end place in the panel layout, which the next creation reads. The
 * flags panel_creating and panel_dragging in PanelShared let one creation and one drag run at a
 * time, so each way out after taking one has to clear it.
 */
#include "panel/panel_window.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include <QWidget>

#include "app_dir.h"
#include "common/files.h"
#include "overlay/drag_math.h"
#include "panel/move_hint.h"
#include "panel/overlay_toggle.h"
#include "panel/panel_layout.h"
#include "panel/panel_model.h"
#include "platform/monitors.h"
#include "settings/section_store.h"
#include "supervisor/tick_duties.h"
#include "webview/commands.h"
#include "webview/window.h"

using json = nlohmann::json;

namespace {

constexpr const char* kPanelTitle = "Ombrik Overlay Panel";
// The `&&` keeps the script from failing while the page has not defined its object yet; the wake
// is then simply skipped.
constexpr const char* kWakeHook = "window.OmbrikPanel && OmbrikPanel.wake()";

// A scale of 0 (unknown), a negative one, NaN or infinity counts as 1.0, so sizes computed with it
// stay finite and above zero.
double usable_scale(double s) { return std::isfinite(s) && s > 0 ? s : 1.0; }

// Both results are dropped on purpose: a state file that cannot be written must not stop the panel
// from being shown or hidden.
void write_panel_state(const std::filesystem::path& app_dir, bool open) {
  // A plain write in place: the Stream Deck plugin polls this file.
  const auto dir = settings_dir_of(app_dir);
  (void)create_private_dirs(dir);
  (void)write_file_synced(dir / "panel-state.json", panel_state_file_text(open, unix_ms_now()));
}

// A missing key, a text or a fraction such as 2.5 gives none.
std::optional<int64_t> layout_int(const json& layout, const char* key) {
  const auto it = layout.find(key);
  if (it == layout.end()) return std::nullopt;
  // The JSON library counts unsigned numbers as integers too, so they are taken first: a value
  // above the int64 maximum would turn negative if it were read as signed.
  if (it->is_number_integer() && it->is_number_unsigned()) {
    const uint64_t u = it->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  return std::nullopt;
}

// The comparisons are strict, so a rectangle that merely touches the monitor's edge does not
// overlap it.
bool overlaps(int64_t x, int64_t y, int64_t w, int64_t h, const MonitorRect& m) {
  return std::min<int64_t>(x + w, m.right) > std::max<int64_t>(x, m.left) &&
         std::min<int64_t>(y + h, m.bottom) > std::max<int64_t>(y, m.top);
}

}  // namespace

// On a main monitor 1920 wide at scale 1.5 the panel is 390 wide, so x is (1920 - 390) / 2 = 765
// from its left edge.
Point default_panel_position(const MonitorList& monitors, double scale) {
  const auto main = main_monitor(monitors);
  if (!main) return {40, 40};
  const auto w = static_cast<int64_t>(kPanelW * usable_scale(scale));
  const int64_t x = main->left + (main->width() - w) / 2;
  return {static_cast<int32_t>(x), static_cast<int32_t>(int64_t{main->top} + 40)};
}

std::optional<Point> saved_panel_position(const json& layout, const MonitorList& monitors) {
  const auto x = layout_int(layout, "x");
  const auto y = layout_int(layout, "y");
  const auto main = main_monitor(monitors);
  if (!x || !y || !main) return std::nullopt;
  // Far off values cannot touch a monitor; they are refused before any sum.
  if (std::abs(*x) > kPlaceLimit * 100 || std::abs(*y) > kPlaceLimit * 100) return std::nullopt;
  // Tests a 40 x 20 patch near the panel's top left corner, so that a part of the title bar to
  // drag by stays in reach. With a main monitor from 0 to 1920, x = 1899 is accepted, as the patch
  // starts at 1919, and x = 1900 is refused. A panel dropped on another monitor fails here and
  // opens at the default place.
  if (!overlaps(*x + 20, *y + 10, 40, 20, *main)) return std::nullopt;
  return Point{static_cast<int32_t>(*x), static_cast<int32_t>(*y)};
}

// A size that is not finite falls to the minimum. Limits apply to the CSS size, before scaling: a
// width of 300.2 at scale 1.25 is 375.25 and becomes 376, so the page is not cut by a fraction of
// a pixel.
Rect panel_fit_size(double w, double h, double scale) {
  const double s = usable_scale(scale);
  const double cw = std::isfinite(w) ? std::clamp(w, 120.0, 800.0) : 120.0;
  const double ch = std::isfinite(h) ? std::clamp(h, 30.0, 1600.0) : 30.0;
  return {0, 0, static_cast<int32_t>(std::ceil(cw * s)), static_cast<int32_t>(std::ceil(ch * s))};
}

// The monitor is chosen by a point in the middle of the title bar, 10 px below the top. On a 1920
// x 1080 monitor at the origin, a 260 x 420 panel dropped at (1700, 900) ends at (1660, 660). The
// left and top limits come last, so a panel larger than the monitor keeps its top left corner on
// it.
Point panel_drop_position(int32_t x, int32_t y, int32_t w, int32_t h, const MonitorList& monitors) {
  const auto m = monitor_at_point(static_cast<int32_t>(int64_t{x} + w / 2), static_cast<int32_t>(int64_t{y} + 10),
                                  monitors);
  if (!m) return {x, y};
  int64_t nx = x, ny = y;
  if (nx + w > m->right) nx = int64_t{m->right} - w;
  nx = std::max<int64_t>(nx, m->left);
  const int64_t th = std::min<int64_t>(h, m->height());
  if (ny + th > m->bottom) ny = int64_t{m->bottom} - th;
  ny = std::max<int64_t>(ny, m->top);
  return {static_cast<int32_t>(nx), static_cast<int32_t>(ny)};
}

// The size is cut to the area before the place is worked out, so that both edges can fit. In an
// area of 1920 x 1040 at the origin, a 260 x 420 panel at (1700, 800) goes to (1660, 620). A
// window past the left or top edge is brought back as well.
Rect panel_fit_place(const Rect& now, const Rect& size, const MonitorList& work_areas) {
  Rect out{now.x, now.y, size.w, size.h};
  const auto a = monitor_at_point(static_cast<int32_t>(int64_t{now.x} + now.w / 2),
                                  static_cast<int32_t>(int64_t{now.y} + 10), work_areas);
  if (!a) return out;
  out.w = static_cast<int32_t>(std::min<int64_t>(size.w, a->width()));
  out.h = static_cast<int32_t>(std::min<int64_t>(size.h, a->height()));
  out.x = static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(now.x, int64_t{a->right} - out.w), a->left));
  out.y = static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(now.y, int64_t{a->bottom} - out.h), a->top));
  return out;
}

int panel_select_next(int index, int step, const std::vector<int>& display_rows) {
  if (display_rows.empty()) return index;
  const auto n = static_cast<int>(display_rows.size());
  const auto at = std::find(display_rows.begin(), display_rows.end(), index);
  if (at == display_rows.end()) return step > 0 ? display_rows.front() : display_rows.back();
  const int pos = static_cast<int>(at - display_rows.begin());
  // In C++ the remainder of a negative number is negative, hence the added n and the second
  // remainder. With rows {2, 5, 7}, index 2 and step -1, the position is (-1 % 3 + 3) % 3 = 2,
  // which is row 7.
  return display_rows[static_cast<size_t>(((pos + step) % n + n) % n)];
}

// Put together by hand because a boolean and an integer need no JSON escaping; a text member added
// here would.
std::string panel_state_file_text(bool open, int64_t ts_ms) {
  return std::string("{\"open\":") + (open ? "true" : "false") + ",\"ts\":" + std::to_string(ts_ms) + "}";
}

// Built once, on first use, and kept until the process ends. The functions hold no window: each
// looks it up by its label when called, so they stay valid when the window is made later, and do
// nothing or give their starting value while there is none.
const PanelWindowOps& system_panel_window() {
  static const PanelWindowOps ops = [] {
    PanelWindowOps o;
    const auto on_window = [](const std::function<void(platform::NativeWindow)>& work) {
      const auto window = webview::find_window(kPanelLabel);
      return window && window->run_native(work);
    };
    o.exists = [] { return webview::find_window(kPanelLabel).has_value(); };
    o.create = [on_window](const std::filesystem::path& storage, int32_t x, int32_t y) -> Status {
      auto built = floating_window(std::string(kPanelLabel), "panel.html", kPanelTitle, kPanelW, kPanelH)
                       .storage(storage.string())
                       .build();
      if (!built) return Error{built.error()};
      on_window([&](platform::NativeWindow w) { platform::move_window(w, x, y); });
      return ok_status();
    };
    o.scale = [on_window] {
      // Stays 0 without a window, which usable_scale turns into 1.0. The callback writes to a
      // local by reference, so it must have finished when the run returns; the other readers here
      // rely on the same.
      double s = 0;
      on_window([&](platform::NativeWindow w) { s = platform::scale_factor(w); });
      return s;
    };
    o.visible = [] {
      bool v = false;
      if (const auto window = webview::find_window(kPanelLabel)) window->run([&](QWidget* w) { v = w->isVisible(); });
      return v;
    };
    o.show = [on_window] {
      on_window([](platform::NativeWindow w) {
        platform::set_topmost(w);
        platform::show_no_activate(w);
      });
    };
    o.hide = [on_window] { on_window([](platform::NativeWindow w) { platform::hide_window(w); }); };
    o.eval = [](const std::string& script) { webview::eval_in_window(kPanelLabel, script); };
    o.rect = [on_window] {
      std::optional<Rect> r;
      on_window([&](platform::NativeWindow w) { r = platform::window_rect(w); });
      return r;
    };
    o.move = [on_window](int32_t x, int32_t y) {
      on_window([&](platform::NativeWindow w) { platform::move_window(w, x, y); });
    };
    o.resize = [on_window](int32_t w, int32_t h) {
      on_window([&](platform::NativeWindow handle) { platform::resize_window(handle, w, h); });
    };
    o.make_tool = [on_window] {
      // The handle is copied out so that pinning is prevented after the window's callback has
      // ended; 0 means there is no handle, and both steps are skipped.
      platform::NativeWindow handle = 0;
      on_window([&](platform::NativeWindow w) {
        handle = w;
        if (handle) platform::make_tool_window(w);
      });
      if (handle) platform::prevent_window_pinning(handle);
    };
    o.pointer = [] { return platform::pointer_state(); };
    o.monitors = [] { return platform::enum_monitor_rects(); };
    o.work_areas = [] { return platform::enum_work_areas(); };
    o.sleep = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
    o.now = [] { return std::chrono::steady_clock::now(); };
    return o;
  }();
  return ops;
}

bool is_panel_visible(const PanelWindowOps& ops) { return ops.exists() && ops.visible(); }

// Answers whether the panel is open afterwards. A window that exists is shown and its page woken;
// otherwise this call makes one, unless another thread is already doing so.
bool show_overlay_panel(PanelShared& sh, std::string_view reason, const PanelWindowOps& ops) {
  advance_panel_revision(sh);
  // Opened from Home or at start, the panel stays; opened by a key, it may hide itself.
  if (reason == "button" || reason == "start") {
    set_panel_stay_open(sh, true);
  } else if (!is_panel_visible(ops)) {
    // Reset only when the panel is not visible: a key pressed while a panel opened from Home is on
    // screen must not make it start hiding itself.
    set_panel_stay_open(sh, false);
  }

  if (ops.exists()) {
    ops.show();
    ops.eval(kWakeHook);
    // Asked again after the show, so that the file, the log and the answer carry the window's real
    // state and not the request.
    const bool open = ops.visible();
    write_panel_state(sh.app_dir, open);
    applog::log_info(sh.log, "panel", {{"open", open}, {"why", reason}});
    return open;
  }
  // Made once: a show while another thread makes it answers that it is not open yet.
  if (sh.panel_creating.exchange(true)) return false;
  const MonitorList monitors = ops.monitors();
  const auto saved = saved_panel_position(read_panel_layout(sh.app_dir), monitors);
  // The window's scale cannot be read before the window exists, so the default place is first
  // computed for 1.0.
  Point pos = saved.value_or(default_panel_position(monitors, 1.0));
  // The control window's profile: the panel's pages share its stored values.
  if (Status made = ops.create(control_storage_dir(sh.app_dir), pos.x, pos.y); !made) {
    applog::log_error(sh.log, "panel_failed", {{"err", made.error()}});
    // Without this, one failed creation would make later shows answer false for the rest of the
    // run.
    sh.panel_creating.store(false);
    return false;
  }
  // Now the real scale is known and the default is centred again: on a monitor 1920 wide at scale
  // 1.5, x goes from 830 to 765. A saved place is in device pixels and needs no correction.
  if (!saved) pos = default_panel_position(monitors, usable_scale(ops.scale()));
  ops.move(pos.x, pos.y);
  // Done before the show, so the window is already a tool window when it first appears.
  ops.make_tool();
  ops.show();
  write_panel_state(sh.app_dir, true);
  applog::log_info(sh.log, "panel", {{"open", true}, {"why", reason}, {"x", pos.x}, {"y", pos.y}, {"made", true}});
  sh.panel_creating.store(false);
  return true;
}

// Without a window nothing is written or logged. The stay-open flag is left alone; the next show
// by a key clears it.
void hide_overlay_panel(PanelShared& sh, std::string_view reason, const PanelWindowOps& ops) {
  if (!ops.exists()) return;
  ops.hide();
  const bool open = ops.visible();
  write_panel_state(sh.app_dir, open);
  // The panel page names its own reason.
  applog::log_info(sh.log, "panel", {{"open", open}, {"why", applog::cut_page_text(reason)}});
}

void toggle_overlay_panel(PanelShared& sh, std::string_view reason, const PanelWindowOps& ops) {
  if (is_panel_visible(ops)) {
    hide_overlay_panel(sh, reason, ops);
  } else {
    show_overlay_panel(sh, reason, ops);
  }
}

// Asks for a resize or a move only where the value differs, so a page that reports the same size
// again causes no window change. When the window's place cannot be read, only the size is set.
void panel_fit(double w, double h, const PanelWindowOps& ops) {
  if (!ops.exists()) return;
  const Rect size = panel_fit_size(w, h, ops.scale());
  const auto now = ops.rect();
  if (!now) {
    ops.resize(size.w, size.h);
    return;
  }
  const Rect to = panel_fit_place(*now, size, ops.work_areas());
  if (now->w != to.w || now->h != to.h) ops.resize(to.w, to.h);
  if (now->x != to.x || now->y != to.y) ops.move(to.x, to.y);
}

namespace {

// Keeps the distance between the window's corner and the pointer: with the window at x = 500 and
// the pointer at 560 it is -60, so a pointer at 700 puts the window at 640. The loop ends when the
// button is up, a stop is requested or the time limit has passed; in each case the place reached
// is fitted to a monitor and saved.
void panel_drag_loop(PanelShared& sh, const PanelWindowOps& ops, std::stop_token stop, Rect start,
                     platform::PointerState cursor) {
  const int64_t ox = int64_t{start.x} - cursor.x;
  const int64_t oy = int64_t{start.y} - cursor.y;
  const auto began = ops.now();
  int32_t x = start.x, y = start.y;
  while (!stop.stop_requested() && ops.now() - began < kPanelDragLimit) {
    const auto p = ops.pointer();
    if (p && !p->left_down) break;
    ops.sleep(kPanelDragPoll);
    // One failed reading does not end the drag. The sleep comes before this check, so repeated
    // failures cannot turn the loop into a busy one.
    if (!p) continue;
    const auto nx = static_cast<int32_t>(std::clamp<int64_t>(p->x + ox, -kPlaceLimit, kPlaceLimit));
    const auto ny = static_cast<int32_t>(std::clamp<int64_t>(p->y + oy, -kPlaceLimit, kPlaceLimit));
    if (nx != x || ny != y) {
      x = nx, y = ny;
      ops.move(x, y);
    }
  }
  const Point kept = panel_drop_position(x, y, start.w, start.h, ops.monitors());
  if (kept.x != x || kept.y != y) ops.move(kept.x, kept.y);
  const bool saved = update_panel_layout(sh, [&](json& layout) {
    layout["x"] = kept.x;
    layout["y"] = kept.y;
    return true;
  });
  applog::log_info(sh.log, "panel_dropped", {{"x", kept.x}, {"y", kept.y}, {"saved", saved}});
  // Cleared last, so that a new drag cannot begin while this one is still placing the window and
  // saving.
  sh.panel_dragging.store(false);
}

}  // namespace

// The window and pointer are read before the flag is taken, so those early returns have nothing to
// clear.
bool panel_drag_begin(PanelShared& sh, const PanelWindowOps& ops) {
  if (!ops.exists()) return false;
  const auto rect = ops.rect();
  const auto cursor = ops.pointer();
  if (!rect || !cursor) return false;
  if (sh.panel_dragging.exchange(true)) return false;
  Rect start = *rect;
  // Without a usable size the drop is worked out for a panel of 260 x 300.
  if (start.w <= 0 || start.h <= 0) start.w = kPanelW, start.h = 300;
  // The operations are copied because the thread outlives this call. The shared state is held by
  // reference, so it must stay alive until the thread has ended.
  const Status started = sh.threads.start("panel_drag", [&sh, ops, start, c = *cursor](std::stop_token stop) {
    panel_drag_loop(sh, ops, stop, start, c);
  });
  if (!started) {
    // The loop, which normally clears the flag, never ran.
    sh.panel_dragging.store(false);
    return false;
  }
  return true;
}

// The selection moves only when the panel is already visible; the first press just shows it, with
// the row selected before. Names without a row in the overlay table are left out of the steps.
void panel_select_step(PanelShared& sh, int step, const PanelWindowOps& ops) {
  if (is_panel_visible(ops)) {
    std::vector<int> rows;
    for (const std::string& name : panel_display_names(read_panel_layout(sh.app_dir), panel_built_names(sh.app_dir))) {
      if (const auto i = panel_row_index(name)) rows.push_back(*i);
    }
    set_panel_selected(sh, panel_select_next(sh.panel_selected.load(), step, rows));
  }
  show_overlay_panel(sh, step > 0 ? "next" : "previous", ops);
}

void toggle_selected_overlay(PanelShared& sh, const PanelWindowOps& ops) {
  const auto& table = panel_overlay_table();
  // The stored row is limited to the table before it is used as an index, which needs a table with
  // at least one row.
  const int index = std::clamp(sh.panel_selected.load(), 0, static_cast<int>(table.size()) - 1);
  overlay_toggle(sh, table[static_cast<size_t>(index)].name, SwitchMode::toggle, "panel key");
  show_overlay_panel(sh, "toggle selected", ops);
}

void open_panel_at_start(PanelShared& sh) {
  const Status started = sh.threads.start("panel_at_start", [&sh](std::stop_token stop) {
    // A stop during the delay ends the thread without showing the panel. The reason "start" makes
    // it stay open.
    if (sleep_unless_stopped(stop, kPanelAtStartDelay)) show_overlay_panel(sh, "start");
  });
  if (!started) applog::log_error(sh.log, "panel_failed", {{"err", started.error()}});
}

void add_panel_window_commands(webview::CommandTable& table, PanelHandle sh) {
  using webview::ArgKind;
  table.add({"panel_open", {}, [sh](const json&) -> Result<json> { return json(show_overlay_panel(*sh, "button")); }});
  // A missing or non-text reason is logged as "auto hide".
  table.add({"panel_close", {{"why", ArgKind::text, true}}, [sh](const json& args) -> Result<json> {
               const auto it = args.find("why");
               hide_overlay_panel(*sh, it != args.end() && it->is_string() ? it->get<std::string>() : "auto hide");
               return json(nullptr);
             }});
  table.add({"panel_fit", {{"w", ArgKind::number}, {"h", ArgKind::number}}, [](const json& args) -> Result<json> {
               panel_fit(args.at("w").get<double>(), args.at("h").get<double>());
               return json(nullptr);
             }});
  table.add({"panel_drag_begin", {}, [sh](const json&) -> Result<json> { return json(panel_drag_begin(*sh)); }});
}
