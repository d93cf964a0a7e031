#pragma once
// `overlay_motion`: a page that animates (the Flag) says how its pictures were drawn;
// the line logged adds what the window system says of its window (visible, minimised,
// on another desktop, its style and place) and which window is in front.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "applog.h"
#include "common/geom.h"
#include "platform/window.h"
#include "webview/commands.h"

// The page's note as logged: no control characters (C0, DEL and C1), at most 500 characters.
std::string motion_note(std::string_view raw);

// What the window system says of the overlay's window and of the one in front.
struct MotionFacts {
  platform::NativeWindow self = 0;
  bool visible = false;
  bool minimised = false;
  std::optional<int> cloaked;  // none: unknown
  uint64_t exstyle = 0;
  Rect rect;
  std::optional<platform::ActiveWindow> front;  // none: no window is in front
};

// "visible yes minimised no cloaked 0 exstyle 0x80028 rect 10,20 300x200 | in front:
// openbox 1920x1080 (this window)".
std::string motion_window_text(const MotionFacts& facts);

// Logs `flag_motion` with the note and, when the window could be read, its text.
void run_overlay_motion(const applog::Log& log, std::string_view note, const std::optional<MotionFacts>& facts);

void add_overlay_motion(webview::CommandTable& table, const applog::Log& log);
