#include "supervisor/process_tree.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

ProcessProbe system_process_probe() {
  ProcessProbe p;
  p.snapshot = [] { return platform::process_snapshot(); };
  p.alive = [](uint32_t pid) { return platform::process_alive(pid); };
  p.times_memory = [](uint32_t pid) { return platform::process_times_memory(pid); };
  p.cores = [] { return platform::logical_processor_count(); };
  p.self_pid = [] { return platform::current_pid(); };
  p.now = [] { return std::chrono::steady_clock::now(); };
  return p;
}

std::vector<uint32_t> descendant_pids(uint32_t root,
                                      const std::vector<std::pair<uint32_t, uint32_t>>& pid_parent) {
  // Children of each parent in list order, so the walk matches a scan of the list.
  std::unordered_map<uint32_t, std::vector<uint32_t>> children;
  for (const auto& [pid, parent] : pid_parent) {
    if (pid != parent) children[parent].push_back(pid);
  }
  std::vector<uint32_t> result{root};
  std::unordered_set<uint32_t> seen{root};
  for (size_t i = 0; i < result.size(); ++i) {
    auto it = children.find(result[i]);
    if (it == children.end()) continue;
    for (uint32_t pid : it->second) {
      if (seen.insert(pid).second) result.push_back(pid);
    }
  }
  return result;
}

