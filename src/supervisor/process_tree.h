#pragma once
// The shell's view of the process tree: which processes descend from which, and the
// sources of process facts that the owned scan and the performance monitor read
// (replaceable, so both run against a made-up table in tests and benchmarks).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/process.h"

struct ProcessProbe {
  std::function<std::vector<platform::SnapshotRow>()> snapshot;
  std::function<std::optional<uint64_t>(uint32_t pid)> alive;
  std::function<std::optional<platform::TimesMemory>(uint32_t pid)> times_memory;
  std::function<uint32_t()> cores;
  std::function<uint32_t()> self_pid;
  std::function<std::chrono::steady_clock::time_point()> now;
};

// The running system.
ProcessProbe system_process_probe();

// The root first, then its descendants breadth-first, each pid once.
std::vector<uint32_t> descendant_pids(uint32_t root, const std::vector<std::pair<uint32_t, uint32_t>>& pid_parent);

