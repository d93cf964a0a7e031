#include "overlay/overlay_slots.h"

namespace {
// Set once and never freed: threads without a command context read them until the
// process ends.
std::atomic<const std::string*> g_name{nullptr};
std::atomic<const applog::Log*> g_log{nullptr};
}  // namespace

void set_overlay_name_slot(const std::string& name) {
  auto* fresh = new std::string(name);
  const std::string* expected = nullptr;
  if (!g_name.compare_exchange_strong(expected, fresh)) delete fresh;
}

void set_overlay_log_slot(const applog::Log& log) {
  auto* fresh = new applog::Log(log);
  const applog::Log* expected = nullptr;
  if (!g_log.compare_exchange_strong(expected, fresh)) delete fresh;
}

const std::string* overlay_name_slot() { return g_name.load(); }
const applog::Log* overlay_log_slot() { return g_log.load(); }

OverlayFlags& overlay_flags() {
  static OverlayFlags* flags = new OverlayFlags();  // outlives every thread
  return *flags;
}
