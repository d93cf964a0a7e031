/*
 * Builds the control window, puts it back at its stored place, records its moves and switches it
 * between Home and the settings pages. A Qt event filter reads the window's facts in native pixels
 * and hands them to the placement code, which patches the live settings record. The flag
 * settings_page_shown steers this: while set, sizes go to the settings pages' own store and
 * closing leads back to Home; while clear, they go to the control_* members and closing starts the
 * shutdown. A page switch keeps a fixed order: read the facts, flip the flag, resize, then load
 * the page.
 */
#include "shell/control_window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <QCloseEvent>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>
#include <QUrl>
#include <QWebEngineView>

#include "hotkeys/key_capture.h"
#include "app_dir.h"
#include "build_info.h"
#include "common/saturate.h"
#include "overlay/browser_args.h"
#include "overlay/sim_process.h"
#include "platform/monitors.h"
#include "platform/window.h"
#include "settings/section_store.h"
#include "settings/shell_settings_save.h"
#include "shell/quit.h"
#include "shell/settings_pages.h"
#include "webview/asset_scheme.h"
#include "webview/window.h"

using json = nlohmann::json;

namespace {

int64_t unix_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// One patch of the live record, saved as a whole; the live record changes only when
// the file was written.
bool patch_live_settings(SettingsShared& sh, const json& patch) {
  // Held from the copy to the swap, so a second patch starts from the result of the first.
  // settings_lock is taken here just for the assignment, after the file write, so readers don't
  // wait on the disk.
  std::lock_guard save_lock(sh.settings_save_lock);
  const ShellSettings next = settings_apply_patch(copy_settings(sh), patch);
  // Returns before the swap, leaving the live record as it was. Unlike settings_patch_and_save,
  // this neither logs the failure nor signals kShellTopic; callers log their own successes.
  if (!save_shell_settings(settings_dir_of(sh.app_dir), next)) return false;
  std::lock_guard lock(sh.settings_lock);
  sh.settings = next;
  return true;
}

// The keyboard goes back to the sim's window when the window is minimised.
bool focus_sim_window() {
  const std::vector<uint32_t> sims = sim_processes();
  if (sims.empty()) return false;
  const platform::NativeWindow window = platform::find_process_window(sims);
  // A window of 0 means the sim runs but has no window to be found, and counts as not focused.
  return window != 0 && platform::bring_to_foreground(window);
}

// Turns the window's Qt events into placement saves, the minimise action and the close decision.
// It runs on the event loop, so the slow parts of minimising and of going back to Home are started
// on threads that hold their own SharedHandle.
class ControlEvents : public QObject {
 public:
  ControlEvents(SharedHandle sh, QObject* parent) : QObject(parent), sh_(std::move(sh)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = qobject_cast<QWidget*>(watched);
    // Once the shutdown has begun, events pass through untouched: nothing more is stored, and a
    // close is no longer held back.
    if (!window || sh_->shutting_down.load()) return QObject::eventFilter(watched, event);
    switch (event->type()) {
      // Both lead to one handler because a minimise, a maximise and a plain resize are told apart
      // by the facts read there, not by the event type.
      case QEvent::Resize:
      case QEvent::WindowStateChange:
        resized(window);
        break;
      case QEvent::Move:
        save_control_placement(*sh_, read_control_facts(window), false, sh_->control, unix_ms());
        break;
      case QEvent::Close:
        closed(window, static_cast<QCloseEvent*>(event));
        // True stops the event here, so the widget's own close handling never runs; closed() has
        // already marked the event ignored, which keeps the window open.
        return true;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void resized(QWidget* window) {
    const ControlWindowFacts facts = read_control_facts(window);
    // Anything but a known minimise is treated as a placement change. A minimised window skips the
    // save and goes on to the tray and focus steps.
    if (!facts.minimized || !*facts.minimized) {
      save_control_placement(*sh_, facts, false, sh_->control, unix_ms());
      return;
    }
    if (minimized_logged_) return;  // one minimise gives several state events
    minimized_logged_ = true;
    const bool to_tray = copy_settings(*sh_).minimize_to_tray;
    if (to_tray) platform::hide_window(webview::native_handle(window));
    // The look for the sim reads the process list: off the event loop.
    SharedHandle sh = sh_;
    (void)sh->threads.start("ombrik-tosim", [sh, to_tray](std::stop_token) {
      const bool focus_to_sim = focus_sim_window();
      applog::log_info(sh->log, "control_window_minimized", {{"to_tray", to_tray}, {"focus_to_sim", focus_to_sim}});
    });
  }

  void closed(QWidget* window, QCloseEvent* event) {
    // The window stays until the shutdown ends the application.
    event->ignore();
    SharedHandle sh = sh_;
    // The facts are read here, while the window is still visible, because a hidden window's place
    // would be turned down by save_control_placement.
    const CloseOutcome outcome = control_close_requested(
        *sh, read_control_facts(window), sh->control, unix_ms(),
        [sh] {
          // The switch reads and writes files: off the event loop.
          (void)sh->threads.start("ombrik-tohome", [sh](std::stop_token) { open_settings_window(sh, "home", false); });
        },
        [sh] { begin_shutdown(sh, "close"); });
    // Hidden at once so the user sees the window go while the shutdown is still working. On the
    // way back to Home it stays visible.
    if (outcome == CloseOutcome::shutdown) platform::hide_window(webview::native_handle(window));
  }

 public:
  // Called by RestoreWatch; without it the second minimise of a session would neither hide the
  // window to the tray nor give the focus to the sim.
  void restored() { minimized_logged_ = false; }

 private:
  SharedHandle sh_;
  bool minimized_logged_ = false;
};

// Clears the once-per-minimise guard when the window comes back.
class RestoreWatch : public QObject {
 public:
  RestoreWatch(ControlEvents* events, QObject* parent) : QObject(parent), events_(events) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show) {
      // State changes also arrive when the window becomes minimised, so the guard is cleared only
      // if it isn't minimised now.
      if (auto* w = qobject_cast<QWidget*>(watched); w && !w->isMinimized()) events_->restored();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // Not owned. Both filters are children of the same widget and are destroyed with it.
  ControlEvents* events_;
};

}  // namespace

std::string control_window_title() {
  return std::string("Ombrik Beta ") + build_info::version + " (" + build_info::revision + ")";
}

// The stored Home rectangle in native pixels, or nothing when none was saved or either side is
// below kControlMinSaved; the caller then falls back to the default size, centred.
std::optional<WindowRect> saved_control_rect(const ShellSettings& s) {
  if (!s.control_saved || s.control_w < kControlMinSaved || s.control_h < kControlMinSaved) return std::nullopt;
  return WindowRect{s.control_x, s.control_y, s.control_w, s.control_h};
}

// Fits a rectangle onto the monitors. A saved one is used if the point 40 right and 20 below its
// corner lies on a monitor; otherwise the default size is centred on the primary. Example on a
// monitor of 0..1920 by 0..1080: saved 1500,100 at 800x600 probes 1540,120, which is inside; 1500
// + 800 passes 1920, so x becomes 1120, and y stays 100.
std::optional<WindowRect> restore_control_rect(const std::optional<WindowRect>& saved, int64_t default_w,
                                                int64_t default_h, const MonitorList& monitors) {
  if (saved) {
    // Widened to 64 bits first, so a stored coordinate near the 32-bit limit can't overflow in the
    // sums below.
    const int64_t px = int64_t{saved->x} + 40;
    const int64_t py = int64_t{saved->y} + 20;
    for (const MonitorRect& m : monitors) {
      // Right and bottom edges are exclusive, so a point on the border of two adjoining monitors
      // belongs to just one of them.
      if (!(m.left <= px && px < m.right && m.top <= py && py < m.bottom)) continue;
      // The monitor's size wins over the 320 by 240 floor: on a monitor narrower than 320 the
      // window takes the monitor's width.
      const int64_t w = std::min<int64_t>(std::max<int64_t>(saved->w, 320), m.width());
      const int64_t h = std::min<int64_t>(std::max<int64_t>(saved->h, 240), m.height());
      int64_t x = saved->x;
      // Measured from the monitor's left edge when x lies further left. With x = -30 the probe is
      // at 10, still inside a monitor starting at 0; the next line then moves x to 0.
      if (m.right < w + std::max<int64_t>(m.left, x)) x = m.right - w;
      x = std::max<int64_t>(x, m.left);
      int64_t y = saved->y;
      if (m.bottom < h + std::max<int64_t>(m.top, y)) y = m.bottom - h;
      y = std::max<int64_t>(y, m.top);
      return WindowRect{sat32(x), sat32(y), static_cast<uint32_t>(std::max<int64_t>(w, 0)),
                         static_cast<uint32_t>(std::max<int64_t>(h, 0))};
    }
  }
  // With no monitor to fit to there is no answer, and the callers leave the window where it is.
  if (monitors.empty()) return std::nullopt;
  // The first monitor stands in when none is marked primary.
  const MonitorRect* m = &monitors.front();
  for (const MonitorRect& candidate : monitors) {
    if (candidate.primary) {
      m = &candidate;
      break;
    }
  }
  // Leaves 48 pixels of the monitor free in each direction, but never goes below 1. A default of
  // 1400x900 on a 1280x720 monitor becomes 1232x672, placed 24 from the left and 24 from the top.
  const int64_t w = std::min<int64_t>(std::max<int64_t>(default_w, 320), std::max<int64_t>(1, m->width() - 48));
  const int64_t h = std::min<int64_t>(std::max<int64_t>(default_h, 240), std::max<int64_t>(1, m->height() - 48));
  const int64_t half_x = (m->width() - w) / 2;
  const int64_t half_y = (m->height() - h) / 2;
  const int64_t x = half_x < 1 ? m->left : m->left + half_x;
  const int64_t y = half_y < 1 ? m->top : m->top + half_y;
  return WindowRect{sat32(x), sat32(y), static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
}

// A snapshot of the window for the placement code, which needs no widget itself. A null widget
// gives a record with every fact unset. Must run on the event loop, as it reads the widget.
ControlWindowFacts read_control_facts(QWidget* window) {
  ControlWindowFacts f;
  if (!window) return f;
  f.minimized = window->isMinimized();
  f.maximized = window->isMaximized();
  f.visible = window->isVisible();
  // Turns Qt's units into native pixels: at a scale of 1.5, a size of 800x600 is reported as
  // 1200x900. The stored rectangle and the monitor rectangles are compared in those pixels.
  const double dpr = platform::scale_factor(webview::native_handle(window));
  // Qt gives the frame's top-left and the inner size, in its scaled units.
  const QPoint pos = window->pos();
  const QSize size = window->size();
  f.outer_pos = std::make_pair(sat32(std::llround(pos.x() * dpr)), sat32(std::llround(pos.y() * dpr)));
  f.inner_size = std::make_pair(static_cast<uint32_t>(std::max<int64_t>(0, std::llround(size.width() * dpr))),
                                static_cast<uint32_t>(std::max<int64_t>(0, std::llround(size.height() * dpr))));
  return f;
}

// Writes the maximised flag alone, so the stored rectangle survives for the time the window is no
// longer maximised. The early return matters because this is reached on many resize and move
// events, and each write saves the whole record.
void save_control_maximized(SettingsShared& sh, bool on) {
  if (copy_settings(sh).control_max == on) return;
  if (patch_live_settings(sh, json{{"control_max", on}})) {
    applog::log_info(sh.log, "control_window_maximized", {{"on", on}});
  }
}

// Decides what an event is worth storing. A settings page never touches Home's rectangle; its size
// goes to the settings_page_size callback. For Home, throttled, minimised, hidden and very small
// windows are dropped, a maximised one stores its flag only, and the rest is saved if it differs
// from the record.
void save_control_placement(SettingsShared& sh, const ControlWindowFacts& facts, bool force,
                            ControlWindowState& control, int64_t now_ms) {
  ControlPlacementMemory& memory = control.placement;
  const bool max = facts.maximized.value_or(false);
  if (control.settings_page_shown.load()) {
    if (facts.minimized.value_or(false)) {
      save_control_maximized(sh, max);
      return;
    }
    // The callback is set by create_control_window and may be empty before that. A maximised size
    // is not remembered, since it says nothing about the size the user chose.
    if (!max && facts.outer_pos && facts.inner_size && memory.settings_page_size) {
      memory.settings_page_size(facts.outer_pos->first, facts.outer_pos->second, facts.inner_size->first,
                                facts.inner_size->second);
    }
    save_control_maximized(sh, max);
    return;
  }
  // The first save of a run passes, as last_ms is still unset. Later events inside the interval
  // are dropped rather than postponed, so the end of a drag may go unsaved until the next event or
  // the forced save on closing.
  if (!force && memory.last_ms) {
    const int64_t since = std::max<int64_t>(0, now_ms - *memory.last_ms);
    if (since < kPlacementThrottleMs) return;
  }
  if (facts.minimized.value_or(false) || (facts.visible && !*facts.visible)) return;
  if (max) {
    save_control_maximized(sh, true);
    return;
  }
  if (!facts.outer_pos || !facts.inner_size) return;
  const auto [x, y] = *facts.outer_pos;
  const auto [w, h] = *facts.inner_size;
  if (w < 100 || h < 100) return;
  // Set before the comparison and the write, so the throttle also spaces out calls that find
  // nothing new or fail to save.
  memory.last_ms = now_ms;
  const ShellSettings s = copy_settings(sh);
  if (s.control_saved && s.control_x == x && s.control_y == y && s.control_w == w && s.control_h == h) return;
  const json patch = {{"control_saved", true}, {"control_x", x},   {"control_y", y},
                      {"control_w", w},        {"control_h", h},   {"control_max", false}};
  if (patch_live_settings(sh, patch)) {
    applog::log_info(sh.log, "control_window_place", {{"x", x}, {"y", y}, {"w", w}, {"h", h}});
  }
}

CloseOutcome control_close_requested(SettingsShared& sh, const ControlWindowFacts& facts,
                                     ControlWindowState& control, int64_t now_ms,
                                     const std::function<void()>& show_home,
                                     const std::function<void()>& shutdown) {
  // Closing a settings page is only a step back: nothing is stored as Home's place and the
  // shutdown callback is not called.
  if (control.settings_page_shown.load()) {
    if (show_home) show_home();
    applog::log_info(sh.log, "settings_closed_to_home");
    return CloseOutcome::back_to_home;
  }
  // Forced past the throttle, and done before the shutdown starts, because this is the last chance
  // to store where the window stands.
  save_control_placement(sh, facts, true, control, now_ms);
  if (shutdown) shutdown();
  return CloseOutcome::shutdown;
}

// Creates the window hidden, places it, shows it and only then attaches the event filters. Returns
// an error only when the window can't be built; a missing monitor just leaves it at its built
// size.
Status create_control_window(SharedHandle sh, const ShellSettings& settings) {
  // Captures a copy of app_dir instead of the handle: the callback is stored inside the shared
  // state, and a handle in it would keep that state alive for ever.
  sh->control.placement.settings_page_size = [app_dir = sh->app_dir](int32_t x, int32_t y, uint32_t w,
                                                                       uint32_t h) {
    remember_settings_window_size(app_dir, platform::enum_work_areas(), x, y, w, h);
  };
  auto built = webview::WindowBuilder(kControlLabel, kControlPage)
                   .title(control_window_title())
                   .storage(control_storage_dir(sh->app_dir).string())
                   .inner_size(kControlWidth, kControlHeight)
                   .always_on_top(settings.control_on_top)
                   .visible(false)
                   // The chat player beeps from this window without a click.
                   .play_without_gesture(true)
                   .browser_args(build_browser_args())
                   .on_render_gone([log = sh->log](const webview::RenderGone& gone) {
                     applog::log_error(log, "control_page_gone",
                                       {{"status", gone.status}, {"code", gone.exit_code}, {"then", "reload"}});
                     return true;
                   })
                   .build();
  if (!built) return Error{built.error()};
  const webview::WindowRef window = *built;

  // The callback captures locals by reference, so this relies on run() finishing before it
  // returns.
  window.run([&](QWidget* w) {
    const platform::NativeWindow handle = webview::native_handle(w);
    const double scale = platform::scale_factor(handle);
    // A scale that isn't positive counts as 1, and the product is capped at the 32-bit maximum
    // before the cast, which would be undefined for a larger double.
    const auto default_w = static_cast<int64_t>(std::min(kControlWidth * (scale > 0 ? scale : 1.0), 2147483647.0));
    const auto default_h = static_cast<int64_t>(std::min(kControlHeight * (scale > 0 ? scale : 1.0), 2147483647.0));
    const std::optional<WindowRect> saved = saved_control_rect(settings);
    const std::optional<WindowRect> rect =
        restore_control_rect(saved, default_w, default_h, platform::enum_monitor_rects());
    if (rect) {
      platform::resize_window(handle, static_cast<int32_t>(std::min<uint32_t>(rect->w, INT32_MAX)),
                              static_cast<int32_t>(std::min<uint32_t>(rect->h, INT32_MAX)));
      platform::move_window(handle, rect->x, rect->y);
      applog::log_info(sh->log, "control_window_placed",
                       {{"x", rect->x}, {"y", rect->y}, {"w", rect->w}, {"h", rect->h}, {"saved", saved.has_value()},
                        {"maximized", settings.control_max}});
    }
    // Maximised only after the normal rectangle has been applied, so the window has that rectangle
    // to return to.
    if (settings.control_max) {
      w->showMaximized();
    } else {
      w->show();
    }
    // Events from here on are the user's: the placement above is not stored again.
    auto* events = new ControlEvents(sh, w);
    w->installEventFilter(events);
    // Qt calls the filter installed last first, so the guard is already cleared when ControlEvents
    // sees the same event.
    w->installEventFilter(new RestoreWatch(events, w));
  });
  return ok_status();
}

namespace {

// The window as it stood before a switch, in the toolkit's own units, to put back.
struct WindowBefore {
  QPoint pos;
  QSize size;
  QSize min_size;
};

// What the event loop reports before the page switches.
struct SwitchFacts {
  ControlWindowFacts facts;
  double scale = 1.0;
  WindowBefore before;
};

// Native pixels to Qt units, rounded up so that a minimum size never comes out smaller than asked:
// 1001 at a scale of 1.5 gives 668. The scale must be above zero, which open_settings_window
// ensures.
QSize logical_size(uint32_t w, uint32_t h, double scale) {
  return QSize(static_cast<int>(std::ceil(std::min<double>(w, INT32_MAX) / scale)),
               static_cast<int>(std::ceil(std::min<double>(h, INT32_MAX) / scale)));
}

int32_t as_i32(uint32_t v) { return static_cast<int32_t>(std::min<uint32_t>(v, INT32_MAX)); }

// Home's size where the window stands, when a Home placement is stored.
void back_to_home_size(QWidget* w, const ShellSettings& s, int32_t x, int32_t y) {
  // The settings page's minimum goes first, or it could keep the window from shrinking to Home's
  // size. Without a stored Home placement this is the only change made.
  w->setMinimumSize(0, 0);
  if (!s.control_saved || s.control_w < kControlMinSaved || s.control_h < kControlMinSaved) return;
  // Takes the stored size but the current corner, so the window doesn't jump back to where Home
  // was last left; it moves only if the fit requires it.
  const std::optional<WindowRect> rect = restore_control_rect(WindowRect{x, y, s.control_w, s.control_h},
                                                               kControlWidth, kControlHeight, platform::enum_monitor_rects());
  if (!rect) return;
  const platform::NativeWindow handle = webview::native_handle(w);
  platform::resize_window(handle, as_i32(rect->w), as_i32(rect->h));
  if (rect->x != x || rect->y != y) platform::move_window(handle, rect->x, rect->y);
}

// Stores the Home placement the window leaves, when it differs from the stored one.
void store_home_placement(SettingsShared& sh, int32_t x, int32_t y, uint32_t w, uint32_t h) {
  if (w < kControlMinSaved || h < kControlMinSaved) return;
  const ShellSettings s = copy_settings(sh);
  if (s.control_saved && s.control_x == x && s.control_y == y && s.control_w == w && s.control_h == h) return;
  // A failed write keeps the old keys; the page still switches.
  (void)patch_live_settings(sh, json{{"control_saved", true}, {"control_x", x}, {"control_y", y},
                                     {"control_w", w},        {"control_h", h}});
}

void size_for_settings_page(SettingsShared& sh, QWidget* w, int32_t x, int32_t y, double scale) {
  // Chosen from the work area at x, y and the sizes remembered earlier. No answer leaves both size
  // and minimum alone.
  const std::optional<SettingsWindowSize> size =
      settings_window_size(x, y, scale, platform::enum_work_areas(), read_settings_window_sizes(sh.app_dir));
  if (!size) return;
  w->setMinimumSize(logical_size(size->min_w, size->min_h, scale));
  const platform::NativeWindow handle = webview::native_handle(w);
  platform::resize_window(handle, as_i32(size->w), as_i32(size->h));
  if (size->move_to) platform::move_window(handle, size->move_to->first, size->move_to->second);
  applog::log_info(sh.log, "settings_window_sized",
                   {{"monitor", size->monitor}, {"w", size->w}, {"h", size->h}, {"remembered", size->remembered}});
}

// Switches the view to the page; false when its address cannot be read or resolved.
bool switch_page(QWidget* w, const std::string& file) {
  auto* view = qobject_cast<QWebEngineView*>(w);
  if (!view) return false;
  const QUrl current = view->url();
  if (!current.isValid() || current.isEmpty()) return false;
  const QString path = current.path();
  const QString wanted = QString::fromStdString(file);
  // Already on the page: success without a reload, so what the page holds is kept. The leading
  // slash keeps `a.html` from matching `/data.html`.
  if (path == "/" + wanted || path.endsWith("/" + wanted)) return true;
  // Resolved against the current address, so only the last part changes: `b.html` seen from
  // `/ui/a.html` becomes `/ui/b.html`. The result must still be one of the shell's own pages.
  const QUrl target = current.resolved(QUrl(wanted));
  if (!target.isValid() || !webview::is_own_page(target)) return false;
  // Loading goes on after this returns, so true means the switch was started, not that the page is
  // ready.
  view->load(target);
  return true;
}

// Brings the window up: fitted onto the monitors, raised, and on top only when asked.
void bring_to_front(QWidget* w, bool on_top) {
  if (w->isMinimized()) w->showNormal();
  w->show();
  const platform::NativeWindow handle = webview::native_handle(w);
  // Only the position is corrected, never the size. An 800x600 window at x = 5000 with a single
  // 1920x1080 monitor fails the probe and is moved to 560,240, the centre. A maximised window is
  // left alone.
  if (!w->isMaximized()) {
    if (const auto r = platform::window_rect(handle)) {
      const auto fitted =
          restore_control_rect(WindowRect{r->x, r->y, static_cast<uint32_t>(std::max(r->w, 0)),
                                           static_cast<uint32_t>(std::max(r->h, 0))},
                               r->w, r->h, platform::enum_monitor_rects());
      if (fitted && (fitted->x != r->x || fitted->y != r->y)) platform::move_window(handle, fitted->x, fitted->y);
    }
  }
  // Raising is how a window goes above the others here; the on-top flag stays as set.
  if (on_top) platform::set_topmost(handle);
  w->raise();
}

}  // namespace

// Switches the control window to the named page and resizes it when the switch crosses between
// Home and the settings pages. False means no window, no such page or a failed switch. With front
// set the window is raised and activated; otherwise it is activated only when the sim isn't
// running, so a race keeps its focus.
bool open_settings_window(const SharedHandle& sh, std::string_view name, bool front) {
  const auto window = webview::find_window(kControlLabel);
  if (!window) return false;
  const std::optional<std::string> file = settings_page_file(name);
  if (!file || !webview::own_page_exists(*file)) return false;
  const bool sim = sim_running();

  // Still empty after the call if the callback didn't run, which the check below takes as failure.
  // Everything later works from this snapshot, taken before any resize.
  std::optional<SwitchFacts> seen;
  window->run([&](QWidget* w) {
    if (w->isMinimized()) w->showNormal();
    w->show();
    SwitchFacts f;
    f.facts = read_control_facts(w);
    f.scale = platform::scale_factor(webview::native_handle(w));
    // Written as a negation so that NaN is replaced too; the scale is used as a divisor in
    // logical_size.
    if (!(f.scale > 0)) f.scale = 1.0;
    f.before = WindowBefore{w->pos(), w->size(), w->minimumSize()};
    seen = f;
  });
  if (!seen) return false;

  const bool to_settings = name != kHomePageName;
  // Flipped before any resize, so the events the resize causes are filed under the page being
  // opened. Flipped later, the settings page's size would be stored as Home's.
  const bool was_settings = sh->control.settings_page_shown.exchange(to_settings);
  const ControlWindowFacts& facts = seen->facts;
  bool sized = false;
  // A maximised window, or one with unknown facts, keeps its size through the switch. Going from
  // one settings page to another doesn't resize either, as neither branch below matches.
  if (facts.outer_pos && facts.inner_size && facts.maximized && !*facts.maximized) {
    const auto [x, y] = *facts.outer_pos;
    const auto [w, h] = *facts.inner_size;
    if (was_settings && !to_settings) {
      remember_settings_window_size(sh->app_dir, platform::enum_work_areas(), x, y, w, h);
      const ShellSettings s = copy_settings(*sh);
      window->run([&](QWidget* widget) { back_to_home_size(widget, s, x, y); });
      sized = true;
    } else if (!was_settings && to_settings) {
      // Home's place is stored from the snapshot before the window takes the settings size, so
      // back_to_home_size has it for the way back.
      store_home_placement(*sh, x, y, w, h);
      window->run([&](QWidget* widget) { size_for_settings_page(*sh, widget, x, y, seen->scale); });
      sized = true;
    }
  }
  applog::log_info(sh->log, "app_page", {{"page", std::string(name)}});

  bool switched = false;
  window->run([&](QWidget* w) { switched = switch_page(w, *file); });
  if (!switched) {
    // A switch that did not happen leaves the window as it was.
    sh->control.settings_page_shown.store(was_settings);
    if (sized) {
      window->run([&](QWidget* w) {
        // The old minimum comes back before the old size, since a larger settings minimum would
        // hold the window open.
        w->setMinimumSize(seen->before.min_size);
        w->resize(seen->before.size);
        w->move(seen->before.pos);
      });
    }
    return false;
  }
  // A key box on the page that went away cannot stop its capture any more.
  key_capture_end(sh->hotkeys, sh->log, "page");

  const bool on_top = copy_settings(*sh).control_on_top;
  window->run([&](QWidget* w) {
    if (front) bring_to_front(w, on_top);
    if (front || !sim) w->activateWindow();
  });
  if (front) applog::log_info(sh->log, "settings_to_front", {{"page", std::string(name)}, {"sim", sim}});
  return true;
}

// Registers the commands by which pages open settings pages and collect their mail. The callbacks
// hold weak references, so the table doesn't keep the shared state alive; once it is gone they
// answer false or an empty string.
void add_settings_page_commands(webview::CommandTable& table, const SharedHandle& sh) {
  std::weak_ptr<Shared> weak = sh;
  // A page is shown with the window in front; the shell may be ending meanwhile.
  auto show = [weak](std::string_view page) {
    const SharedHandle s = weak.lock();
    return s && open_settings_window(s, page, true);
  };
  table.add({"open_settings_page", {{"name", webview::ArgKind::text}}, [weak, show](const json& args) -> Result<json> {
               const SharedHandle s = weak.lock();
               if (!s) return json(false);
               const json newview = read_settings_section(settings_dir_of(s->app_dir), "newview");
               const auto on = newview.find("on");
               // A missing member or one of another kind, such as the string "true", counts as
               // off.
               const bool newview_on = on != newview.end() && on->is_boolean() && on->get<bool>();
               const bool shown = open_settings_page(s->page_mail, args.at("name").get<std::string>(), newview_on, show);
               // The page asked for (the New view's note, the Data Blocks pick) takes its mail on
               // the signal: a page already open is not shown again.
               s->changes.changed(kShellTopic);
               return json(shown);
             }});
  table.add({"open_current_settings", {{"name", webview::ArgKind::text}}, [show](const json& args) -> Result<json> {
               return json(open_current_settings(args.at("name").get<std::string>(), show));
             }});
  table.add({"open_relative_settings", {}, [show](const json&) -> Result<json> { return json(show("relative")); }});
  table.add({"open_standings_settings", {}, [show](const json&) -> Result<json> { return json(show("standings")); }});
  table.add({"newview_goto_take", {}, [weak](const json&) -> Result<json> {
               const SharedHandle s = weak.lock();
               // An empty string stands for the shared state being gone, so the page gets a string
               // either way.
               return json(s ? s->page_mail.newview_request.take() : std::string());
             }});
  table.add({"datablocks_pick_take", {}, [weak](const json&) -> Result<json> {
               const SharedHandle s = weak.lock();
               return json(s ? s->page_mail.datablocks_pick.take() : std::string());
             }});
}
