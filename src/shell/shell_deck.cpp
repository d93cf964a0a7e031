#include "shell/shell_deck.h"

#include "panel/overlay_toggle.h"
#include "panel/panel_window.h"
#include "shell/shell_hotkeys.h"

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
      toggle_overlay_panel(sh, kDeckSource);
    }
  };
  return ops;
}

Status start_deck_loop(const SharedHandle& sh) {
  return sh->threads.start("ombrik-deck", [sh](std::stop_token stop) {
    deck_command_loop(stop, shell_deck_ops(*sh), [&sh] { return sh->shutting_down.load(); });
  });
}
