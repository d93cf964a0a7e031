#pragma once
// `pitlimiter_onscreen`: the Pit Limiter page says when its panel shows or hides; on a
// show in a pit state the window is lifted to the top of the topmost band (once per
// show), and the line logged says what really is on screen: the monitor, the window's
// rectangle, which of the program's overlay windows cover it before and after, and
// whether the raise left it uncovered.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "applog.h"
#include "common/geom.h"
#include "platform/window.h"
#include "webview/commands.h"

// The state as logged: A-Z, a-z, 0-9 and "_" only, at most 20 characters.
std::string onscreen_state(std::string_view raw);

// The page's text as logged: no control characters (C0, DEL and C1), at most 200
// characters.
std::string onscreen_page(std::string_view raw);

// The nine states in which the panel shows.
bool pit_state_shown(std::string_view state);

// The last `shown` of each window, shared by every call of a process.
class OnscreenMemory {
 public:
  // Takes this call's value; true when it is a show after a hide (or the first) in a
  // shown state, which raises the window.
  bool take(const std::string& label, bool shown, std::string_view state);

 private:
  std::mutex mutex_;
  std::map<std::string, bool> last_;
};

// "<name> <w>x<h> at <x>,<y>" (the name kept to letters and digits, at most 20), or
// "unknown".
std::string monitor_text(const std::optional<platform::WindowMonitor>& monitor);

// "<left>,<top> <w>x<h>".
std::string rect_text(const Rect& r);

// The program's other overlay windows among `above` that are visible and overlap `own`,
// by their label without "overlay-", joined by one space; "none" when there is none.
std::string covering_overlays(const std::string& own_label, const Rect& own,
                              const std::vector<platform::StackedWindow>& above);

// The window's side of the command, handed in so the logic runs on a fake in tests.
struct OnscreenWindow {
  std::string label;
  std::function<std::optional<platform::WindowMonitor>()> monitor;
  std::function<bool()> has_handle;
  std::function<std::optional<Rect>()> rect;
  std::function<bool()> visible;
  std::function<std::vector<platform::StackedWindow>()> above;
  std::function<bool()> raise;
};

void run_pitlimiter_onscreen(const applog::Log& log, OnscreenMemory& memory, const OnscreenWindow& window,
                             bool shown, std::string_view state, std::string_view page);

void add_pitlimiter_onscreen(webview::CommandTable& table, const applog::Log& log);
