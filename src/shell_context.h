#pragma once
// What every part of the shell knows of its run: the options, its own identity, the
// application folder, the log and the start time, all set once; and the flag that the
// orderly shutdown has begun, read without a lock; and the shell's threads.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>

#include "applog.h"
#include "change_signal.h"
#include "common/thread_set.h"
#include "platform/process.h"
#include "run_options.h"

struct ShellContext {
  ShellContext(RunOptions options, std::optional<platform::ProcessIdentity> shell_identity,
               std::filesystem::path app_dir, applog::Log log)
      : options(std::move(options)),
        shell_identity(shell_identity),
        app_dir(std::move(app_dir)),
        log(std::move(log)),
        started(std::chrono::steady_clock::now()) {}

  ShellContext(const ShellContext&) = delete;
  ShellContext& operator=(const ShellContext&) = delete;

  const RunOptions options;
  const std::optional<platform::ProcessIdentity> shell_identity;
  const std::filesystem::path app_dir;
  const applog::Log log;
  const std::chrono::steady_clock::time_point started;

  // Set once by the orderly shutdown.
  std::atomic<bool> shutting_down{false};

  // Every long-lived thread of the shell, started here; the orderly shutdown stops and
  // joins them while its watchdog runs.
  ThreadSet threads;

  // Tells the pages that a fact they show changed (change_signal.h).
  ChangeSignal changes;
};
