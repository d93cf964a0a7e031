/*
 * Connects the shell's pages to the subsystems behind them and builds the status snapshot they
 * poll. The router fills one command table: a few commands are written out here, and the rest are
 * added by the subsystems' own functions, which get the shared shell state or just the log and app
 * folder. For `get_state`, a set of source callbacks is made for the call, the snapshot gathers
 * key states, settings and overlay rows from them and from the shared state, and the result goes
 * out as text. The settings commands reach other subsystems through hooks that hold the shell
 * weakly.
 */
#include "shell/shell_commands.h"

#include <chrono>

#include "build_info.h"
#include "chat/beep.h"
#include "chat/chat_follow.h"
#include "chat/chat_pages.h"
#include "common/files.h"
#include "shell/engineer_call.h"
#include "engineer/engineer_switch.h"
#include "heartrate/heartrate_commands.h"
#include "hotkeys/action_names.h"
#include "logos/logo_commands.h"
#include "overlay/page_commands.h"
#include "panel/move_mode.h"
#include "panel/overlay_toggle.h"
#include "panel/panel_layout.h"
#include "panel/panel_model.h"
#include "panel/panel_window.h"
#include "platform/dialogs.h"
#include "platform/monitors.h"
#include "alerts/alert_sounds.h"
#include "alerts/alerts_mute.h"
#include "settings/section_store.h"
#include "shell/control_ops.h"
#include "shell/settings_commands.h"
#include "shell/shell_deck.h"
#include "shell/shell_hotkeys.h"
#include "shell/control_window.h"
#include "shell/crash_records.h"
#include "shell/pack_threads.h"
#include "supervisor/child_table.h"
#include "supervisor/perf.h"
#include "telemetry/telemetry_ref_store.h"
#include "trackmap/trackmap_logo.h"
#include "panel/position_commands.h"
#include "shell/quit.h"
#include "stream/obs_page.h"
#include "stream/stream_commands.h"
#include "updater/beta_info.h"
#include "webview/window.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

// The binding and fresh-install callbacks keep a reference to `sh`, so the returned set must not
// outlive it. The engineer callback has its own copy of the folder path instead. Apart from that
// path, nothing is read until a callback is called.
ShellStatusSources system_status_sources(Shared& sh) {
  const fs::path app_dir = sh.app_dir;
  ShellStatusSources s;
  s.binding_state = [&sh](int id) {
    return std::string(binding_state_name(hotkey_state(sh.hotkeys, static_cast<uint32_t>(id))));
  };
  s.engineer_on = [app_dir] { return engineer_enabled(app_dir); };
  s.fresh_install = [&sh] { return sh.fresh_install.load(); };
  return s;
}

// The parts are read one after another, so the snapshot may mix moments: a change made during the
// call can show in one field and not yet in another. The engineer switch is read only once, so the
// action list, the overlay rows and the `engineer` field agree with each other.
json shell_status(Shared& sh, const ShellStatusSources& sources) {
  // One lock at a time, each released before the next.
  const ShellSettings settings = copy_settings(sh);
  std::string status;
  {
    std::lock_guard lock(sh.settings_status_lock);
    status = sh.settings_status;
  }
  // A source left empty counts as false here and as "off" for a key, so a caller may fill in only
  // the sources it needs.
  const bool engineer = sources.engineer_on ? sources.engineer_on() : false;
  auto state_of = [&](int id) { return sources.binding_state ? sources.binding_state(id) : std::string("off"); };

  json hotkeys = json::object();
  // Binding ids of the shell keys start at 1 and follow the order of the names: `hide_all` is id 1
  // and `alerts_mute`, at index 5, is id 6. Reordering the names would report one key's state
  // under another's name.
  for (size_t i = 0; i < std::size(kShellKeyNames); ++i) hotkeys[kShellKeyNames[i]] = state_of(static_cast<int>(i) + 1);
  json actions = json::object();
  for (size_t i = 0; i < action_names().size(); ++i) {
    // Skipping a name leaves the index running, so later actions keep their ids: if this one stood
    // at index 3, the action at index 4 would still ask for `kFirstActionBindingId` + 4.
    if (action_names()[i] == "ask_engineer" && !engineer) continue;
    actions[std::string(action_names()[i])] = state_of(kFirstActionBindingId + static_cast<int>(i));
  }
  // The actions sit one level down, beside the shell key names, so no shell key may itself be
  // called "actions".
  hotkeys["actions"] = std::move(actions);

  json overlays;
  {
    // The rows are built from the live child records, so the lock is held until they are complete.
    std::lock_guard lock(sh.children_lock);
    overlays = overlay_status_rows(sh.children, engineer);
  }
  // The steady clock keeps the uptime right when the system time is changed. The cast drops the
  // fraction, so 59.9 seconds counts as 59.
  const auto up = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - sh.started);
  // The doubled braces in the `engineer` entry make its value an object; with one pair the JSON
  // library would build a two-element array. `hotkeys` and `overlays` are moved from here and must
  // not be used afterwards.
  return json{{"alerts_muted", read_alerts_muted(sh.app_dir)},
              {"engineer", {{"on", engineer}}},
              {"fresh_install", sources.fresh_install ? sources.fresh_install() : false},
              {"hidden_all", sh.hide_all.load()},
              {"hotkeys", std::move(hotkeys)},
              {"log_file", sh.log.path().string()},
              {"overlays", std::move(overlays)},
              {"settings", settings_to_json(settings)},
              {"settings_status", status},
              {"uptime_s", up.count()},
              {"version", build_info::version}};
}

namespace {

// Hooks that touch the shell state hold a weak pointer and lock it for each call, so they don't
// keep that state alive and do nothing once it is gone.
ShellSettingsCommandHooks settings_hooks(SharedHandle sh) {
  ShellSettingsCommandHooks h;
  std::weak_ptr<Shared> weak = sh;
  h.settings.set_overlay_wanted = [weak](std::string_view name, bool on) {
    if (auto s = weak.lock()) set_overlay_wanted(*s, name, on);
  };
  h.settings.apply_hotkeys = [weak] {
    if (auto s = weak.lock()) apply_shell_hotkeys(*s);
  };
  h.settings.set_control_on_top = [](bool on_top) { set_control_on_top(on_top); };
  h.preset_export.monitors = [] { return platform::enum_monitor_rects(); };
  h.preset_export.save_dialog = [](const platform::SaveDialogRequest& request) {
    // The control window is looked up when the dialog is requested, not when the hooks are made.
    return platform::save_file_dialog(request, control_native_window());
  };
  h.preset_export.show_file = [](const fs::path& file) { platform::show_file_in_folder(file); };
  h.preset_import.monitors = [] { return platform::enum_monitor_rects(); };
  h.preset_import.send_child_line = [weak](std::string_view name, std::string_view line) {
    auto s = weak.lock();
    // A shell that is already gone is reported as a line that was not sent.
    return s && send_child_line(*s, name, line);
  };
  // This needs the system clock, because the steady clock has no fixed relation to the Unix epoch.
  h.preset_import.unix_secs = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  return h;
}

}  // namespace

// The commands written out here capture the handle by value, so the shell state lives at least as
// long as the table that holds them.
webview::CommandTable shell_invoke_router(SharedHandle sh) {
  webview::CommandTable table;
  table.add({"get_state", {}, [sh](const json&) -> Result<json> {
               // The object is dumped and wrapped as a JSON string, so the page gets text and has
               // to parse it again. The temporary sources live until the end of this expression,
               // which covers the whole call.
               return json(shell_status(*sh, system_status_sources(*sh)).dump());
             }});
  table.add({"ui_note", {{"msg", webview::ArgKind::text}}, [sh](const json& args) -> Result<json> {
               applog::ui_note(sh->log, args.at("msg").get<std::string>());
               return json(nullptr);
             }});
  table.add({"perf_usage", {}, [sh](const json&) -> Result<json> { return json(perf_usage(sh->perf)); }});
  add_crash_commands(table, sh->app_dir);
  add_shell_settings_commands(table, sh, settings_hooks(sh));
  add_child_table_commands(table, sh);
  add_shutdown_commands(table, sh, system_shutdown_hooks());
  add_position_commands(table, sh);
  add_move_commands(table, sh);
  add_panel_layout_commands(table, sh);
  add_overlay_toggle_commands(table, sh);
  add_panel_model_commands(table, sh);
  add_panel_window_commands(table, sh);
  // The log is reached through a callback that holds the handle, so the log it points to cannot go
  // away while the callback exists.
  add_logo_commands(table, [sh] { return &sh->log; }, sh->app_dir);
  add_open_logos_folder(table, [sh]() -> const applog::Log& { return sh->log; }, sh->app_dir);
  add_streamdeck_commands(table, sh);
  add_preview_settings_applied(table, sh->log);
  add_settings_page_commands(table, sh);
  add_key_capture_commands(table, sh);
  add_input_device_commands(table, sh);
  add_heartrate_commands(table, [sh]() -> const applog::Log& { return sh->log; }, sh->app_dir);
  add_engineer_commands(table, sh);
  add_chat_page_commands(table, [sh]() -> const applog::Log& { return sh->log; }, platform::open_in_default_app);
  // The control window's chat sound player reads the chat through this.
  add_chat_news_command(table, ChatFollowOptions{.every = std::chrono::milliseconds(700), .mute = false, .box_word = nullptr},
                        system_chat_follow_env(sh->app_dir), [sh](std::shared_ptr<ChatFollower> follower) {
                          (void)sh->threads.start("ombrik-chatfollow",
                                                  [follower](std::stop_token stop) { follower->run(stop); });
                        });
  // The player belongs to the shell state, and the callback hands out a reference to that one
  // player instead of making a new one.
  beep::add_beep_command(table, [sh]() -> const applog::Log& { return sh->log; },
                         [sh]() -> beep::Player& { return sh->beeps; });
  add_tool_job_commands(table, tool_job_host(sh), system_run_update_hooks(sh));
  add_updater_commands(table, updater_host(sh));
  add_beta_info_command(table, sh->app_dir);
  add_telemetry_ref_save(table, sh->log, sh->app_dir);
  add_telemetry_ref_delete(table, sh->log, sh->app_dir);
  add_trackmap_commands(table, [sh]() -> const applog::Log& { return sh->log; }, sh->app_dir);
  add_alert_sound_read(table, sh->app_dir);
  add_alert_shell_commands(table, [sh]() -> const applog::Log& { return sh->log; }, sh->app_dir);
  add_stream_shell_commands(table, [sh]() -> const applog::Log& { return sh->log; }, sh->app_dir);
  add_obs_page_command(table, [sh]() -> const applog::Log& { return sh->log; }, platform::open_in_default_app);
  return table;
}
