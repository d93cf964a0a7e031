#pragma once
// The shell's child table: one record per process it may run (the core, every overlay
// kind, the alert-sound window, the test overlay, one per data block), how each is
// started, switched on and off, sent lines and reported.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "run_options.h"
#include "settings/shell_settings.h"
#include "supervisor/supervisor_state.h"
#include "supervisor/child_record.h"

namespace webview {
class CommandTable;
}

// What starting and timing children depends on outside the table: the monotonic clock
// and where the two programs are. Tests swap in a fake clock and a stub program.
struct ChildEnv {
  std::function<std::chrono::steady_clock::time_point()> now;
  // The overlay program (this executable) and the path handed to the core.
  std::function<std::optional<std::filesystem::path>()> shell_exe;
  // The core executable beside the shell; none when it is not installed.
  std::function<std::optional<std::filesystem::path>()> core_exe;
  // Whether the shell's web engine runs without its sandbox: an overlay's engine then
  // runs without it too (QTWEBENGINE_DISABLE_SANDBOX=1). Nothing else a child inherits
  // concerns the engine (see webview/engine_env.h).
  std::function<bool()> engine_sandbox_off;
};

// The real clock, this executable, `core/ombrik-core` beside it and this process's engine.
const ChildEnv& system_child_env();

inline constexpr std::string_view kCoreChild = "core";
inline constexpr std::string_view kTestChild = "test";
inline constexpr std::string_view kAlertsChild = "alerts";
inline constexpr std::string_view kEngineerChild = "ask_engineer";
inline constexpr size_t kFixedChildCount = 26;
// How long an overlay asked to quit gets before the tick ends it.
inline constexpr std::chrono::seconds kStopGrace{3};
// The owned-list labels: the core is listed as the interpreter whichever form runs.
inline constexpr std::string_view kCoreOwnedLabel = "python";
inline constexpr std::string_view kOverlayOwnedLabel = "Ombrik.exe";

// The 26 fixed rows in table order.
const std::vector<std::string_view>& fixed_child_names();

// The start rule of a fixed row: whether it is wanted when the table is built. Reads the
// chat settings (for `alerts`, only when alerts are on) and the engineer switch.
bool fixed_child_wanted(std::string_view name, const ShellSettings& settings, const RunOptions& options,
                        const std::filesystem::path& app_dir);

// The fixed rows, then one row per current data-block instance.
std::vector<ChildRecord> build_child_table(const ShellSettings& settings, const RunOptions& options,
                                           const std::filesystem::path& app_dir);

// An overlay child's command: `exe` in the overlay role with its place, instance and parent.
platform::SpawnSpec overlay_spawn_spec(const std::filesystem::path& exe, std::string_view name,
                                       const std::filesystem::path& app_dir, int32_t x, int32_t y, uint32_t w,
                                       uint32_t h, uint32_t instance, uint32_t parent_pid,
                                       std::optional<int64_t> crash_after);

// The core's command, working folder and environment: the installed core executable
// when the interpreter setting is left at its default, else the interpreter with the
// core module.
platform::SpawnSpec core_spawn_spec(const ShellSettings& settings, const std::filesystem::path& app_dir,
                                    const std::optional<std::filesystem::path>& core_exe,
                                    const std::optional<std::filesystem::path>& shell_exe);

// Starts the record's child and records the outcome in it, the owned list and the log.
// The caller holds the child-table lock, and calls flush_owned_json once it is released.
void spawn_child(SupervisorShared& sh, ChildRecord& record, const ShellSettings& settings,
                 const ChildEnv& env = system_child_env());

// Switches a child on or off; false when the shell is shutting down, no record has that
// name, or Ask the Engineer is asked for while its switch is off.
bool set_overlay_wanted(SupervisorShared& sh, std::string_view name, bool on, const ChildEnv& env = system_child_env());

// Tells the pages (the shell topic) when what they show of the children differs from what
// they were last told. Called by each writer of the table once it is done: the tick that
// learns of a child's end, a switch, a move-mode change.
void publish_children(SupervisorShared& sh);

// Writes the line and a line feed to that child's input; true when both were written.
bool send_child_line(SupervisorShared& sh, std::string_view name, std::string_view line);

// True when a record of that name is running or about to be restarted.
bool child_is_active(SupervisorShared& sh, std::string_view name);

// One status row per record in table order, without `ask_engineer` while its switch is
// off (read by the caller, before it takes the child-table lock it holds here).
nlohmann::json overlay_status_rows(const std::vector<ChildRecord>& children, bool engineer_on);

// Adds the page command `set_overlay` {name, on} to the shell's table.
void add_child_table_commands(webview::CommandTable& table, SupervisorHandle sh);
