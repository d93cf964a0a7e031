/*
 * Copies the live settings under settings_lock, held until the copy is built.
 */
#include "settings/settings_state.h"

ShellSettings copy_settings(SettingsState& st) {
  std::lock_guard lock(st.settings_lock);
  return st.settings;
}
