/*
 * Copies the live settings under their lock, so callers work on a consistent snapshot.
 */
#include "shell/shared.h"

ShellSettings copy_settings(Shared& sh) {
  std::lock_guard lock(sh.settings_lock);
  return sh.settings;
}
