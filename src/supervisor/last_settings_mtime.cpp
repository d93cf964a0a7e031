/*
 * Keeps one optional settings time stamp behind a mutex, so any thread can read or replace it.
 */
#include "supervisor/last_settings_mtime.h"

#include <mutex>

namespace {
std::mutex g_lock;
std::optional<uint64_t> g_stamp;
}  // namespace

std::optional<uint64_t> last_settings_mtime() {
  std::lock_guard guard(g_lock);
  return g_stamp;
}

void set_last_settings_mtime(std::optional<uint64_t> stamp) {
  std::lock_guard guard(g_lock);
  g_stamp = stamp;
}
