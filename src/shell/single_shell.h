#pragma once
// One shell per application folder, and the clean-up of what an earlier shell left.
//
// Two guards: an exclusive lock on `run/shell.lock`, taken before the start changes any
// file and held for the shell's whole life, so two shells started at the same moment
// cannot both pass; then the check against the shell recorded in owned.json.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "applog.h"
#include "platform/files.h"
#include "platform/process.h"
#include "shell/shared.h"

inline constexpr int kExitSecondShell = 4;

std::filesystem::path shell_lock_path(const std::filesystem::path& app_dir);

// The held lock; released when the process ends (never inherited by children).
class ShellLock {
 public:
  ShellLock() = default;
  explicit ShellLock(platform::LockFile file) : file_(std::move(file)) {}
  bool held() const { return file_.held(); }

 private:
  platform::LockFile file_;
};

struct ShellLockTry {
  enum class Outcome { held, busy, failed };
  Outcome outcome = Outcome::failed;
  ShellLock lock;
  // busy: the identity the holder wrote into the lock file (zeros when not yet written).
  platform::ProcessIdentity holder;
  std::string error;  // failed: the system's description
};

// Takes the lock without waiting; on success writes this shell's identity into it.
ShellLockTry take_shell_lock(const std::filesystem::path& app_dir, uint32_t pid,
                             const std::optional<platform::ProcessIdentity>& identity);

// The refusal of a second shell: `already_running` with the running shell's identity,
// `show.request` with this process's id, `second_start`. The caller then ends the
// process with kExitSecondShell.
void refuse_second_shell(const std::filesystem::path& app_dir, const applog::Log& log,
                         const platform::ProcessIdentity& running, uint32_t own_pid);

struct SecondShellCheck {
  bool refused = false;
  // The parsed owned.json for the leftover scan; none when it was missing, unreadable
  // or not JSON (the scan is then skipped).
  std::optional<nlohmann::json> document;
};

// Reads owned.json and refuses this shell when the shell recorded there still runs.
SecondShellCheck check_second_shell(Shared& sh);

// How the scan waits for ended overlays; tests may shorten it.
struct LeftoverWait {
  std::chrono::milliseconds limit{3000};
  std::chrono::milliseconds poll{100};
};

// Ends the overlay processes that an earlier shell left running, by identity only,
// waits for them, and logs what it found. Never fails.
void scan_leftovers_at_start(Shared& sh, const nlohmann::json& document, const LeftoverWait& wait = {});

// The shell's own entry in the owned list (when its identity is known), then owned.json.
void register_shell(Shared& sh);
