#pragma once
// What an overlay process knows about itself process-wide: its name and its log,
// each set once by the overlay role before the application is built and never
// changed, and the flags that the control lines, the drag code and the style guard
// share.

#include <atomic>
#include <memory>
#include <string>

#include "applog.h"

// The first call sets the slot; later calls change nothing.
void set_overlay_name_slot(const std::string& name);
void set_overlay_log_slot(const applog::Log& log);

// Null until set.
const std::string* overlay_name_slot();
const applog::Log* overlay_log_slot();

// One byte each, read and written atomically; all false at start.
struct OverlayFlags {
  std::atomic<bool> hidden_by_hide_all{false};
  std::atomic<bool> overlay_editing{false};
  std::atomic<bool> moved_while_editing{false};
  std::atomic<bool> overlay_dragging{false};
  // The control reader is showing the window itself (a line that ends hide all, from
  // clearing hidden_by_hide_all until its own show is done and logged): the style guard
  // leaves it alone, since the window is hidden only because the program hid it.
  std::atomic<int> own_show{0};
  // The page's last report says it draws nothing (its Visible switch is off, or its
  // When-to-show rules hide it): a window unmapped then is not shown again by the guard.
  std::atomic<bool> page_draws_nothing{false};
};


OverlayFlags& overlay_flags();

// Marks the program's own show of its window while it lives.
class OwnShow {
 public:
  OwnShow() { overlay_flags().own_show.fetch_add(1); }
  ~OwnShow() { overlay_flags().own_show.fetch_sub(1); }
  OwnShow(const OwnShow&) = delete;
  OwnShow& operator=(const OwnShow&) = delete;
};
