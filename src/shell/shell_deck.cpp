/*
 * Carries out Stream Deck commands on the shell and answers the page commands that save its pack
 * and profile. One thread runs the command loop with callbacks into the panel, overlay and hotkey
 * code. The page commands don't go through that loop: they build a fresh environment from the
 * running process and hand the export code what it needs.
 */
#include "shell/shell_deck.h"

#include "panel/overlay_toggle.h"
#include "panel/panel_window.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "shell/shell_hotkeys.h"
#include "streamdeck/streamdeck_export.h"

using json = nlohmann::json;

// The callbacks refer to `sh` without owning it, so the set must not outlive the shell state.
// `actions` comes from the same function the action keys use, so both run the same code.
DeckOps shell_deck_ops(Shared& sh) {
  DeckOps ops;
  ops.actions = shell_action_ops(sh);
  ops.move_all = [&sh](SwitchMode mode) { set_move_all(sh, mode); };
  ops.hide_all = [&sh](SwitchMode mode) { set_hide_all(sh, mode); };
  ops.overlay = [&sh](std::string_view name, SwitchMode want) { overlay_toggle(sh, name, want, kDeckSource); };
  ops.panel = [&sh](SwitchMode show) {
    if (show == SwitchMode::on) {
      show_overlay_panel(sh, kDeckSource);
    } else if (show == SwitchMode::off) {
      hide_overlay_panel(sh, kDeckSource);
    } else {
      // Any mode other than on or off ends here as a toggle.
      toggle_overlay_panel(sh, kDeckSource);
    }
  };
  return ops;
}

Status start_deck_loop(const SharedHandle& sh) {
  return sh->threads.start("ombrik-deck", [sh](std::stop_token stop) {
    // The thread's own copy of the handle keeps alive the state that the callbacks refer to.
    deck_command_loop(stop, shell_deck_ops(*sh), [&sh] { return sh->shutting_down.load(); });
  });
}

namespace {

StreamdeckEnv system_streamdeck_env(const Shared& sh) {
  StreamdeckEnv env;
  // If the program's path cannot be found, `exe_dir` stays an empty path.
  if (const auto exe = platform::executable_path()) env.exe_dir = exe->parent_path();
  env.env = platform::process_env();
  env.reveal = [](const std::filesystem::path& file) { platform::show_file_in_folder(file); };
  env.log = &sh.log;
  return env;
}

}  // namespace

void add_streamdeck_commands(webview::CommandTable& table, const SharedHandle& sh) {
  table.add({"streamdeck_pack_state", {}, [sh](const json&) -> Result<json> {
               return json(streamdeck_pack_state(system_streamdeck_env(*sh).exe_dir).dump());
             }});
  table.add({"save_streamdeck_pack", {}, [sh](const json&) -> Result<json> {
               return json(save_streamdeck_pack(system_streamdeck_env(*sh)).dump());
             }});
  table.add({"save_streamdeck_profile",
             {{"name", webview::ArgKind::text}, {"bytes", webview::ArgKind::bytes}},
             [sh](const json& args) -> Result<json> {
               const json& list = args.at("bytes");
               std::string bytes;
               bytes.reserve(list.size());
               // The page sends the file as an array of numbers, and each becomes one byte in the
               // same order: 200 is stored as 0xC8. A zero is kept like any other value, so the
               // string must be used with its length.
               for (const json& b : list) bytes.push_back(static_cast<char>(b.get<uint64_t>()));
               return json(save_streamdeck_profile(system_streamdeck_env(*sh), args.at("name").get<std::string>(), bytes)
                               .dump());
             }});
}
