#include "overlay/sim_process.h"

#include <algorithm>

#include "common/text.h"

bool sim_running(const std::vector<platform::SnapshotRow>& rows) {
  return std::any_of(rows.begin(), rows.end(),
                     [](const platform::SnapshotRow& row) { return ascii_starts_with_nocase(row.name, "iracingsim"); });
}
