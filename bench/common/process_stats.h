#pragma once
// What a benchmark reads of a process tree from /proc: its pids, its memory as
// smaps_rollup counts it, and its processor time.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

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

// CPU time of the thread with this name in this process, in ns (schedstat); 0 when none.
uint64_t thread_cpu_ns(const std::string& name);

// The value at fraction `p` (0..1) of the sorted values.
double percentile(std::vector<double> v, double p);

}  // namespace bench
