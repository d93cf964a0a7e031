/*
 * Finds the family of given root processes by a breadth-first walk that reads through two
 * callbacks, one for a process's own row and one for its children. The running system's probe
 * feeds that walk from per-process child lists or, where there are none, from one snapshot of the
 * process table. A ready table and bare pid pairs go through the same walk, so the rules on order
 * and duplicates live in one place.
 */
#include "supervisor/process_tree.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

FamilyRows system_family(const std::vector<uint32_t>& roots) {
  // Asked once, about the shell itself, and kept for later calls. A process without children still
  // answers with an empty list, so a missing value means that child lists are unavailable.
  static const bool child_lists = platform::process_children(platform::current_pid()).has_value();
  if (!child_lists) return family_in(platform::process_snapshot(), roots);
  // A process whose children cannot be read, for instance because it just ended, counts as
  // childless, and the walk goes on with the others.
  return walk_family(roots, platform::process_row,
                     [](uint32_t pid) { return platform::process_children(pid).value_or(FamilyRows{}); });
}

}  // namespace

ProcessProbe system_process_probe() {
  ProcessProbe p;
  p.family = system_family;
  p.name = [](uint32_t pid) { return platform::process_exe_name(pid); };
  p.alive = [](uint32_t pid) { return platform::process_alive(pid); };
  p.times_memory = [](uint32_t pid) { return platform::process_times_memory(pid); };
  p.cores = [] { return platform::logical_processor_count(); };
  p.self_pid = [] { return platform::current_pid(); };
  p.now = [] { return std::chrono::steady_clock::now(); };
  p.newest_id = [] { return platform::newest_process_id(); };
  return p;
}

FamilyRows walk_family(const std::vector<uint32_t>& roots,
                       const std::function<std::optional<platform::SnapshotRow>(uint32_t)>& row_of,
                       const std::function<FamilyRows(uint32_t)>& children_of) {
  FamilyRows out;
  // Roots count as seen from the start. With roots 10 and 20, where 20 is a child of 10, the row
  // of 20 comes from the root loop and is skipped among the children of 10.
  std::unordered_set<uint32_t> seen(roots.begin(), roots.end());
  std::vector<uint32_t> queue;
  for (uint32_t root : roots) {
    if (std::find(queue.begin(), queue.end(), root) != queue.end()) continue;
    queue.push_back(root);
    // A root without a row stays in the queue, so its children are still found.
    if (auto row = row_of(root)) out.push_back(std::move(*row));
  }
  // Goes by index because the loop body appends to the queue, which can move its elements.
  for (size_t i = 0; i < queue.size(); ++i) {
    for (platform::SnapshotRow& child : children_of(queue[i])) {
      // The insert fails for a pid met before, which also ends the walk when parent ids form a
      // loop.
      if (child.pid == 0 || !seen.insert(child.pid).second) continue;
      queue.push_back(child.pid);
      out.push_back(std::move(child));
    }
  }
  return out;
}

FamilyRows family_in(const FamilyRows& table, const std::vector<uint32_t>& roots) {
  std::unordered_map<uint32_t, std::vector<size_t>> by_parent;
  std::unordered_map<uint32_t, size_t> by_pid;
  for (size_t i = 0; i < table.size(); ++i) {
    by_parent[table[i].parent].push_back(i);
    // Where a pid occurs twice in the table, emplace keeps the first row.
    by_pid.emplace(table[i].pid, i);
  }
  return walk_family(
      roots,
      [&](uint32_t pid) -> std::optional<platform::SnapshotRow> {
        auto it = by_pid.find(pid);
        if (it == by_pid.end()) return std::nullopt;
        return table[it->second];
      },
      [&](uint32_t pid) {
        FamilyRows rows;
        if (auto it = by_parent.find(pid); it != by_parent.end()) {
          for (size_t i : it->second) rows.push_back(table[i]);
        }
        return rows;
      });
}

std::vector<uint32_t> descendant_pids(uint32_t root,
                                      const std::vector<std::pair<uint32_t, uint32_t>>& pid_parent) {
  FamilyRows table;
  table.reserve(pid_parent.size());
  for (const auto& [pid, parent] : pid_parent) table.push_back({"", 0, pid, parent});
  // The root goes in by hand because the table may have no row for it; its row, if there is one,
  // is skipped below. Root 5 with the pairs (7, 5) and (9, 7) gives 5, 7, 9.
  std::vector<uint32_t> result{root};
  for (const auto& row : family_in(table, {root})) {
    if (row.pid != root) result.push_back(row.pid);
  }
  return result;
}
