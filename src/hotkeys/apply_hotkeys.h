#pragma once
// Registers the key bindings of the live settings record with the hotkey thread.

struct Shared;

// The hotkey thread and its bindings are not built yet: this registers nothing.
void apply_hotkeys(Shared& sh);
