/*
 * Takes the page's word that its panel was shown or hidden, raises the overlay's window on a fresh
 * show and logs what lies over it. The state text is cleaned first, then OnscreenMemory decides
 * from the last known state whether a raise is due. run_pitlimiter_onscreen reaches the window
 * only through the functions in OnscreenWindow, which the command fills in anew for each call,
 * while the memory is shared between calls. The windows above are read before and after the raise,
 * so the log shows what it achieved.
 */
#include "overlay/pitlimiter_onscreen.h"

#include <algorithm>
#include <memory>

#include "common/text.h"
#include "overlay/overlay_slots.h"
#include "overlay/overlay_window.h"
#include "webview/window.h"

namespace {

constexpr size_t kStateMax = 20;
constexpr size_t kPageMax = 200;
constexpr size_t kMonitorNameMax = 20;
constexpr size_t kNameMax = 40;
constexpr size_t kAboveMax = 4000;
constexpr std::string_view kOverlayPrefix = "overlay-";

bool ascii_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Keeps, in order, the characters that pass the test until the limit is reached; dropped ones do
// not count. With a limit of 3 and letters kept, a-b-c-d gives abc.
std::string kept(std::string_view raw, size_t limit, bool (*keep)(char)) {
  std::string out;
  for (char c : raw) {
    if (out.size() >= limit) break;
    if (keep(c)) out += c;
  }
  return out;
}

// The values are widened to 64 bits before they are added, so a far-off x plus a width does not
// overflow 32 bits. The comparison is strict: spans 0 to 100 and 100 to 200 give left 100 and
// right 100, so windows that only touch do not overlap, and an empty rectangle overlaps nothing.
bool overlaps(const Rect& a, const Rect& b) {
  const int64_t left = std::max<int64_t>(a.x, b.x);
  const int64_t right = std::min<int64_t>(int64_t{a.x} + a.w, int64_t{b.x} + b.w);
  const int64_t top = std::max<int64_t>(a.y, b.y);
  const int64_t bottom = std::min<int64_t>(int64_t{a.y} + a.h, int64_t{b.y} + b.h);
  return right > left && bottom > top;
}

// Whether any visible window among `above` overlaps `own`.
bool covered(const Rect& own, const std::vector<platform::StackedWindow>& above) {
  return std::any_of(above.begin(), above.end(),
                     [&](const platform::StackedWindow& w) { return w.visible && overlaps(w.rect, own); });
}

}  // namespace

// Spaces and punctuation are dropped, so to_box! becomes to_box and can still match the list in
// pit_state_shown.
std::string onscreen_state(std::string_view raw) {
  return kept(raw, kStateMax, [](char c) { return ascii_alnum(c) || c == '_'; });
}

std::string onscreen_page(std::string_view raw) { return without_controls(raw, kPageMax); }

// The match is exact, letter case included. An unlisted state causes no raise, though a show with
// it is still logged.
bool pit_state_shown(std::string_view state) {
  static constexpr std::string_view kShown[] = {"approach_off", "approach_on", "to_box", "pitroad_off", "brake",
                                                "in_box",       "done",        "to_exit", "go"};
  return std::find(std::begin(kShown), std::end(kShown), state) != std::end(kShown);
}

// True only on the step from hidden to shown in a listed state; a label not seen before counts as
// hidden. A show with go gives true, a show with brake next gives false, and after a hide go gives
// true again. A show in an unlisted state also marks the label as shown, so a listed state right
// after it gives false. The lock spans the read and the write, so two calls at once cannot both
// take the same step.
bool OnscreenMemory::take(const std::string& label, bool shown, std::string_view state) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = last_.find(label);
  const bool was_shown = it != last_.end() && it->second;
  last_[label] = shown;
  return shown && !was_shown && pit_state_shown(state);
}

// A Windows device name such as \\.\DISPLAY1 loses its backslashes and dot, which gives for
// example DISPLAY1 1920x1080 at 0,0. The size comes first here, while rect_text puts the position
// first.
std::string monitor_text(const std::optional<platform::WindowMonitor>& monitor) {
  if (!monitor) return "unknown";
  const Rect& r = monitor->rect;
  return kept(monitor->name, kMonitorNameMax, ascii_alnum) + " " + std::to_string(r.w) + "x" + std::to_string(r.h) +
         " at " + std::to_string(r.x) + "," + std::to_string(r.y);
}

std::string rect_text(const Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

// Names the other visible overlays that overlap the own rectangle, without their prefix:
// overlay-relative is listed as relative. Names are cleaned and cut before the test for
// duplicates, so labels alike in that form are listed once. The word none keeps the log field from
// being empty.
std::string covering_overlays(const std::string& own_label, const Rect& own,
                              const std::vector<platform::StackedWindow>& above) {
  std::vector<std::string> names;
  for (const platform::StackedWindow& w : above) {
    if (w.label.rfind(kOverlayPrefix, 0) != 0 || w.label == own_label) continue;
    if (!w.visible || !overlaps(w.rect, own)) continue;
    std::string name = kept(std::string_view(w.label).substr(kOverlayPrefix.size()), kNameMax,
                            [](char c) { return ascii_alnum(c) || c == '_' || c == '-'; });
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  }
  if (names.empty()) return "none";
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

void run_pitlimiter_onscreen(const applog::Log& log, OnscreenMemory& memory, const OnscreenWindow& window,
                             bool shown, std::string_view state_raw, std::string_view page_raw) {
  const std::string state = onscreen_state(state_raw);
  // The memory is updated before the early return, since a hide must be recorded for the next show
  // to count as fresh.
  const bool raise = memory.take(window.label, shown, state);
  if (!shown) return;  // a hide only updates the memory
  applog::Fields fields = {{"state", state},
                           {"page", onscreen_page(page_raw)},
                           {"raise", raise},
                           {"monitor", monitor_text(window.monitor())}};
  // The rectangle, visibility and stacking functions are called only inside this block, because
  // they work on the native handle.
  if (window.has_handle()) {
    const Rect rect = window.rect().value_or(Rect{});
    const std::string before = covering_overlays(window.label, rect, window.above());
    // The && keeps window.raise from being called when no raise is due; the windows above are read
    // again either way.
    const bool asked = raise && window.raise();
    const std::vector<platform::StackedWindow> after = window.above();
    // A raise the window manager took can still leave the panel under a window kept
    // above it (the Blind Spot's, by design): raised says whether it came out on top.
    const bool raised = asked && !covered(rect, after);
    fields.push_back({"visible", window.visible()});
    fields.push_back({"rect", rect_text(rect)});
    fields.push_back({"above_before", before});
    fields.push_back({"raised", raised});
    // This names overlays only, while raised looks at every visible window in the list. With a
    // raise asked for, raised can therefore be false while this field says none.
    fields.push_back({"above_after", covering_overlays(window.label, rect, after)});
  }
  applog::log_info(log, "pitlimiter_onscreen", fields);
}

void add_pitlimiter_onscreen(webview::CommandTable& table, const applog::Log& log) {
  // Held by a shared pointer so that each run of the command, and any copy of it, works on the
  // same memory.
  auto memory = std::make_shared<OnscreenMemory>();
  webview::Command command;
  command.name = "pitlimiter_onscreen";
  command.args = {{"shown", webview::ArgKind::boolean},
                  {"state", webview::ArgKind::text},
                  {"page", webview::ArgKind::text}};
  // The raise waits for the window manager to restack: a worker (the default).
  command.run = [log, memory](const nlohmann::json& args) -> Result<nlohmann::json> {
    const std::string* name = overlay_name_slot();
    const std::optional<webview::WindowRef> ref =
        name ? webview::find_window(overlay_label(*name)) : std::optional<webview::WindowRef>{};
    // Stays 0 without a window; then only state, page, raise and monitor are logged, the monitor
    // as unknown. The rect and visible functions below use ref without testing it, which holds
    // because a handle other than 0 can only have come from ref.
    platform::NativeWindow handle = 0;
    if (ref) ref->run_native([&](platform::NativeWindow w) { handle = w; });
    // The functions put into this object capture locals by reference, so it must not be kept
    // beyond this call.
    OnscreenWindow w;
    w.label = name ? overlay_label(*name) : std::string();
    w.monitor = [&]() -> std::optional<platform::WindowMonitor> {
      std::optional<platform::WindowMonitor> m;
      if (ref) ref->run_native([&](platform::NativeWindow n) { m = platform::window_monitor(n); });
      return m;
    };
    w.has_handle = [&] { return handle != 0; };
    w.rect = [&]() -> std::optional<Rect> {
      std::optional<Rect> r;
      ref->run_native([&](platform::NativeWindow n) { r = platform::window_rect(n); });
      return r;
    };
    w.visible = [&] {
      bool v = false;
      ref->run_native([&](platform::NativeWindow n) { v = platform::read_window_style(n).visible; });
      return v;
    };
    w.above = [&] { return platform::windows_above(handle, kAboveMax); };
    w.raise = [&] { return platform::raise_window_topmost(handle); };
    run_pitlimiter_onscreen(log, *memory, w, args.at("shown").get<bool>(), args.at("state").get<std::string>(),
                            args.at("page").get<std::string>());
    return nlohmann::json(nullptr);
  };
  table.add(std::move(command));
}
