/*
 * Compares an overlay window's real place with the one its saved settings lead to, and moves it
 * back when they differ. Page requests first pass a throttle shared by the whole process and have
 * their source reduced to a fixed label. The check returns without logging when something it needs
 * is absent, so a "position_restore" line means the comparison was made.
 */
#include "overlay/place_check.h"

#include <cstdlib>
#include <optional>

#include <nlohmann/json.hpp>

#include "app_files.h"
#include "common/files.h"
#include "overlay/overlay_rects.h"
#include "overlay/overlay_slots.h"
#include "overlay/overlay_window.h"
#include "overlay/placement.h"
#include "platform/window.h"
#include "settings/section_store.h"
#include "settings/shell_settings.h"
#include "webview/window.h"

void place_check(const std::filesystem::path& root, const applog::Log& log, std::string_view source) {
  OverlayFlags& flags = overlay_flags();
  if (flags.overlay_editing.load() || flags.overlay_dragging.load()) return;
  const std::string* name = overlay_name_slot();
  if (!name) return;
  const auto window = webview::find_window(overlay_label(*name));
  if (!window) return;
  std::optional<Rect> rect;
  window->run_native([&](platform::NativeWindow w) { rect = platform::window_rect(w); });
  if (!rect) return;

  const FileRead file = read_app_file(settings_file_of(settings_dir_of(root)), kSettingsFileMaxBytes);
  if (!file.ok()) return;
  nlohmann::json doc;
  if (parse_settings_bytes(file.bytes, doc) != DocumentParse::ok) return;
  // A file that parses but holds no `shell` section falls back to the default settings; one that
  // cannot be read or parsed ends the check above.
  const ShellSettings record = doc.is_object() && doc.contains("shell") ? settings_from_json(doc["shell"])
                                                                         : settings_default();

  const WindowRect saved = overlay_rect_from_settings(record, *name);
  const Point fixed = final_overlay_position(root, *name, saved.x, saved.y, rect->w, rect->h);
  bool moved = false;
  // A difference of up to 2 pixels is left alone: with a target of 100, a window at 102 stays and
  // one at 103 moves.
  if (std::abs(int64_t{fixed.x} - rect->x) > 2 || std::abs(int64_t{fixed.y} - rect->y) > 2) {
    applog::log_warn(log, "position_drift",
                     {{"name", *name}, {"source", source}, {"x", rect->x}, {"y", rect->y}, {"saved_x", saved.x},
                      {"saved_y", saved.y}});
    window->run_native([&](platform::NativeWindow w) { platform::move_window(w, fixed.x, fixed.y); });
    moved = true;
  }
  applog::log_info(log, "position_restore",
                   {{"name", *name}, {"source", source}, {"x", fixed.x}, {"y", fixed.y}, {"saved_x", saved.x},
                    {"saved_y", saved.y}, {"moved", moved}});
}

std::string_view place_check_label(std::string_view source) {
  if (source == "reconnect") return "reconnect";
  if (source == "session_change") return "session_change";
  return "page";
}

bool PlaceCheckThrottle::accept(Instant now) {
  std::lock_guard lock(lock_);
  // A dropped request leaves `last_` as it was, so steady requests still pass once a second:
  // accepted at 0 s, dropped at 0.6 s, accepted at 1 s.
  if (last_ && now - *last_ < std::chrono::seconds(1)) return false;
  last_ = now;
  return true;
}

void overlay_place_check(const std::filesystem::path& root, const applog::Log& log, std::string_view source) {
  // Never deleted, so it outlasts the destruction of statics at exit.
  static PlaceCheckThrottle* throttle = new PlaceCheckThrottle();
  if (!throttle->accept(std::chrono::steady_clock::now())) return;
  place_check(root, log, place_check_label(source));
}
