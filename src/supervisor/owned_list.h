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
  // Held over each copy and write of owned.json, so two writers never share the
  // temporary file and an older copy never lands after a newer one. Taken before `lock`.
  std::mutex file_lock;
};
