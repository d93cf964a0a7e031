/*
 * Takes the shell and its child processes down in a fixed order, with a second thread as a
 * backstop. Three scans of the owned processes carry the data: the first goes to the watchdog, the
 * one after the quit wait decides what is killed, and the last decides what is reported and
 * whether the owned list is deleted. The child records are shared with other threads and are
 * touched under their lock. The quit command and the timer both end in the same run-once function.
 */
#include "supervisor/shutdown.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "app_dir.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "supervisor/owned.h"
#include "webview/app.h"
#include "webview/commands.h"

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

bool is_overlay_role(const std::string& role) { return std::string_view(role).starts_with(kOverlayRolePrefix); }

bool any_overlay_alive(const std::vector<OwnedSnapshotEntry>& snapshot) {
  for (const auto& s : snapshot) {
    if (s.alive && is_overlay_role(s.entry.role)) return true;
  }
  return false;
}

// Drops the fraction: 1999.7 ms becomes 1999.
int64_t whole_ms_since(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

}  // namespace

void set_tray_icon_slot(ShutdownState& st, std::function<void()> remove_icon) {
  std::lock_guard lock(st.tray_lock);
  st.tray_remove = std::move(remove_icon);
}

// The exchange leaves an empty function behind, so a second taker gets nothing to call. The caller
// runs the removal after the lock is released.
std::function<void()> take_tray_icon_slot(ShutdownState& st) {
  std::lock_guard lock(st.tray_lock);
  return std::exchange(st.tray_remove, nullptr);
}

// Works on its own copies of the entries and the log and takes none of the shell's locks, so it
// can still act while the shutdown is stuck holding one.
void shutdown_watchdog(std::stop_token stop, std::vector<OwnedEntry> entries, applog::Log log,
                       std::chrono::milliseconds delay, std::function<void(int)> end_process) {
  platform::name_current_thread("ombrik-watchdog");
  if (!sleep_unless_stopped(stop, delay)) return;
  std::vector<OwnedSnapshotEntry> snapshot;
  for (OwnedEntry& e : entries) {
    const std::optional<uint64_t> now = platform::process_alive(e.pid);
    // A pid can be reused, so the creation time must match too; a stranger under the old id counts
    // as ended.
    const bool alive = now && *now == e.created;
    snapshot.push_back({std::move(e), alive});
  }
  applog::log_error(log, "force_exit",
                    {{"reason", "shutdown did not finish in 8 s"}, {"owned", owned_entries_json(snapshot)}});
  for (const OwnedSnapshotEntry& s : snapshot) {
    if (!s.alive || !is_overlay_role(s.entry.role)) continue;
    const bool terminated = platform::terminate_if_same_process(s.entry.created, s.entry.pid);
    applog::log_warn(log, "shutdown_kill",
                     {{"why", "watchdog"},
                      {"role", s.entry.role},
                      {"name", s.entry.name},
                      {"pid", s.entry.pid},
                      {"terminated", terminated}});
  }
  end_process(0);
}

void stop_shutdown_watchdog(ShutdownState& st) {
  std::jthread old;
  {
    std::lock_guard lock(st.watchdog_lock);
    old = std::move(st.watchdog);
  }
  // `old` is stopped and joined here, outside the lock.
}


void shutdown_all(SupervisorShared& sh, std::string_view reason, const ShutdownHooks& hooks) {
  // The first caller gets false and goes on. A later one gets true and returns without waiting for
  // the first to finish.
  if (sh.shutting_down.exchange(true)) return;
  const std::string why(reason);

  if (std::function<void()> remove_icon = take_tray_icon_slot(sh.shutdown)) remove_icon();

  const Clock::time_point t0 = Clock::now();
  const std::vector<OwnedSnapshotEntry> at_start = owned_snapshot(sh);
  applog::log_info(sh.log, "shutdown_begin",
                   {{"why", why}, {"pid", platform::current_pid()}, {"owned", owned_entries_json(at_start)}});

  const json beta = hooks.read_beta ? hooks.read_beta() : json::object();
  // This runs before the watchdog is armed, so the time the updater takes is not part of the
  // watchdog's delay.
  if (inapp_updates_on(beta) && hooks.updater_on_close) {
    const json answer = hooks.updater_on_close(sh.app_dir, beta);
    bool starting = false;
    // An answer that is no object, or has no boolean under this key, is logged as not starting.
    if (answer.is_object()) {
      auto it = answer.find("starting");
      if (it != answer.end() && it->is_boolean()) starting = it->get<bool>();
    }
    applog::log_info(sh.log, "updater_on_close", {{"starting", starting}});
  }

  // From here on the next start sees a clean end, even if the rest fails.
  std::error_code ec;
  fs::remove(running_flag_path(sh.app_dir), ec);

  {
    std::vector<OwnedEntry> entries;
    // Entries already dead are passed along as well, since the watchdog checks each one again when
    // it fires.
    for (const auto& s : at_start) entries.push_back(s.entry);
    applog::Log own_log = applog::open_shell_log(sh.app_dir);
    std::function<void(int)> end = hooks.end_process;
    // _Exit runs no destructors or exit handlers, which could block on the very thing that hangs.
    if (!end) end = [](int code) { std::_Exit(code); };
    std::lock_guard lock(sh.shutdown.watchdog_lock);
    // The jthread passes its own stop token as the first argument, which is how
    // stop_shutdown_watchdog can wake the sleeping thread.
    sh.shutdown.watchdog = std::jthread(shutdown_watchdog, std::move(entries), std::move(own_log), hooks.watchdog_delay,
                              std::move(end));
  }

  // The shell's threads stop before the children are asked to quit, so no tick restarts
  // one behind the quit lines; the thread running this, if it is one of them, is joined
  // after the event loop ends.
  sh.threads.stop_and_join();

  {
    std::lock_guard lock(sh.children_lock);
    for (ChildRecord& r : sh.children) {
      r.wanted = false;
      // A failed write is ignored: a child that never got the line is still running after the wait
      // and is dealt with below.
      if (r.process && r.process->has_stdin()) (void)r.process->write_stdin("quit\n");
    }
  }

  const Clock::time_point t1 = Clock::now();
  for (;;) {
    bool all_ended = true;
    {
      // The lock is held for one round of checks and released before the sleep, so others can
      // reach the children in between.
      std::lock_guard lock(sh.children_lock);
      for (ChildRecord& r : sh.children) {
        if (!r.process) continue;
        Result<std::optional<uint32_t>> polled = r.process->try_wait();
        // A check that fails counts as ended: nothing more can be learnt from it.
        if (polled && !polled->has_value()) all_ended = false;
      }
    }
    // The deadline is checked after a round, so the children are polled at least once. With 3000
    // ms and a poll of 100 ms that makes about thirty rounds at most.
    if (all_ended || Clock::now() - t1 > kQuitWait) break;
    std::this_thread::sleep_for(kShutdownPoll);
  }

  const std::vector<OwnedSnapshotEntry> after_quit = owned_snapshot(sh);
  applog::log_info(sh.log, "shutdown_scan", {{"phase", "after_quit"}, {"owned", owned_entries_json(after_quit)}});

  int64_t killed = 0;
  std::vector<uint32_t> killed_pids;
  const auto log_kill = [&](const OwnedEntry& e, bool terminated) {
    applog::log_warn(sh.log, "shutdown_kill",
                     {{"role", e.role}, {"name", e.name}, {"pid", e.pid}, {"created", e.created}, {"terminated", terminated}});
    // Noted even when the kill did not succeed, so the pass over the child records below does not
    // try or count the same pid again.
    killed_pids.push_back(e.pid);
    ++killed;
  };
  for (const OwnedSnapshotEntry& s : after_quit) {
    // Other owned processes are left running here; those still alive at the end are reported as
    // helpers.
    if (!s.alive || !is_overlay_role(s.entry.role)) continue;
    log_kill(s.entry, platform::terminate_if_same_process(s.entry.created, s.entry.pid));
  }

  // Every wait from here on is bounded: a child can take long to finish ending (its threads
  // torn down one by one on a busy machine), and the shutdown must still get to its end line.
  const Clock::time_point t2 = Clock::now();
  {
    std::lock_guard lock(sh.children_lock);
    for (ChildRecord& r : sh.children) {
      if (!r.process) continue;
      // Still running by its wait state though the scan saw it ended: its main thread is gone
      // and the rest of it is not.
      Result<std::optional<uint32_t>> polled = r.process->try_wait();
      const uint32_t pid = r.process->pid();
      if (polled && !polled->has_value() && std::ranges::find(killed_pids, pid) == killed_pids.end()) {
        // Describes the child for the log from its record, in case the scan has no entry for its
        // pid. If it has one, that entry replaces this and brings the creation time along.
        OwnedEntry e;
        e.role = std::string(kOverlayRolePrefix) + r.name;
        e.name = r.name;
        e.pid = pid;
        for (const OwnedSnapshotEntry& s : after_quit) {
          if (s.entry.pid == pid) e = s.entry;
        }
        if (r.process->terminate()) log_kill(e, true);
      }
      // The children share one budget counted from t2. If the first takes 1500 of the 2000 ms, the
      // next gets up to 500; once it is used up, the max turns a negative rest into a wait of 0.
      const auto left = kFinalWait - (Clock::now() - t2);
      (void)r.process->wait_for(std::max(std::chrono::duration_cast<std::chrono::milliseconds>(left),
                                         std::chrono::milliseconds(0)));
      r.process.reset();
    }
  }

  std::vector<OwnedSnapshotEntry> last = owned_snapshot(sh);
  // Draws on the same budget from t2, so the waits for the children shorten this one.
  while (any_overlay_alive(last) && Clock::now() - t2 < kFinalWait) {
    std::this_thread::sleep_for(kShutdownPoll);
    last = owned_snapshot(sh);
  }

  const std::vector<OwnedSnapshotEntry> overlays = alive_overlay_entries(last);
  const std::vector<OwnedSnapshotEntry> helpers = alive_helper_entries(last);
  applog::log_info(sh.log, "shutdown_end",
                   {{"why", why},
                    {"killed", killed},
                    {"took_ms", whole_ms_since(t0)},
                    {"overlays_alive", overlays.size()},
                    {"overlays_alive_named", owned_entries_json(overlays)},
                    {"helpers_alive", helpers.size()},
                    {"helpers_alive_named", owned_entries_json(helpers)}});

  // Kept while an overlay lives, so the next start ends it.
  if (overlays.empty()) fs::remove(owned_json_path(sh.app_dir), ec);

  // The watchdog is still armed here, so an event loop that does not end is cut off as well,
  // unless stop_shutdown_watchdog is called first.
  if (hooks.request_exit) hooks.request_exit(0);
}

bool crash_overlay(SupervisorShared& sh, std::string_view name) {
  std::lock_guard lock(sh.children_lock);
  for (ChildRecord& r : sh.children) {
    if (r.name != name) continue;
    applog::log_warn(sh.log, "crash_requested", {{"name", r.name}, {"note", "test hook"}});
    if (!r.process || !r.process->has_stdin()) return false;
    // True means that the line was written, not that the child has ended.
    return r.process->write_stdin("crash\n").ok();
  }
  return false;
}

void add_shutdown_commands(webview::CommandTable& table, SupervisorHandle sh, ShutdownHooks hooks) {
  // The handler is stored as a copyable function; the shared pointer lets its copies use one set
  // of hooks.
  auto h = std::make_shared<const ShutdownHooks>(std::move(hooks));
  // On a worker, as every command that waits: the shutdown waits on children for
  // seconds, and the windows should stay responsive meanwhile.
  table.add({"quit_all", {}, [sh, h](const json&) -> Result<json> {
               shutdown_all(*sh, "button", *h);
               // For the call that runs the shutdown, this answer comes after all the waits; a
               // repeated call gets it at once.
               return json(nullptr);
             }});
  table.add({"crash_overlay", {{"name", webview::ArgKind::text}}, [sh](const json& args) -> Result<json> {
               return json(crash_overlay(*sh, args.at("name").get<std::string>()));
             }});
}

void auto_shutdown_timer(std::stop_token stop, SupervisorHandle sh, int64_t secs, ShutdownHooks hooks) {
  // A negative number of seconds counts as 0. Stopped during the sleep, the timer ends without a
  // shutdown.
  if (!sleep_unless_stopped(stop, std::chrono::seconds(secs < 0 ? 0 : secs))) return;
  shutdown_all(*sh, "auto", hooks);
}
