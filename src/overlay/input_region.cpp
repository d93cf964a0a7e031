/*
 * Turns the page's last fit, its report that it draws nothing, and move mode into the click region
 * of this process's window. The three click_area_ functions go through own_keeper to one shared
 * ClickAreaKeeper. Its update changes the kept area under the lock, recomputes the rectangles and
 * passes them to apply_to_own_window when they differ from what the window has.
 */
#include "overlay/input_region.h"

#include <string>

#include "overlay/overlay_slots.h"
#include "overlay/overlay_window.h"
#include "platform/window.h"
#include "webview/window.h"

// The order of the tests is the priority: move mode wins over hidden, and hidden wins over not yet
// fitted. Edges are left, top, right, bottom, so a content rectangle at 10,10 of 280x180 gives
// 10,10,290,190.
std::optional<std::vector<EdgeRect>> click_rects(const ClickArea& a) {
  if (a.editing) return std::nullopt;
  if (a.hidden) return std::vector<EdgeRect>{};
  if (!a.fitted) return std::nullopt;
  const ContentRect c = content_rect(0, 0, a.window.w, a.window.h, a.insets);
  return std::vector<EdgeRect>{EdgeRect{c.x, c.y, c.x + c.w, c.y + c.h}};
}

void ClickAreaKeeper::update(const std::function<void(ClickArea&)>& change) {
  std::lock_guard guard(lock_);
  change(area_);
  const Rects rects = click_rects(area_);
  if (rects == applied_) return;
  // On failure applied_ keeps its old value, so a later call compares unequal and tries again even
  // if the area itself did not change.
  if (apply_(rects)) applied_ = rects;
}

void ClickAreaKeeper::fitted(Size window, const ContentInsets& insets) {
  update([&](ClickArea& a) {
    a.fitted = true;
    a.window = window;
    a.insets = insets;
  });
}

void ClickAreaKeeper::hidden(bool on) {
  update([&](ClickArea& a) { a.hidden = on; });
}

void ClickAreaKeeper::editing(bool on) {
  update([&](ClickArea& a) { a.editing = on; });
}

namespace {

bool apply_to_own_window(const ClickAreaKeeper::Rects& rects) {
  const std::string* name = overlay_name_slot();
  const auto window = name ? webview::find_window(overlay_label(*name)) : std::nullopt;
  bool ok = false;
  if (window) {
    window->run_native([&](platform::NativeWindow w) {
      if (!w) return;
      // An empty list still goes to set_input_region; a missing one turns click-through off for
      // the whole window.
      ok = rects ? platform::set_input_region(w, *rects) : platform::set_click_through(w, false);
    });
  }
  return ok;
}

// The process's one window; none for a kind that lets every click through.
ClickAreaKeeper* own_keeper() {
  const std::string* name = overlay_name_slot();
  if (!name || !overlay_takes_clicks(*name)) return nullptr;
  static ClickAreaKeeper keeper(apply_to_own_window);
  return &keeper;
}

}  // namespace

void click_area_fitted(Size window, const ContentInsets& insets) {
  if (ClickAreaKeeper* k = own_keeper()) k->fitted(window, insets);
}

void click_area_hidden(bool hidden) {
  if (ClickAreaKeeper* k = own_keeper()) k->hidden(hidden);
}

void click_area_editing(bool editing) {
  if (ClickAreaKeeper* k = own_keeper()) k->editing(editing);
}
