#include "hotkeys/apply_hotkeys.h"

void apply_hotkeys(const HotkeyBindings&) {}
