/*
 * Logs a page's note about its animation together with a description of the overlay's window and
 * the window in front. The command handler gathers the facts in two steps, first inside run_native
 * and then on its worker, and run_overlay_motion formats and logs them. When the window cannot be
 * found or read, the facts stay empty and the note is logged alone.
 */
#include "overlay/overlay_motion.h"

#include <cstdio>

#include "common/text.h"
#include "overlay/overlay_slots.h"
#include "overlay/overlay_window.h"
#include "webview/window.h"

namespace {

constexpr size_t kNoteMax = 500;

const char* yes_no(bool on) { return on ? "yes" : "no"; }

std::string hex(uint64_t v) {
  // The longest result is "0x", 16 digits and the ending zero, 19 bytes, so 24 is enough for any
  // 64-bit value.
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

std::string motion_note(std::string_view raw) { return without_controls(raw, kNoteMax); }

std::string motion_window_text(const MotionFacts& f) {
  std::string out = std::string("visible ") + yes_no(f.visible) + " minimised " + yes_no(f.minimised) + " cloaked " +
                    (f.cloaked ? std::to_string(*f.cloaked) : std::string("unknown")) + " exstyle " + hex(f.exstyle) +
                    " rect " + std::to_string(f.rect.x) + "," + std::to_string(f.rect.y) + " " +
                    std::to_string(f.rect.w) + "x" + std::to_string(f.rect.h) + " | in front: ";
  if (!f.front) return out + "nothing";
  // The class name is the other program's: only its printable part reaches the log.
  const std::string name = without_controls(f.front->class_name, 64);
  // A class name with nothing printable in it reads "nothing", but its size still follows, as in
  // "nothing 1920x1080"; that tells it from no front window at all, which has no size.
  out += (name.empty() ? std::string("nothing") : name) + " " + std::to_string(f.front->w) + "x" +
         std::to_string(f.front->h);
  // Zero is the unset handle, so it must not count as a match.
  if (f.self != 0 && f.front->handle == f.self) out += " (this window)";
  return out;
}

void run_overlay_motion(const applog::Log& log, std::string_view note, const std::optional<MotionFacts>& facts) {
  applog::Fields fields = {{"note", motion_note(note)}};
  if (facts) fields.push_back({"window", motion_window_text(*facts)});
  applog::log_info(log, "flag_motion", fields);
}

void add_overlay_motion(webview::CommandTable& table, const applog::Log& log) {
  webview::Command command;
  command.name = "overlay_motion";
  command.args = {{"note", webview::ArgKind::text}};
  // The facts of other windows come over a connection of their own: a worker (the default).
  command.run = [log](const nlohmann::json& args) -> Result<nlohmann::json> {
    const std::string* name = overlay_name_slot();
    const std::optional<webview::WindowRef> ref =
        name ? webview::find_window(overlay_label(*name)) : std::optional<webview::WindowRef>{};
    std::optional<MotionFacts> facts;
    if (ref) {
      ref->run_native([&](platform::NativeWindow w) {
        if (!w) return;
        const std::optional<Rect> rect = platform::window_rect(w);
        // Leaving here keeps facts empty, so a window whose place is unknown is not logged with a
        // made-up 0,0 0x0.
        if (!rect) return;
        const platform::WindowStyle style = platform::read_window_style(w);
        MotionFacts f;
        f.self = w;
        f.visible = style.visible;
        f.exstyle = style.exstyle;
        f.rect = *rect;
        facts = f;
      });
    }
    // These three queries need just the handle saved above, so they run after run_native has
    // returned and do not hold up the window's thread.
    if (facts) {
      facts->minimised = platform::window_minimised(facts->self);
      facts->cloaked = platform::window_cloaked(facts->self);
      facts->front = platform::active_window();
    }
    run_overlay_motion(log, args.at("note").get<std::string>(), facts);
    return nlohmann::json(nullptr);
  };
  table.add(std::move(command));
}
