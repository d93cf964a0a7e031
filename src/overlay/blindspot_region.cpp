/*
 * Keeps one process-wide list of rectangles behind a mutex: storing replaces the whole list and
 * reading returns a copy, so no caller holds a reference into the shared state.
 */
#include "overlay/blindspot_region.h"

#include <mutex>

namespace {
std::mutex& region_mutex() {
  static std::mutex* m = new std::mutex();  // outlives every thread
  return *m;
}
std::optional<std::vector<EdgeRect>>& region_slot() {
  static auto* slot = new std::optional<std::vector<EdgeRect>>();
  return *slot;
}
}  // namespace

void store_blindspot_region(std::vector<EdgeRect> rects) {
  std::lock_guard lock(region_mutex());
  region_slot() = std::move(rects);
}

std::optional<std::vector<EdgeRect>> blindspot_region() {
  std::lock_guard lock(region_mutex());
  return region_slot();
}
