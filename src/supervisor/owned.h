#pragma once
// Every process the shell owns, mirrored to run/owned.json so that a later start can
// refuse a second shell and end what a crashed shell left behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "supervisor/supervisor_state.h"
#include "supervisor/owned_list.h"
#include "supervisor/process_tree.h"

inline constexpr std::string_view kOverlayRolePrefix = "overlay:";
inline constexpr std::string_view kHelperRolePrefix = "helper:";

std::filesystem::path owned_json_path(const std::filesystem::path& app_dir);

// The bytes of owned.json for these entries and the shell's identity.
std::string owned_json_text(const std::vector<OwnedEntry>& entries,
                            const std::optional<platform::ProcessIdentity>& shell);

// Appends the entry unless that identity is listed; true when it was added. Only the
// list in memory: owned.json follows with flush_owned_json.
bool add_owned_entry(OwnedList& owned, OwnedEntry entry);

// Appends the entry unless that identity is listed, then rewrites owned.json.
// A duplicate changes nothing and writes nothing. Not under the child-table lock.
void register_owned(SupervisorShared& sh, std::string_view role, std::string_view name, uint32_t pid, uint64_t created,
                    uint32_t parent);

// Rewrites owned.json from the list; every file error is ignored.
void write_owned_json(SupervisorShared& sh);

// Rewrites owned.json when the list changed since it was last written; nothing
// otherwise. Called once the child-table lock is released by whoever started children
// under it.
void flush_owned_json(SupervisorShared& sh);

std::vector<OwnedSnapshotEntry> owned_snapshot(SupervisorShared& sh);
std::vector<OwnedSnapshotEntry> alive_overlay_entries(const std::vector<OwnedSnapshotEntry>& snapshot);
std::vector<OwnedSnapshotEntry> alive_helper_entries(const std::vector<OwnedSnapshotEntry>& snapshot);

// Compact JSON arrays for log fields; "[]" when they cannot be built.
std::string owned_entries_json(const std::vector<OwnedEntry>& entries);
std::string owned_entries_json(const std::vector<OwnedSnapshotEntry>& entries);

// Ends every other live process listed for that child; never for `core`.
void close_leftover_instances(SupervisorShared& sh, std::string_view name,
                              const std::optional<platform::ProcessIdentity>& keep);

// One pass of the owned scan: adopts the descendants of the shell and of its live
// overlay processes. Answers how many processes it adopted; `all_read`, when given, is
// set false when a process was left for a later pass (its start time unreadable).
size_t owned_scan_pass(SupervisorShared& sh, const ProcessProbe& probe, bool* all_read = nullptr);

// The owned scan thread's body: a pass every 2 seconds until it is stopped or the
// shell shuts down. A pass is left out while the system has made no process or thread
// since the last pass that read every process (the probe's newest id stands still):
// the family grows only by processes being made. `sleep` stands in for the 2-second wait in tests; it answers false
// when the thread was asked to stop.
void owned_process_scan(std::stop_token stop, SupervisorHandle sh);
void owned_process_scan(SupervisorHandle sh, const ProcessProbe& probe,
                        const std::function<bool(std::chrono::milliseconds)>& sleep);
