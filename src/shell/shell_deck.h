#pragma once
// The shell's side of the Stream Deck command folder: its operations and its thread.

#include "common/result.h"
#include "shell/shared.h"
#include "streamdeck/deck_command.h"

// The shell's operations behind the Stream Deck's commands, with the source "stream deck".
DeckOps shell_deck_ops(Shared& sh);

// Starts `deck_command_loop` on the shell's threads.
Status start_deck_loop(const SharedHandle& sh);
