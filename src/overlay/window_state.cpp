#include "overlay/window_state.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "overlay/overlay_slots.h"
#include "webview/window.h"

namespace {

std::string hex(uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

// A window mapped through the window manager shows up a moment later; the state
// logged after a repair should be the state it led to.
void wait_until_viewable(platform::NativeWindow window) {
  for (int i = 0; i < 25 && !platform::read_window_style(window).visible; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

struct Repair {
  platform::WindowStyle before;
  platform::WindowStyle after;
  bool restored = false;
};

// Finds the window and runs the repair on the event loop's thread; none when the
// window is gone. A window that hide all hid is only read: its styles are put back when
// hide all ends, by the show that ends it.
std::optional<Repair> repair_window(const webview::WindowRef& window, const KeptHidden& kept) {
  Repair r;
  bool had_handle = false;
  const bool ran = window.run_native([&](platform::NativeWindow w) {
    if (!w) return;
    had_handle = true;
    r.before = platform::read_window_style(w);
    r.restored = !(kept.hide_all && !r.before.visible) && restore_window_style(w, kept);
    r.after = platform::read_window_style(w);
  });
  if (!ran || !had_handle) return std::nullopt;
  return r;
}

}  // namespace

applog::Fields style_snapshot(const platform::WindowStyle& style, std::string_view suffix) {
  const std::string s(suffix);
  return {{"visible" + s, style.visible}, {"style" + s, hex(style.style)}, {"exstyle" + s, hex(style.exstyle)}};
}

bool window_style_sound(const platform::WindowStyle& style) {
  return style.visible && (style.exstyle & kGuardedExStyle) == kGuardedExStyle;
}

KeptHidden kept_hidden_now() {
  const OverlayFlags& f = overlay_flags();
  return {.hide_all = f.hidden_by_hide_all.load(), .page_draws_nothing = f.page_draws_nothing.load()};
}

RepairSteps plan_window_repair(const platform::WindowStyle& style, const KeptHidden& kept) {
  RepairSteps out;
  out.tool_window = (style.exstyle & kRequiredExStyle) != kRequiredExStyle;
  if (kept.any() && !style.visible) {
    // Out of sight on purpose: only the styles are put back.
    out.topmost = out.tool_window || (style.exstyle & platform::kWsExTopmost) == 0;
    return out;
  }
  if (!out.tool_window && window_style_sound(style)) return out;
  out.topmost = true;
  out.show = !style.visible;
  return out;
}

bool restore_window_style(platform::NativeWindow window, const KeptHidden& kept) {
  const RepairSteps steps = plan_window_repair(platform::read_window_style(window), kept);
  if (!steps.any()) return false;
  if (steps.tool_window) platform::make_tool_window(window);
  if (steps.topmost) platform::set_topmost(window);
  if (steps.show && !platform::read_window_style(window).visible) {
    platform::show_no_activate(window);
    wait_until_viewable(window);
  }
  return true;
}

void log_window_state(std::string_view label, const applog::Log& log, std::string_view why) {
  const auto window = webview::find_window(label);
  if (!window) return;
  // The program's own show: only hide all keeps the window hidden here.
  const auto r = repair_window(*window, {.hide_all = overlay_flags().hidden_by_hide_all.load()});
  if (!r) return;
  applog::Fields fields{{"why", why}, {"restored", r->restored}};
  for (auto& f : style_snapshot(r->before)) fields.push_back(std::move(f));
  for (auto& f : style_snapshot(r->after, "_after")) fields.push_back(std::move(f));
  if (r->restored) {
    applog::log_warn(log, "window_restored", fields);
  } else {
    applog::log_info(log, "window_state", fields);
  }
}

void style_fix_loop(const applog::Log& log, std::string label) {
  // Hidden by hide all, or being shown again by the program itself: nothing to repair.
  const auto ours = [] { return overlay_flags().hidden_by_hide_all.load() || overlay_flags().own_show.load() > 0; };
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto window = webview::find_window(label);
    if (!window) continue;
    if (ours()) continue;
    platform::WindowStyle now;
    if (!window->run_native([&](platform::NativeWindow w) { now = platform::read_window_style(w); })) continue;
    // Asked again: a control line may have begun its own show while the style was read.
    if (!plan_window_repair(now, kept_hidden_now()).any() || ours()) continue;
    const auto r = repair_window(*window, kept_hidden_now());
    if (!r) continue;
    applog::Fields fields{{"note", "toolkit rewrote the window styles or hid the window; restored"},
                          {"edit", overlay_flags().overlay_editing.load()}};
    for (auto& f : style_snapshot(r->before)) fields.push_back(std::move(f));
    for (auto& f : style_snapshot(r->after, "_after")) fields.push_back(std::move(f));
    applog::log_warn(log, "style_fix", fields);
  }
}
