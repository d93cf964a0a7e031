/*
 * Joins the hotkey subsystem to the shell: it supplies the bindings, the operations that keys
 * trigger, the threads that listen for input and the page commands for key capture and
 * controllers. A fired key travels as an id to the action thread, which dispatches it to one of
 * the callbacks built here. Joystick and device threads are started only through spawners stored
 * in the hotkey state, so `start_input_threads` has to run before bindings that need them are
 * applied. The Ask key has its own watch, with at most one claimed at a time.
 */
#include "shell/shell_hotkeys.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "engineer/engineer_switch.h"
#include "actions/action_dispatch.h"
#include "hotkeys/ask_key.h"
#include "hotkeys/ask_key_watch.h"
#include "hotkeys/device_listener.h"
#include "hotkeys/input_devices.h"
#include "hotkeys/joystick_poll.h"
#include "hotkeys/hotkey_thread.h"
#include "hotkeys/key_capture.h"
#include "panel/overlay_toggle.h"
#include "panel/panel_window.h"
#include "platform/paths.h"
#include "supervisor/child_table.h"
#include "webview/gui_thread.h"

using json = nlohmann::json;

// The settings copy gives the keys, and the engineer switch is then read afresh on each call, so a
// change of the switch takes effect at the next apply and not by itself.
HotkeyBindings current_hotkey_bindings(Shared& sh) {
  HotkeyBindings b = hotkey_bindings(copy_settings(sh));
  b.engineer = engineer_enabled(sh.app_dir);
  return b;
}

void apply_shell_hotkeys(Shared& sh) { apply_hotkeys(sh.hotkeys, sh.log, current_hotkey_bindings(sh)); }

std::optional<bool> shell_ask_key_down(Shared& sh) {
  const bool engineer = engineer_enabled(sh.app_dir);
  const ShellSettings settings = copy_settings(sh);
  const auto it = settings.action_keys.find("ask_engineer");
  // Without a binding for the Ask key, an empty key text is passed on. The settings are a local
  // copy, so no settings lock is held during the query.
  return ask_key_down(sh.hotkeys, engineer, it == settings.action_keys.end() ? "" : it->second);
}

namespace {

// One shell per process, so one watch per process.
AskKeyWatch& ask_key_watch() {
  // Built on first use; the language makes that initialisation safe even when two threads arrive
  // together.
  static AskKeyWatch watch;
  return watch;
}

}  // namespace

void start_ask_key_watch(Shared& sh) {
  // The claim comes before the thread is started, so a second request during a running watch
  // returns here and adds no thread.
  if (!ask_key_watch().claim()) return;
  // The shell joins its threads before `sh` goes.
  const Status started = sh.threads.start("ombrik-askkey", [&sh](std::stop_token stop) {
    AskKeyWatchIo io;
    io.read = [&sh] { return shell_ask_key_down(sh); };
    io.send = [&sh](std::string_view line) { (void)send_child_line(sh, "ask_engineer", line); };
    // Both this and the sleep below count milliseconds of the steady clock, so a time computed
    // from `now_ms` can be passed straight to `sleep_until`. Changing the clock in one of them
    // would break the waits.
    io.now_ms = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
    // The answer tells the watch whether to go on. Stop and shutdown are looked at only after the
    // sleep has ended, so the length of one sleep bounds how late the watch notices them.
    io.sleep_until = [&sh, stop](int64_t until_ms) {
      std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::milliseconds(until_ms)));
      return !stop.stop_requested() && !sh.shutting_down.load();
    };
    ask_key_watch().run(io);
  });
  if (!started) {
    // No thread will run the watch, so the claim is given back; otherwise later requests would be
    // turned away by it.
    ask_key_watch().unclaim();
    applog::log_warn(sh.log, "ask_key_watch", {{"error", started.error()}});
  }
}

// The callbacks refer to `sh` without owning it, so whoever keeps the set must keep the shell
// state alive too. The switch, the delta key's text and the Ask key's state are fetched at each
// call, so a long-lived set still follows changed settings.
ActionOps shell_action_ops(Shared& sh) {
  ActionOps ops;
  ops.app_dir = sh.app_dir;
  ops.log = &sh.log;
  ops.toggle_hide_all = [&sh] { set_hide_all(sh, SwitchMode::toggle); };
  ops.toggle_move_all = [&sh] { set_move_all(sh, SwitchMode::toggle); };
  ops.overlay_toggle = [&sh](std::string_view name, std::string_view source) {
    overlay_toggle(sh, name, SwitchMode::toggle, source);
  };
  ops.send_line = [&sh](std::string_view child, std::string_view line) { return send_child_line(sh, child, line); };
  ops.panel_select_step = [&sh](int step) { panel_select_step(sh, step); };
  ops.toggle_selected_overlay = [&sh] { toggle_selected_overlay(sh); };
  ops.toggle_overlay_panel = [&sh](std::string_view source) { toggle_overlay_panel(sh, source); };
  ops.engineer_on = [&sh] { return engineer_enabled(sh.app_dir); };
  ops.app_ready = [] { return webview::gui_available(); };
  ops.delta_key_text = [&sh] { return copy_settings(sh).hotkey_delta_cycle; };
  ops.ask_key_state = [&sh] { return shell_ask_key_down(sh); };
  ops.watch_ask_key = [&sh] { start_ask_key_watch(sh); };
  return ops;
}

namespace {

// The joystick poll and the input listener start when a binding or a capture first
// needs them, each on a thread of the shell's set.
void set_device_spawners(const SharedHandle& sh) {
  // The spawners are stored inside the shell state itself. A strong handle in them would make that
  // state own itself, and it would never be freed.
  std::weak_ptr<Shared> weak = sh;
  sh->hotkeys.devices.spawn_joystick_poll = [weak] {
    const SharedHandle s = weak.lock();
    if (!s) return;
    const Status started = s->threads.start("ombrik-joystick", [s](std::stop_token stop) {
      // The source is opened on the thread that polls it and is released when the poll returns,
      // since the poll only borrows it.
      const std::unique_ptr<platform::JoystickSource> source = platform::open_joystick_source();
      joystick_poll_thread(stop, s->hotkeys, *source);
    });
    if (!started) applog::log_warn(s->log, "joystick_poll", {{"error", started.error()}});
  };
  sh->hotkeys.devices.spawn_listener = [weak] {
    const SharedHandle s = weak.lock();
    if (!s) return;
    const Status started = s->threads.start("ombrik-devices", [s](std::stop_token stop) {
      const std::unique_ptr<platform::HidDevices> hid = platform::open_hid_devices();
      const std::unique_ptr<platform::MidiInputs> midi = platform::open_midi_inputs();
      // The listener gets plain pointers to both device objects. It is declared after them, so it
      // is destroyed first and never outlives what it points to.
      DeviceListener listener(s->hotkeys, hid.get(), midi.get());
      listener.run(stop);
    });
    if (!started) applog::log_warn(s->log, "device_listener", {{"error", started.error()}});
  };
}

}  // namespace

Status start_input_threads(const SharedHandle& sh) {
  // The exchange lets exactly one caller through, even when two come at once; the others get
  // success without starting anything.
  if (sh->hotkeys.threads_started.exchange(true)) return ok_status();
  set_device_spawners(sh);
  // The action thread comes first, so a consumer is in place before the hotkey thread can fire a
  // key. If it fails to start, the keyboard is not opened at all.
  if (Status started = sh->threads.start("ombrik-actions",
                                         [sh](std::stop_token stop) {
                                           // One set of operations serves the whole run of the
                                           // pump; the callback borrows it, and it stays in scope
                                           // until the pump returns.
                                           const ActionOps ops = shell_action_ops(*sh);
                                           input_event_pump(stop, sh->hotkeys, sh->log, [&ops](uint32_t id) {
                                             hotkey_action_dispatch(ops, id);
                                           });
                                         });
      !started) {
    return started;
  }
  std::shared_ptr<platform::KeyboardInput> input = platform::open_keyboard_input();
  return sh->threads.start("ombrik-hotkeys", [sh, input](std::stop_token stop) {
    // The callback announces a change of the shell's state, which is how pages learn to fetch the
    // key states again.
    hotkey_thread(stop, sh->hotkeys, input, sh->log, [&sh] { sh->changes.changed(kShellTopic); });
  });
}

void add_key_capture_commands(webview::CommandTable& table, const SharedHandle& sh) {
  table.add({"key_capture_start", {}, [sh](const json&) -> Result<json> {
               return json(key_capture_start(sh->hotkeys, sh->log));
             }});
  table.add({"key_capture_poll", {}, [sh](const json&) -> Result<json> {
               // Null tells the page that there is no text to show at this poll.
               const std::optional<std::string> text = key_capture_poll(sh->hotkeys, sh->log);
               return text ? json(*text) : json(nullptr);
             }});
  table.add({"key_capture_stop",
             {{"why", webview::ArgKind::text, true}, {"key", webview::ArgKind::text, true}},
             [sh](const json& args) -> Result<json> {
               // A missing argument and one that is not a string both become empty text, so the
               // page may leave out either.
               auto text_of = [&](const char* name) {
                 const auto it = args.find(name);
                 return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
               };
               key_capture_stop(sh->hotkeys, sh->log, text_of("why"), text_of("key"));
               return json(nullptr);
             }});
}

void add_input_device_commands(webview::CommandTable& table, const SharedHandle& sh) {
  table.add({"ask_key_down", {}, [sh](const json&) -> Result<json> {
               // The page can get three answers: true, false, or null when the state has no value.
               const std::optional<bool> down = shell_ask_key_down(*sh);
               return down ? json(*down) : json(nullptr);
             }});
  table.add({"input_devices", {}, [sh](const json&) -> Result<json> {
               bool deck_app = false;
               if (const auto roaming = platform::roaming_appdata_dir(platform::process_env())) {
                 std::error_code ec;
                 // The folder's presence stands for the Stream Deck software being installed. With
                 // the error code, a folder that cannot be examined counts as absent instead of
                 // throwing.
                 deck_app = std::filesystem::is_directory(*roaming / "Elgato" / "StreamDeck", ec);
               }
               const std::unique_ptr<platform::HidDevices> hid = platform::open_hid_devices();
               // Starting from an explicit array makes a run with no devices answer "[]" and not
               // "null".
               json rows = json::array();
               for (const InputDevice& d : list_input_devices(*hid, deck_app)) {
                 rows.push_back({{"kind", d.kind}, {"name", d.name}});
               }
               applog::log_info(sh->log, "input_devices", {{"count", static_cast<int64_t>(rows.size())}});
               return json(rows.dump());
             }});
}
