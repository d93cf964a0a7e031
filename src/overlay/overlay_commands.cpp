#include "overlay/overlay_commands.h"

#include <optional>
#include <thread>

#include "alerts/alert_sounds.h"
#include "chat/chat_follow.h"
#include "overlay/ask_key_state.h"
#include "common/thread_set.h"
#include "incidents/incidents_commands.h"
#include "logos/logo_commands.h"
#include "overlay/alert_box.h"
#include "overlay/blindspot_commands.h"
#include "overlay/drag.h"
#include "overlay/fit.h"
#include "overlay/glass_command.h"
#include "overlay/overlay_motion.h"
#include "overlay/overlay_slots.h"
#include "overlay/page_commands.h"
#include "overlay/pitlimiter_onscreen.h"
#include "overlay/place_check.h"
#include "overlay/overlay_window.h"
#include "platform/window.h"
#include "settings/section_read.h"
#include "stream/stream_commands.h"
#include "telemetry/telemetry_ref_store.h"
#include "webview/window.h"

namespace {

// The window of this process's page, found by the name in its slot.
std::optional<webview::WindowRef> own_window() {
  const std::string* name = overlay_name_slot();
  if (!name) return std::nullopt;
  return webview::find_window(overlay_label(*name));
}

nlohmann::json overlay_pos() {
  const auto window = own_window();
  std::optional<Rect> rect;
  if (window) window->run_native([&](platform::NativeWindow w) { rect = platform::window_rect(w); });
  if (!rect) return nlohmann::json::array();
  return nlohmann::json::array({rect->x, rect->y});
}

}  // namespace

webview::CommandTable overlay_invoke_router(const applog::Log& log, const std::filesystem::path& root) {
  webview::CommandTable table;
  add_overlay_read_section(table, root);
  add_ask_key_down_command(table);
  // Reads the window's place and nothing else: quick, lock-free and on the window's own thread.
  table.add({"overlay_pos",
             {},
             [](const nlohmann::json&) -> Result<nlohmann::json> { return overlay_pos(); },
             webview::RunsOn::event_loop});
  table.add({"overlay_edit_state", {}, [](const nlohmann::json&) -> Result<nlohmann::json> {
               return nlohmann::json(overlay_flags().overlay_editing.load());
             }});
  // Any source is accepted: one that is not a known text counts as the page's.
  table.add({"overlay_place_check", {{"source", webview::ArgKind::any, true}},
             [log, root](const nlohmann::json& args) -> Result<nlohmann::json> {
               const auto it = args.find("source");
               overlay_place_check(root, log, it != args.end() && it->is_string() ? it->get<std::string>() : "");
               return nlohmann::json(nullptr);
             }});
  add_fit_commands(table, log, root);
  add_drag_commands(table, log, root);
  add_overlay_glass(table, log);
  // The overlay's log through its slot: lookups before it is set write nothing.
  add_logo_commands(table, [] { return overlay_log_slot(); }, root);
  add_page_commands(table, log, root);
  add_incidents_commands(table, log, root);
  add_pitlimiter_onscreen(table, log);
  add_overlay_motion(table, log);
  add_blindspot_commands(table, log, root);
  add_telemetry_ref_save(table, log, root);
  add_alert_sound_read(table, root);
  add_stream_overlay_commands(table, log, root, [] {
    const std::string* name = overlay_name_slot();
    return name ? *name : std::string();
  });
  // The table lives as long as the process, and so does its one alert box.
  auto box = std::make_shared<AlertBox>(log, alert_box_window_host(), sleep_unless_stopped);
  add_alert_box_commands(table, box);
  // Only the alerts player reads the chat here: the mute and the box's report are its own.
  const ChatFollowOptions follow{
      .every = std::chrono::milliseconds(1000), .mute = true, .box_word = [box] { return box->state(); }};
  add_chat_news_command(table, follow, system_chat_follow_env(root), [](std::shared_ptr<ChatFollower> follower) {
    // Detached as the overlay's other threads are: the process ends through
    // exit_process_now, which joins nothing, and the follower sleeps while nobody reads.
    std::thread([follower] { follower->run(std::stop_token()); }).detach();
  });
  return table;
}
