#pragma once
// The control window's memory for one run of the shell: which page it shows, and what
// its placement keeps between window events. Part of the shell state.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

// The placement memory: the time of the last stored placement (for the throttle) and
// the settings pages' per-monitor size memory, which arrives with those pages. Used on
// the event loop's thread only, once the window exists.
struct ControlPlacementMemory {
  std::optional<int64_t> last_ms;
  std::function<void(int32_t x, int32_t y, uint32_t w, uint32_t h)> settings_page_size;
};

struct ControlWindowState {
  // True while the window shows a page other than Home (set by the settings pages).
  std::atomic<bool> settings_page_shown{false};
  ControlPlacementMemory placement;
};
