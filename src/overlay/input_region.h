#pragma once
// The part of a click-taking overlay's window that takes clicks: what its page draws.
// Elsewhere (its transparent margins, the whole window while the page draws nothing)
// clicks reach the window below, as they do over every other overlay.

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "common/geom.h"
#include "overlay/placement.h"

struct ClickArea {
  bool fitted = false;  // the page has fitted the window at least once
  Size window;          // device pixels, as last fitted
  ContentInsets insets;
  bool hidden = false;   // the page reports that it draws nothing
  bool editing = false;  // move mode: a press anywhere drags
};

// The rectangles (window pixels) that take clicks; none: the whole window. The whole
// window in move mode and before the first fit, no rectangle while the page draws
// nothing, else the window less its insets.
std::optional<std::vector<EdgeRect>> click_rects(const ClickArea& area);

// Follows one window's click area and hands each new set of rectangles to `apply`
// (none: the whole window), nothing when they did not change. The lock is held through
// `apply`, so changes from two threads reach the window in the order they were made;
// none of them may run on the thread `apply` waits for.
class ClickAreaKeeper {
 public:
  using Rects = std::optional<std::vector<EdgeRect>>;
  // False: not applied (no window yet), so the next change tries again.
  using Apply = std::function<bool(const Rects&)>;
  explicit ClickAreaKeeper(Apply apply) : apply_(std::move(apply)) {}

  void fitted(Size window, const ContentInsets& insets);
  void hidden(bool on);
  void editing(bool on);

 private:
  void update(const std::function<void(ClickArea&)>& change);

  std::mutex lock_;
  ClickArea area_;
  // What the window has now; it starts taking clicks everywhere.
  Rects applied_;
  Apply apply_;
};

// This process's window follows these; they do nothing for a kind that never takes
// clicks. Any thread but the event loop's.
void click_area_fitted(Size window, const ContentInsets& insets);
void click_area_hidden(bool hidden);
void click_area_editing(bool editing);
