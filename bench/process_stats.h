#pragma once
// What a benchmark reads of a process tree from /proc: its pids, its memory as
// smaps_rollup counts it, and its processor time.

#include <cstdint>
#include <set>

namespace bench {

// The root and every process descending from it.
std::set<int> process_tree(int root);

struct TreeMemory {
  double pss_mb = 0;
  double private_mb = 0;  // Private_Clean + Private_Dirty: no share of libraries others map
};
TreeMemory tree_memory(const std::set<int>& pids);

// User plus system time of the processes, in seconds.
double cpu_seconds(const std::set<int>& pids);

}  // namespace bench
