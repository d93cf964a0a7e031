#pragma once
// The shell's side of the hotkeys: the bindings of the live record with the Ask the
// Engineer switch, the two input threads and the key capture commands.

#include "common/result.h"
#include "actions/action_dispatch.h"
#include "hotkeys/apply_hotkeys.h"
#include "shell/shared.h"
#include "webview/commands.h"

// The live record's bindings, with the switch as the engineer's flag file has it now.
HotkeyBindings current_hotkey_bindings(Shared& sh);

// `apply_hotkeys` over the live record.
void apply_shell_hotkeys(Shared& sh);

// The Ask key's state now, as the `ask_key_down` command answers it.
std::optional<bool> shell_ask_key_down(Shared& sh);

// Follows a held Ask key on the shell's thread set, unless a watch runs already.
void start_ask_key_watch(Shared& sh);

// The shell's operations behind the action keys and the Stream Deck commands.
ActionOps shell_action_ops(Shared& sh);

// Starts the hotkey thread on the desktop's keyboard and the action thread, which runs
// each fired key's action, once.
Status start_input_threads(const SharedHandle& sh);

// key_capture_start, key_capture_poll, key_capture_stop.
void add_key_capture_commands(webview::CommandTable& table, const SharedHandle& sh);

// ask_key_down (push-to-talk) and input_devices (the controllers connected now).
void add_input_device_commands(webview::CommandTable& table, const SharedHandle& sh);
