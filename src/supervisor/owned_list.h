#pragma once
// The list of every process the shell owns, as kept in memory.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct OwnedEntry {
  std::string role;  // "shell", "overlay:<child name>" or "helper:<exe name>"
  std::string name;  // executable label
  uint64_t created = 0;
  uint32_t pid = 0;
  uint32_t parent = 0;
  bool operator==(const OwnedEntry&) const = default;
};

struct OwnedSnapshotEntry {
  OwnedEntry entry;
  bool alive = false;
};

// Append-only; at most one entry per process identity.
struct OwnedList {
  std::mutex lock;
  std::vector<OwnedEntry> entries;
  uint64_t generation = 0;  // under `lock`: one more for every entry added
  // Held over each copy and write of owned.json, so two writers never share the
  // temporary file and an older copy never lands after a newer one. Taken before `lock`,
  // and never under the child-table lock: a file write must not hold up the children.
  std::mutex file_lock;
  uint64_t written = 0;  // under `file_lock`: the generation owned.json was last written from
};
