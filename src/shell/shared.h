#pragma once
// The shell's one state record, shared by the event loop, the shell's threads and
// every shell command through a reference-counted handle.
//
// Lock order. Each lock guards one field and is held only for short steps:
// - `settings_lock`: copy or replace the live record, then release it before
//   anything else is taken. It is never taken under another lock.
// - `settings_save_lock`: held by a read-modify-write of the live record over its
//   whole copy, save and replace, so concurrent patches never lose one another;
//   `settings_lock` (briefly) and the settings file lock are taken under it.
// - `children_lock`: children are started, ended, sent lines and logged under it;
//   under it only the owned list's lock, the crash notice's lock and a log's lock
//   may be taken, never the reverse.
// - `settings_status_lock` and `owned.lock`: leaves; nothing is taken under them
//   except a log's lock.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "applog.h"
#include "platform/process.h"
#include "run_options.h"
#include "settings/shell_settings.h"
#include "supervisor/child_record.h"
#include "supervisor/owned_list.h"

struct Shared {
  Shared(RunOptions options, std::optional<platform::ProcessIdentity> shell_identity, std::filesystem::path app_dir,
         applog::Log log, ShellSettings settings, std::string settings_status)
      : options(std::move(options)),
        shell_identity(shell_identity),
        app_dir(std::move(app_dir)),
        log(std::move(log)),
        started(std::chrono::steady_clock::now()),
        settings(std::move(settings)),
        settings_status(std::move(settings_status)) {}

  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  const RunOptions options;
  const std::optional<platform::ProcessIdentity> shell_identity;
  const std::filesystem::path app_dir;
  const applog::Log log;
  const std::chrono::steady_clock::time_point started;

  std::mutex settings_lock;
  ShellSettings settings;
  std::mutex settings_save_lock;

  std::mutex settings_status_lock;
  std::string settings_status;

  std::mutex children_lock;
  std::vector<ChildRecord> children;

  OwnedList owned;

  // Set once by the orderly shutdown; read without a lock.
  std::atomic<bool> shutting_down{false};
};

using SharedHandle = std::shared_ptr<Shared>;

// A copy of the live settings record.
ShellSettings copy_settings(Shared& sh);
