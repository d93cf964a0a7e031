#pragma once
// The shell's view of the process tree: which processes descend from which, and the
// sources of process facts that the owned scan and the performance monitor read
// (replaceable, so both run against a made-up table in tests and benchmarks).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"

using FamilyRows = std::vector<platform::SnapshotRow>;

struct ProcessProbe {
  // The rows of the roots and of everything below them (see walk_family); names empty.
  std::function<FamilyRows(const std::vector<uint32_t>& roots)> family;
  std::function<std::string(uint32_t pid)> name;
  std::function<std::optional<uint64_t>(uint32_t pid)> alive;
  std::function<std::optional<platform::TimesMemory>(uint32_t pid)> times_memory;
  std::function<uint32_t()> cores;
  std::function<uint32_t()> self_pid;
  std::function<std::chrono::steady_clock::time_point()> now;
  // platform::newest_process_id; none (or no function) when unknown.
  std::function<std::optional<uint64_t>()> newest_id;
};

// The running system: only the roots' family is read, never the whole process list
// (unless the kernel keeps no child lists).
ProcessProbe system_process_probe();

// The roots' own rows (those `row_of` can read), then their descendants at every
// depth, breadth-first with each process's children in the order `children_of` gives
// them. Each id once; a root is never listed again as someone's child.
FamilyRows walk_family(const std::vector<uint32_t>& roots,
                       const std::function<std::optional<platform::SnapshotRow>(uint32_t)>& row_of,
                       const std::function<FamilyRows(uint32_t)>& children_of);

// walk_family over a whole-system table, children in table order.
FamilyRows family_in(const FamilyRows& table, const std::vector<uint32_t>& roots);

// The root first, then its descendants breadth-first, each pid once.
std::vector<uint32_t> descendant_pids(uint32_t root, const std::vector<std::pair<uint32_t, uint32_t>>& pid_parent);
