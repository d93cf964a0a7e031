#pragma once
// The shell's side of Stream Deck: the command folder's operations and thread, and the
// commands that save the plugin and a profile for the user.

#include "common/result.h"
#include "shell/shared.h"
#include "streamdeck/deck_command.h"
#include "webview/commands.h"

// The shell's operations behind the Stream Deck's commands, with the source "stream deck".
DeckOps shell_deck_ops(Shared& sh);

// Starts `deck_command_loop` on the shell's threads.
Status start_deck_loop(const SharedHandle& sh);

// `streamdeck_pack_state`, `save_streamdeck_pack`, `save_streamdeck_profile`.
void add_streamdeck_commands(webview::CommandTable& table, const SharedHandle& sh);
