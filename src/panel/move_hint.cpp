/*
 * Builds the hint window hidden, places it by the scale read from the real window, then shows or
 * hides it by what published_moving says at that moment. Later calls find the window by its label,
 * and native work goes through run_native. The move_hint_creating mark stays set until the thread
 * is done or has failed to start.
 */
#include "panel/move_hint.h"

#include <cmath>

#include "overlay/browser_args.h"
#include "platform/monitors.h"
#include "platform/window.h"
#include "webview/window.h"

Point default_move_hint_position(const MonitorList& monitors, double scale) {
  const auto main = main_monitor(monitors);
  if (!main) return {40, 12};
  const double s = std::isfinite(scale) && scale > 0 ? scale : 1.0;
  // At scale 1.5 the bar is 900 px wide, so on a 1920 px monitor starting at 0 it begins at (1920
  // - 900) / 2 = 510. The 12 px gap below is not scaled.
  const int64_t w = static_cast<int64_t>(kMoveHintW * s);
  const int64_t x = main->left + (main->width() - w) / 2;
  return {static_cast<int32_t>(x), static_cast<int32_t>(int64_t{main->top} + 12)};
}

webview::WindowBuilder floating_window(std::string label, std::string page, std::string title, int32_t w, int32_t h) {
  webview::WindowBuilder b(std::move(label), std::move(page));
  b.title(std::move(title))
      .inner_size(w, h)
      .visible(false)
      .focused(false)
      .decorations(false)
      .transparent(true)
      .resizable(false)
      .always_on_top(true)
      .browser_args(build_browser_args());
  return b;
}

bool move_hint_exists() { return webview::find_window(kMoveHintLabel).has_value(); }

void show_move_hint(bool show) {
  const auto window = webview::find_window(kMoveHintLabel);
  if (!window) return;
  if (!show) {
    window->run_native([](platform::NativeWindow w) { platform::hide_window(w); });
    return;
  }
  window->run_native([](platform::NativeWindow w) {
    platform::set_topmost(w);
    platform::show_no_activate(w);
  });
  // The guard in the script makes this do nothing while the page has not defined the object yet.
  window->eval("window.OmbrikMoveHint && OmbrikMoveHint.wake()");
}

namespace {

void make_move_hint(PanelState& panel, const applog::Log& log) {
  const MonitorList monitors = platform::enum_monitor_rects();
  auto built = floating_window(kMoveHintLabel, "move_hint.html", "Ombrik move mode", kMoveHintW, kMoveHintH).build();
  if (!built) {
    applog::log_error(log, "move_hint_failed", {{"err", built.error()}});
    return;
  }
  const webview::WindowRef window = *built;
  // These defaults stay if the callback does not run; the steps that need a handle are then
  // skipped.
  double scale = 1.0;
  platform::NativeWindow handle = 0;
  window.run_native([&](platform::NativeWindow w) {
    scale = platform::scale_factor(w);
    handle = w;
  });
  const Point pos = default_move_hint_position(monitors, scale > 0 ? scale : 1.0);
  window.run_native([&](platform::NativeWindow w) {
    platform::move_window(w, pos.x, pos.y);
    if (handle) platform::make_tool_window(w);
  });
  if (handle) platform::prevent_window_pinning(handle);
  // The moving state may have changed while the window was made.
  const bool open = panel.published_moving.load();
  show_move_hint(open);
  applog::log_info(log, "move_hint", {{"open", open}, {"made", true}});
}

}  // namespace

void start_move_hint_thread(PanelShared& sh) {
  PanelState& panel = sh;
  const applog::Log log = sh.log;
  const Status started = sh.threads.start("move_hint", [&panel, log](std::stop_token) {
    make_move_hint(panel, log);
    // Cleared after a failed build too, so that a later update_move_state can try again.
    panel.move_hint_creating.store(false);
  });
  if (!started) {
    applog::log_error(log, "move_hint_failed", {{"err", started.error()}});
    // No thread runs to clear the mark, and leaving it set would block every later creation.
    panel.move_hint_creating.store(false);
  }
}
