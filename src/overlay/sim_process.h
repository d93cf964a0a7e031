#pragma once
// Whether the simulator runs, told from a process snapshot.

#include <vector>

#include "platform/process.h"

// True when some process is the simulator's.
bool sim_running(const std::vector<platform::SnapshotRow>& rows);
