#pragma once
// The settings part of the shell's state: the live record with its locks and the status
// text. Locks and what may be taken under them: see shell/shared.h.

#include <atomic>
#include <mutex>
#include <string>

#include "settings/shell_settings.h"
#include "shell_context.h"

struct SettingsState {
  SettingsState(ShellSettings settings, std::string settings_status)
      : settings(std::move(settings)), settings_status(std::move(settings_status)) {}

  std::mutex settings_lock;  // guards `settings`
  ShellSettings settings;
  // Held over a read-modify-write of the live record (copy, save, replace).
  std::mutex settings_save_lock;

  std::mutex settings_status_lock;  // guards `settings_status`
  std::string settings_status;

  // This run found no settings file (a first start); set once at start.
  std::atomic<bool> fresh_install{false};
};

// A copy of the live settings record.
ShellSettings copy_settings(SettingsState& st);

// The part of the shell's state that settings code works on: the run and the settings.
struct SettingsShared : ShellContext, SettingsState {
  SettingsShared(RunOptions options, std::optional<platform::ProcessIdentity> shell_identity,
                 std::filesystem::path app_dir, applog::Log log, ShellSettings settings, std::string settings_status)
      : ShellContext(std::move(options), shell_identity, std::move(app_dir), std::move(log)),
        SettingsState(std::move(settings), std::move(settings_status)) {}
};
