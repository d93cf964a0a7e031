#include "shell/shell_hotkeys.h"

#include "engineer/engineer_switch.h"
#include "hotkeys/hotkey_thread.h"
#include "hotkeys/key_capture.h"

using json = nlohmann::json;

HotkeyBindings current_hotkey_bindings(Shared& sh) {
  HotkeyBindings b = hotkey_bindings(copy_settings(sh));
  b.engineer = engineer_enabled(sh.app_dir);
  return b;
}

void apply_shell_hotkeys(Shared& sh) { apply_hotkeys(sh.hotkeys, sh.log, current_hotkey_bindings(sh)); }

Status start_input_threads(const SharedHandle& sh) {
  if (sh->hotkeys.threads_started.exchange(true)) return ok_status();
  // What a fired key does arrives with the actions; until then the action thread only
  // logs the key events.
  if (Status started = sh->threads.start("ombrik-actions",
                                         [sh](std::stop_token stop) {
                                           input_event_pump(stop, sh->hotkeys, sh->log, [](uint32_t) {});
                                         });
      !started) {
    return started;
  }
  std::shared_ptr<platform::KeyboardInput> input = platform::open_keyboard_input();
  return sh->threads.start("ombrik-hotkeys", [sh, input](std::stop_token stop) {
    hotkey_thread(stop, sh->hotkeys, input, sh->log);
  });
}

void add_key_capture_commands(webview::CommandTable& table, const SharedHandle& sh) {
  table.add({"key_capture_start", {}, [sh](const json&) -> Result<json> {
               return json(key_capture_start(sh->hotkeys, sh->log));
             }});
  table.add({"key_capture_poll", {}, [sh](const json&) -> Result<json> {
               const std::optional<std::string> text = key_capture_poll(sh->hotkeys, sh->log);
               return text ? json(*text) : json(nullptr);
             }});
  table.add({"key_capture_stop",
             {{"why", webview::ArgKind::text, true}, {"key", webview::ArgKind::text, true}},
             [sh](const json& args) -> Result<json> {
               auto text_of = [&](const char* name) {
                 const auto it = args.find(name);
                 return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
               };
               key_capture_stop(sh->hotkeys, sh->log, text_of("why"), text_of("key"));
               return json(nullptr);
             }});
}
