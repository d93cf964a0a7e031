/*
 * Reads command lines from a file descriptor one at a time and applies each to the overlay's
 * window, its page and the process-wide flags before it reads the next. The window is looked up by
 * its label for each line that needs it, so a line that comes before the window exists can still
 * set flags. Native window calls go through run_native, while the page is reached by scripts and
 * by notify_pages. A quit line or the end of input asks the application to exit; a crash line ends
 * the process at once.
 */
#include "overlay/overlay_stdin.h"

#include <optional>

#include "overlay/ask_key_state.h"
#include "overlay/glass.h"
#include "overlay/input_region.h"
#include "overlay/overlay_process.h"
#include "overlay/overlay_slots.h"
#include "overlay/overlay_window.h"
#include "overlay/place_check.h"
#include "overlay/placement.h"
#include "overlay/position_file.h"
#include "overlay/window_state.h"
#include "overlay/zorder.h"
#include "platform/window.h"
#include "webview/app.h"
#include "webview/page_signal.h"
#include "webview/window.h"

namespace {

// Ends the reader: the application exits with 0, and at the latest 2 s later the process.
void end_of_control(const applog::Log& log, std::string_view why) {
  applog::log_info(log, "overlay_quit", {{"why", why}});
  // The delayed exit is started before the request, so the process still ends if the application
  // does not act on it.
  start_delayed_exit();
  webview::request_app_exit(0);
}

// Turns move mode on or off. Both directions first clear the hide-all flag and the page's pause.
// The OwnShow object lives as long as the function, so own_show stays raised until the last log
// line is done.
void set_edit_mode(const std::string& name, const std::string& label, const std::filesystem::path& root,
                   const applog::Log& log, bool on) {
  OverlayFlags& flags = overlay_flags();
  const OwnShow showing;
  flags.hidden_by_hide_all.store(false);
  set_page_pause(label, false);
  flags.overlay_editing.store(on);
  webview::notify_pages("edit", on ? 1 : 0);

  const auto window = webview::find_window(label);
  // Turning on forgets an earlier move. Turning off reads and clears the flag in one exchange, so
  // a move is saved once and a second edit off writes nothing. The exchange comes first in the
  // condition, so the flag is cleared even when a drag still runs or no window is found.
  if (on) {
    flags.moved_while_editing.store(false);
  } else if (flags.moved_while_editing.exchange(false) && !flags.overlay_dragging.load() && window) {
    std::optional<Rect> rect;
    window->run_native([&](platform::NativeWindow w) { rect = platform::window_rect(w); });
    if (rect) {
      const bool written = write_pos_file(root, rect->x, rect->y, Size{rect->w, rect->h});
      applog::log_info(log, "position_kept",
                       {{"name", name}, {"x", rect->x}, {"y", rect->y}, {"source", "move_all_off"},
                        {"written", written}});
    }
  }

  if (overlay_takes_clicks(name)) {
    // In move mode a press anywhere on the window drags it.
    click_area_editing(on);
  } else if (window) {
    // Move mode needs the mouse, so edit on wants click-through off and edit off wants it back.
    // The style is read first and set only on a difference: a second edit on finds through false,
    // equal to the wanted false, and changes nothing.
    const bool want_through = !on;
    window->run_native([&](platform::NativeWindow w) {
      if (!w) return;
      const bool through = (platform::read_window_style(w).exstyle & platform::kWsExTransparent) != 0;
      if (through != want_through) platform::set_click_through(w, want_through);
    });
  }
  applog::log_info(log, "overlay_edit", {{"on", on}});
  if (name == "blindspot") raise_blindspot_later(log, on);
  log_window_state(label, log, on ? "edit_on" : "edit_off");
}

// The asked point is not used as it is: final_overlay_position gets it with the window's current
// size and answers the point to use. The log holds both points, so an adjustment can be seen
// there.
void move_to(const std::string& name, const std::string& label, const std::filesystem::path& root,
             const applog::Log& log, int32_t asked_x, int32_t asked_y) {
  const auto window = webview::find_window(label);
  if (!window) return;
  std::optional<Rect> rect;
  if (!window->run_native([&](platform::NativeWindow w) { rect = platform::window_rect(w); })) return;
  // The fixed size is used only when the callback ran but gave no rectangle; when it could not
  // run, the function has already returned.
  const int32_t w = rect ? rect->w : 780;
  const int32_t h = rect ? rect->h : 420;
  const Point pos = final_overlay_position(root, name, asked_x, asked_y, w, h);
  window->run_native([&](platform::NativeWindow handle) { platform::move_window(handle, pos.x, pos.y); });
  log_window_state(label, log, "move");
  applog::log_info(log, "overlay_moved", {{"x", pos.x}, {"y", pos.y}, {"asked_x", asked_x}, {"asked_y", asked_y}});
}

}  // namespace

// For OmbrikScroll and up this gives window.OmbrikScroll && window.OmbrikScroll('up'), so a page
// without that hook does nothing. The argument goes in as it stands, so it must hold no quote,
// backslash or line break.
std::string page_hook_script(std::string_view global, std::string_view arg) {
  const std::string g(global);
  return "window." + g + " && window." + g + "('" + std::string(arg) + "')";
}

void set_page_pause(std::string_view label, bool paused) {
  webview::eval_in_window(label, paused ? "window.OmbrikPause && window.OmbrikPause.set(true)"
                                        : "window.OmbrikPause && window.OmbrikPause.set(false)");
}

void overlay_control_loop(int fd, const std::string& name, const std::string& label,
                          const std::filesystem::path& root, const applog::Log& log) {
  LineReader reader(fd);
  std::string text;
  OverlayFlags& flags = overlay_flags();
  // Any outcome other than a line ends the loop and is handled as closed input. quit returns from
  // inside the loop, so end_of_control runs once.
  while (reader.next(text) == LineReader::Outcome::line) {
    const ControlLine line = parse_control_line(text);
    switch (line.command) {
      case LineCommand::none:
        break;
      case LineCommand::quit:
        end_of_control(log, "quit requested");
        return;
      case LineCommand::crash:
        applog::log_warn(log, "overlay_crash", {{"why", "crash requested (test hook)"}});
        exit_process_now(kExitOverlayCrash);
        return;
      case LineCommand::hide_on: {
        // The flag is set before the window is looked up. If the window is not built yet there is
        // nothing to hide, and build_overlay_window reads the flag later.
        flags.hidden_by_hide_all.store(true);
        set_page_pause(label, true);
        if (const auto window = webview::find_window(label)) {
          window->run_native([](platform::NativeWindow w) {
            if (w) platform::hide_window(w);
          });
        }
        applog::log_info(log, "overlay_hidden", {{"why", "hide all overlays"}});
        break;
      }
      case LineCommand::hide_off:
      case LineCommand::show: {
        // The two commands take the same path and differ only in the reason word they log.
        const bool unhide = line.command == LineCommand::hide_off;
        {
          const OwnShow showing;
          flags.hidden_by_hide_all.store(false);
          set_page_pause(label, false);
          log_window_state(label, log, unhide ? "unhide" : "show");
        }
        glass_state().wake();  // the glass waits while the window is hidden
        place_check(root, log, unhide ? "unhide" : "show");
        break;
      }
      case LineCommand::edit_on:
      case LineCommand::edit_off:
        set_edit_mode(name, label, root, log, line.command == LineCommand::edit_on);
        break;
      case LineCommand::move:
        move_to(name, label, root, log, line.x, line.y);
        break;
      case LineCommand::pitdash:
        webview::eval_in_window(label, page_hook_script("OmbrikPitDash", line.arg));
        applog::log_info(log, "overlay_pitdash_key", {{"op", line.arg}});
        break;
      case LineCommand::scroll:
        webview::eval_in_window(label, page_hook_script("OmbrikScroll", line.arg));
        applog::log_info(log, "overlay_scroll", {{"dir", line.arg}});
        break;
      case LineCommand::askkey:
        // The page hears each change at once instead of asking while the key is held.
        if (const auto changed = set_ask_key_state(line.arg)) webview::notify_pages("askkey", *changed);
        break;
    }
  }
  end_of_control(log, "stdin closed (shell gone)");
}

// The arguments are taken by value so that the thread owns them for as long as the loop runs; the
// loop only borrows them.
void overlay_stdin_loop(std::string name, std::string label, std::filesystem::path root, applog::Log log) {
  overlay_control_loop(0, name, label, root, log);
}
