#include "overlay/sim_process.h"

#include <string_view>

bool sim_running(const std::vector<platform::SnapshotRow>& rows) {
  constexpr std::string_view prefix = "iracingsim";
  for (const auto& row : rows) {
    if (row.name.size() < prefix.size()) continue;
    bool match = true;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char c = row.name[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) {
        match = false;
        break;
      }
    }
    if (match) return true;
  }
  return false;
}
