#include "overlay/overlay_process.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "overlay/overlay_stdin.h"
#include "overlay/overlay_window.h"
#include "overlay/page_commands.h"
#include "overlay/zorder.h"
#include "platform/process.h"
#include "settings/catalogue.h"

void exit_process_now(int code) { std::_Exit(code); }

webview::EngineUser overlay_engine_user(std::string_view name) {
  const OverlayKind* kind = overlay_kind(catalogue_entry(name).name);
  return webview::EngineUser{
      .overlay = true, .outside_content = kind && kind->outside_content,
      .outside_page = kind && kind->outside_page, .own_profile = kind && kind->page_storage};
}

void wait_parent_gone(uint32_t pid, uint64_t created) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto alive = platform::process_alive(pid);
    if (!alive || *alive != created) return;
  }
}

void parent_watchdog(uint32_t pid, uint64_t created, applog::Log log) {
  wait_parent_gone(pid, created);
  applog::log_info(log, "overlay_quit", {{"why", "parent gone"}, {"parent", pid}});
  exit_process_now(0);
}

void crash_after_thread(int64_t seconds, applog::Log log) {
  std::this_thread::sleep_for(std::chrono::seconds(std::max<int64_t>(seconds, 0)));
  applog::log_warn(log, "overlay_crash", {{"why", "--crash-after (test hook)"}, {"after_s", seconds}});
  exit_process_now(kExitOverlayCrash);
}

void delayed_exit() {
  std::this_thread::sleep_for(std::chrono::seconds(2));
  exit_process_now(0);
}

void start_delayed_exit() {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return;
  std::thread(delayed_exit).detach();
}

Status overlay_setup(const RunOptions& options, const std::string& name, const std::filesystem::path& root,
                     const applog::Log& log) {
  const std::string label = overlay_label(name);
  // The overlay process always ends through exit_process_now (after its event loop, or
  // from one of the watchdogs below), which waits for no thread; so its threads are
  // detached rather than joined, each either short or running until then (the stdin
  // loop blocks in a read). The same holds for the overlay's other threads (window
  // guard, drag, resize wait, anchor save, z-order and glass).
  std::thread(overlay_stdin_loop, name, label, root, log).detach();

  if (options.parent_pid) {
    if (const auto created = platform::process_alive(*options.parent_pid)) {
      std::thread(parent_watchdog, *options.parent_pid, *created, log).detach();
    }
  }
  if (options.crash_after) std::thread(crash_after_thread, *options.crash_after, log).detach();

  const CatalogueEntry entry = catalogue_entry(name);
  OverlayStart start;
  start.name = name;
  start.root = root;
  start.x = options.x;
  start.y = options.y;
  start.w = options.w;
  start.h = options.h;
  start.instance = options.instance;
  if (auto built = build_overlay_window(start, log, entry.name, entry.page, entry.title); !built) return built;

  signal_settings_changes(root);
  applog::log_info(log, "overlay_ready", {{"name", name}});
  start_zorder_after_spawn(log);
  return ok_status();
}
