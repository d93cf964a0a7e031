/*
 * Builds the one window of an overlay process and answers the catalogue questions that shape it:
 * whether it keeps page storage and whether it takes clicks. build_overlay_window keeps a fixed
 * order: create hidden, resize, place for that size, set click-through, and only then show, so the
 * window is not seen at a wrong place or size. A failure in one of the steps before the show
 * returns an error. A window with a native handle then gets a thread of its own that runs
 * style_fix_loop.
 */
#include "overlay/overlay_window.h"

#include <cstdio>
#include <thread>

#include <QWidget>

#include "build_info.h"
#include "overlay/browser_args.h"
#include "common/big_stack.h"
#include "overlay/overlay_process.h"
#include "overlay/overlay_slots.h"
#include "overlay/placement.h"
#include "overlay/position_file.h"
#include "overlay/window_state.h"
#include "platform/window.h"
#include "settings/catalogue.h"
#include "webview/window.h"

std::string overlay_label(std::string_view name) { return "overlay-" + std::string(name); }

std::filesystem::path page_storage_dir(const std::filesystem::path& root) { return root / "page_storage"; }

// A name without a catalogue row gives none here, before it is joined to a path, and the builder
// is then given no storage folder.
std::optional<std::filesystem::path> overlay_storage_dir(const std::filesystem::path& root, std::string_view name) {
  const OverlayKind* kind = overlay_kind(name);
  if (!kind || !kind->page_storage) return std::nullopt;
  // One folder per overlay name: one process per name, so no two share a profile.
  return page_storage_dir(root) / name;
}

namespace {

// Escapes text for the inside of a single-quoted JavaScript literal; the caller adds the quotes.
// a'b becomes a\'b and a newline becomes \x0a. Other bytes, most UTF-8 sequences among them, pass
// unchanged.
std::string js_single_quoted_body(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned matters: where char is signed, a UTF-8 byte such as 0xE2 would be negative, count
    // as below 0x20 and be escaped as a control character.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      // The escape is four characters and an ending zero, so 5 of the 8 bytes are used.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // U+2028 and U+2029 end a line inside older script parsers.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Skips the two bytes already used; the loop's own step passes the first. A cut-off sequence
      // fails the length test above and is copied byte by byte.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

// The name relative, instance 2 and version v give
// window.__OMBRIK={name:'relative',instance:2,version:'v'}; with the instance as a bare number, so
// the page reads a number and not a string.
std::string overlay_init_script(std::string_view name, uint32_t instance, std::string_view version) {
  return "window.__OMBRIK={name:'" + js_single_quoted_body(name) + "',instance:" + std::to_string(instance) +
         ",version:'" + js_single_quoted_body(version) + "'};";
}

// A name without a catalogue row counts as taking no clicks, so its window would stay
// click-through.
bool overlay_takes_clicks(std::string_view name) {
  const OverlayKind* kind = overlay_kind(name);
  return kind && kind->takes_clicks;
}

Status build_overlay_window(const OverlayStart& start, const applog::Log& log, const std::string& name,
                            std::string_view page, std::string_view title) {
  const std::string init = overlay_init_script(name, start.instance, build_info::version);
  const std::string label = overlay_label(name);

  webview::WindowBuilder builder(label, std::string(page));
  if (const auto storage = overlay_storage_dir(start.root, name)) builder.storage(storage->string());
  // The callback below holds its own copy of the log, since it can run long after this function
  // has returned.
  auto built = builder
                   .title(std::string(title))
                   .inner_size(start.w, start.h)
                   .resizable(false)
                   .visible(false)
                   .transparent(true)
                   .decorations(false)
                   .always_on_top(true)
                   .focused(false)
                   .play_without_gesture(true)
                   .browser_args(build_browser_args())
                   .initialization_script(init)
                   .on_render_gone([log](const webview::RenderGone& gone) -> bool {
                     // A dead page draws nothing and answers nothing: the process ends as a
                     // crash, and the supervisor starts the overlay afresh.
                     applog::log_error(log, "overlay_page_gone", {{"status", gone.status}, {"code", gone.exit_code}});
                     exit_process_now(kExitAppFailure);
                   })
                   .build();
  if (!built) return Error{built.error()};
  const webview::WindowRef window = *built;

  // Stays 0 when there is no native handle; the steps that need one are then skipped, and the
  // window is shown through Qt at the end.
  platform::NativeWindow handle = 0;
  window.run_native([&](platform::NativeWindow w) { handle = w; });
  if (handle) platform::prevent_window_pinning(handle);
  // Other processes name the program's overlay windows by this label.
  if (handle) window.run_native([&](platform::NativeWindow w) { platform::set_window_label(w, label); });

  // Two things can fail here: run_native may not run the callback, and the resize itself may fail.
  // Both give the same error, and the move below is checked in the same way.
  bool sized = false;
  if (!window.run_native([&](platform::NativeWindow w) { sized = platform::resize_window(w, start.w, start.h); }) ||
      !sized) {
    return make_error("the window " + label + " could not be sized");
  }

  const Point pos = final_overlay_position(start.root, name, start.x, start.y, start.w, start.h);
  bool moved = false;
  if (!window.run_native([&](platform::NativeWindow w) { moved = platform::move_window(w, pos.x, pos.y); }) || !moved) {
    return make_error("the window " + label + " could not be moved");
  }
  applog::log_info(log, "position_restore",
                   {{"name", name}, {"x", pos.x}, {"y", pos.y}, {"saved_x", start.x}, {"saved_y", start.y},
                    {"source", "start"}, {"w", start.w}, {"h", start.h}});
  // A start point of 40,40 that comes back as 40,40 writes nothing. A changed point is saved, and
  // a failed write is only logged: it does not stop the start.
  if (pos.x != start.x || pos.y != start.y) {
    const bool written = write_pos_file(start.root, pos.x, pos.y);
    applog::log_info(log, "position_clamped",
                     {{"from_x", start.x}, {"from_y", start.y}, {"x", pos.x}, {"y", pos.y}, {"source", "start"},
                      {"written", written}});
  }

  // Starts false, so a callback that did not run counts as a failure. For a kind that takes clicks
  // the style is set and then removed again, and both calls must succeed.
  bool click_ok = false;
  window.run_native([&](platform::NativeWindow w) {
    click_ok = platform::set_click_through(w, true);
    if (click_ok && overlay_takes_clicks(name)) click_ok = platform::set_click_through(w, false);
  });
  if (!click_ok) return make_error("the window " + label + " could not be made click-through");

  if (handle) {
    window.run_native([](platform::NativeWindow w) {
      platform::make_tool_window(w);
      // A `hide on` that came before the window existed keeps it hidden.
      if (!overlay_flags().hidden_by_hide_all.load()) platform::show_no_activate(w);
    });
    // The thread is detached and gets copies, because the locals of this function are gone while
    // it still runs.
    std::thread([log, label] { style_fix_loop(log, label); }).detach();
  } else {
    window.run([](QWidget* w) { w->show(); });
  }
  return ok_status();
}
