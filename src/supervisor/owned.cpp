/*
 * Keeps the list of owned processes in memory, mirrors it to owned.json and finds helper processes
 * to add to it. Each added entry raises a generation under the list lock, and the flush skips the
 * file when that generation was already written. The scan walks the family of the shell and its
 * live overlays, adopts what is not yet listed as helpers, then flushes once. Processes are
 * matched by pid and creation time together, because the system hands out pids again.
 */
#include "supervisor/owned.h"

#include <algorithm>
#include <thread>

#include "common/files.h"
#include "common/thread_set.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

json entry_object(const OwnedEntry& e) {
  return json{{"created", e.created}, {"name", e.name}, {"parent", e.parent}, {"pid", e.pid}, {"role", e.role}};
}

// Invalid UTF-8 is replaced instead of throwing, and the catch covers the remaining failures, so
// building a log field cannot break its caller.
std::string dump_or_empty_array(const json& arr) {
  try {
    return arr.dump(-1, ' ', false, json::error_handler_t::replace);
  } catch (...) {
    return "[]";
  }
}

bool has_identity(const std::vector<OwnedEntry>& entries, uint32_t pid, uint64_t created) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const OwnedEntry& e) { return e.pid == pid && e.created == created; });
}

// No reading and a different creation time both count as ended. An entry created at 100 whose pid
// now belongs to a process created at 130 gives false.
bool alive_as_recorded(const std::optional<uint64_t>& now, uint64_t created) { return now && *now == created; }

std::vector<OwnedSnapshotEntry> alive_with_prefix(const std::vector<OwnedSnapshotEntry>& snapshot,
                                                  std::string_view prefix) {
  std::vector<OwnedSnapshotEntry> out;
  for (const auto& s : snapshot) {
    if (s.alive && std::string_view(s.entry.role).starts_with(prefix)) out.push_back(s);
  }
  return out;
}

}  // namespace

fs::path owned_json_path(const fs::path& app_dir) { return app_dir / "run" / "owned.json"; }

std::string owned_json_text(const std::vector<OwnedEntry>& entries,
                            const std::optional<platform::ProcessIdentity>& shell) {
  json arr = json::array();
  for (const auto& e : entries) arr.push_back(entry_object(e));
  json doc = json::object();
  doc["owned"] = std::move(arr);
  doc["shell"] = shell ? json{{"created", shell->created}, {"pid", shell->pid}} : json(nullptr);
  doc["version"] = 1;
  return doc.dump(2, ' ', false, json::error_handler_t::replace);
}

namespace {

// The copy is taken under the file lock: a writer holding an older copy must not get
// to the file after one holding a newer copy.
void write_owned_file(SupervisorShared& sh, bool only_if_changed) {
  std::lock_guard file_lock(sh.owned.file_lock);
  std::vector<OwnedEntry> entries;
  uint64_t generation = 0;
  {
    std::lock_guard lock(sh.owned.lock);
    generation = sh.owned.generation;
    // `written` belongs to the file lock, which is held here, so the comparison cannot race with
    // another writer that is finishing.
    if (only_if_changed && generation == sh.owned.written) return;
    entries = sh.owned.entries;
  }
  const std::string text = owned_json_text(entries, sh.shell_identity);
  const fs::path path = owned_json_path(sh.app_dir);
  (void)create_private_dirs(path.parent_path());
  (void)write_file_replacing(path, text);
  // A failed write is not tried again until the list changes, as before.
  sh.owned.written = generation;
}

}  // namespace

void write_owned_json(SupervisorShared& sh) { write_owned_file(sh, false); }

void flush_owned_json(SupervisorShared& sh) { write_owned_file(sh, true); }

// The duplicate check and the append share one lock hold; apart, two threads could both list the
// same process.
bool add_owned_entry(OwnedList& owned, OwnedEntry entry) {
  std::lock_guard lock(owned.lock);
  if (has_identity(owned.entries, entry.pid, entry.created)) return false;
  owned.entries.push_back(std::move(entry));
  ++owned.generation;
  return true;
}

void register_owned(SupervisorShared& sh, std::string_view role, std::string_view name, uint32_t pid, uint64_t created,
                    uint32_t parent) {
  // The list lock is released again when this call returns. The flush needs that, since it takes
  // the file lock first and the list lock second.
  if (add_owned_entry(sh.owned, OwnedEntry{std::string(role), std::string(name), created, pid, parent})) {
    flush_owned_json(sh);
  }
}

// Ended processes stay in the result with `alive` false, since entries are never removed from the
// list.
std::vector<OwnedSnapshotEntry> owned_snapshot(SupervisorShared& sh) {
  std::lock_guard lock(sh.owned.lock);
  std::vector<OwnedSnapshotEntry> out;
  out.reserve(sh.owned.entries.size());
  for (const auto& e : sh.owned.entries) {
    out.push_back({e, alive_as_recorded(platform::process_alive(e.pid), e.created)});
  }
  return out;
}

std::vector<OwnedSnapshotEntry> alive_overlay_entries(const std::vector<OwnedSnapshotEntry>& snapshot) {
  return alive_with_prefix(snapshot, kOverlayRolePrefix);
}

std::vector<OwnedSnapshotEntry> alive_helper_entries(const std::vector<OwnedSnapshotEntry>& snapshot) {
  return alive_with_prefix(snapshot, kHelperRolePrefix);
}

std::string owned_entries_json(const std::vector<OwnedEntry>& entries) {
  json arr = json::array();
  for (const auto& e : entries) arr.push_back(entry_object(e));
  return dump_or_empty_array(arr);
}

std::string owned_entries_json(const std::vector<OwnedSnapshotEntry>& entries) {
  json arr = json::array();
  for (const auto& s : entries) {
    json o = entry_object(s.entry);
    o["alive"] = s.alive;
    arr.push_back(std::move(o));
  }
  return dump_or_empty_array(arr);
}

// The targets are copied out first, so the list lock is not held while processes are being ended.
// Without `keep`, every live process listed for the child is a target.
void close_leftover_instances(SupervisorShared& sh, std::string_view name,
                              const std::optional<platform::ProcessIdentity>& keep) {
  if (name == "core") return;
  const std::string role = std::string(kOverlayRolePrefix) + std::string(name);
  std::vector<platform::ProcessIdentity> targets;
  {
    std::lock_guard lock(sh.owned.lock);
    for (const auto& e : sh.owned.entries) {
      if (e.role != role) continue;
      if (keep && keep->pid == e.pid && keep->created == e.created) continue;
      targets.push_back({e.created, e.pid});
    }
  }
  int64_t ended = 0;
  for (const auto& t : targets) {
    // The creation time goes along with the pid both times, so a process that has since taken over
    // the pid is left alone. Only successful endings are counted for the log.
    if (alive_as_recorded(platform::process_alive(t.pid), t.created) &&
        platform::terminate_if_same_process(t.created, t.pid)) {
      ++ended;
    }
  }
  if (ended > 0) {
    applog::log_warn(sh.log, "overlay_leftover_closed", {{"name", std::string(name)}, {"instances", ended}});
  }
}

size_t owned_scan_pass(SupervisorShared& sh, const ProcessProbe& probe, bool* all_read) {
  if (all_read) *all_read = true;
  std::vector<uint32_t> roots{probe.self_pid()};
  {
    std::lock_guard lock(sh.owned.lock);
    for (const auto& e : sh.owned.entries) {
      if (std::string_view(e.role).starts_with(kOverlayRolePrefix) &&
          alive_as_recorded(probe.alive(e.pid), e.created)) {
        roots.push_back(e.pid);
      }
    }
  }

  // Only the roots' family is read; a name is read only for a process not yet listed.
  FamilyRows found = probe.family(roots);
  // The roots are the shell itself and overlays that are already listed, so none of them may be
  // adopted as a helper.
  std::erase_if(found, [&](const platform::SnapshotRow& row) {
    return std::find(roots.begin(), roots.end(), row.pid) != roots.end();
  });
  // Sorting by pid gives the new entries and their log lines a fixed order within a pass.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });

  size_t adopted = 0;
  for (platform::SnapshotRow& row : found) {
    if (row.created == 0) {  // a time we could not read is never adopted
      if (all_read) *all_read = false;
      continue;
    }
    {
      // The lock covers only this check and is free again while the name is read. This saves
      // reading names of known processes; add_owned_entry repeats the check for entries added in
      // between.
      std::lock_guard lock(sh.owned.lock);
      if (has_identity(sh.owned.entries, row.pid, row.created)) continue;
    }
    row.name = probe.name(row.pid);
    // A name that cannot be read may mean the process has just ended.
    if (row.name.empty() && !alive_as_recorded(probe.alive(row.pid), row.created)) continue;
    // A process that is still alive but has no readable name is adopted under the bare prefix
    // `helper:`.
    const std::string role = std::string(kHelperRolePrefix) + row.name;
    if (!add_owned_entry(sh.owned, OwnedEntry{role, row.name, row.created, row.pid, row.parent})) continue;
    ++adopted;
    applog::log_info(sh.log, "owned_process",
                     {{"role", role}, {"pid", row.pid}, {"created", row.created}, {"parent", row.parent}});
  }
  // One write serves the whole pass, however many processes it adopted.
  if (adopted > 0) flush_owned_json(sh);
  return adopted;
}

void owned_process_scan(SupervisorHandle sh, const ProcessProbe& probe,
                        const std::function<bool(std::chrono::milliseconds)>& sleep) {
  std::optional<uint64_t> scanned_at;  // the newest id before the last pass that read all
  for (;;) {
    if (!sleep(std::chrono::milliseconds(2000)) || sh->shutting_down.load()) return;
    // The id is read before the pass, not after it. If it is 900 here and process 904 appears
    // during the pass, the next round sees 904, differs from 900 and scans again.
    const std::optional<uint64_t> newest = probe.newest_id ? probe.newest_id() : std::nullopt;
    // Without an id there is nothing to compare, so every round scans.
    if (newest && newest == scanned_at) continue;
    bool all_read = true;
    owned_scan_pass(*sh, probe, &all_read);
    // Forgetting the id after an incomplete pass makes the next round scan even if no new process
    // was made.
    scanned_at = all_read ? newest : std::nullopt;
  }
}

void owned_process_scan(std::stop_token stop, SupervisorHandle sh) {
  owned_process_scan(std::move(sh), system_process_probe(),
                     [stop](std::chrono::milliseconds d) { return sleep_unless_stopped(stop, d); });
}
