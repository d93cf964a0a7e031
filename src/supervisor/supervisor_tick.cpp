/*
 * Polls the child processes without blocking and decides what becomes of a row whose process has
 * ended. supervise_children holds children_lock for the whole pass and hands each ended process to
 * handle_exit, which either sets restart_at or leaves the row stopped or gave_up; a later pass
 * carries the restart out. A crash also leaves a text in the CrashNotice, which hands it over once
 * after a quiet delay. tick_waits reads the same rows and deadlines to work out how long the
 * caller may sleep, so its tests have to stay in step with those of supervise_children.
 */
#include "supervisor/supervisor_tick.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app_files.h"
#include "applog.h"
#include "common/files.h"
#include "common/json_depth.h"
#include "common/saturate.h"
#include "common/text.h"
#include "supervisor/child_table.h"
#include "supervisor/owned.h"
#include "supervisor/tick_duties.h"
#include "supervisor/tool_call.h"

namespace fs = std::filesystem;
using json = nlohmann::json;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

namespace {

constexpr uint32_t kCodeCrashFloor = 0xC0000000U;
constexpr uint32_t kCodeAppFailure = 101;
// Longer than any delay the settings allow; keeps the deadline arithmetic in range.
constexpr uint64_t kLongestDelayMs = 1000ULL * 60 * 60 * 24 * 365;

// A `to` before `from` gives 0; the cast would otherwise turn the negative difference into a huge
// unsigned number.
uint64_t ms_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  if (to <= from) return 0;
  return static_cast<uint64_t>(duration_cast<milliseconds>(to - from).count());
}

// Only the core also gets a failure file. The row then stays at rest, because supervise_children
// restarts nothing but rows in the restarting state.
void give_up(SupervisorShared& sh, ChildRecord& r, size_t in_window) {
  r.state = ChildState::gave_up;
  if (r.name == kCoreChild) {
    const std::string why = "the engine stopped " + std::to_string(in_window) +
                            " times right after starting (see logs\\core.log)";
    const bool ok = write_core_failed(sh.app_dir, why);
    applog::log_error(sh.log, "core_failed", {{"why", why}, {"ok", ok}});
  }
  applog::log_error(sh.log, "restart_giving_up",
                    {{"name", r.name},
                     {"restarts_in_window", in_window},
                     {"note", "this overlay stays stopped; nothing else is affected"}});
}

// Needs children_lock held and r.process set; r may be respawned before this returns.
void handle_exit(SupervisorShared& sh, ChildRecord& r, uint32_t code, std::chrono::steady_clock::time_point now,
                 uint64_t uptime_ms, const ShellSettings& settings, const TickContext& ctx) {
  const uint64_t ran_ms = r.spawned_at ? ms_between(*r.spawned_at, now) : 0;
  const bool was_wanted = r.wanted;
  const bool was_reopen = r.reopen;
  const bool expected = !was_wanted || was_reopen;
  const std::string status = exit_status_text(code);
  // Logged before the fields below are cleared, since it reads the pid and the identity from them.
  applog::log_event(sh.log, expected ? applog::Level::info : applog::Level::warn, "child_exit",
                    {{"name", r.name},
                     {"pid", r.process->pid()},
                     {"created", r.identity ? r.identity->created : 0},
                     {"code", static_cast<int32_t>(code)},
                     {"status", status},
                     {"ran_ms", ran_ms},
                     {"expected", expected}});
  r.process.reset();
  r.identity.reset();
  r.stop_deadline.reset();
  r.edit = false;
  r.reopen = false;

  if (expected) {
    r.state = ChildState::stopped;
    // A reopen spawns at once and leaves attempt and restart_times alone, so switching an overlay
    // off and on does not count towards giving up.
    if (was_wanted && was_reopen) {
      applog::log_info(sh.log, "overlay_reopened",
                       {{"name", r.name}, {"why", "switched on again while it was closing"}});
      spawn_child(sh, r, settings, ctx.env);
    }
    return;
  }

  // Stands before the auto_restart check, so a crash is noted even when the child will not be
  // restarted.
  if (exit_is_crash(r.name, code, [&] { return core_log_tail(sh.app_dir); })) {
    tick_crash_notice(sh, ctx).set(now, r.name + " stopped by itself (" + status + ")");
  }
  if (!r.auto_restart) {
    r.state = ChildState::stopped;
    applog::log_warn(sh.log, "restart_disabled", {{"name", r.name}, {"why", "auto_restart is off in settings"}});
    return;
  }
  // A long run resets the back-off only; earlier restarts keep counting until they age out of the
  // window.
  if (ran_ms >= kStableRunMs) r.attempt = 0;
  const size_t in_window = prune_restart_times(r.restart_times, uptime_ms, r.restart_window_ms);
  // This exit is not in the list yet: with max_restarts 3, three restarts are scheduled inside the
  // window and the fourth exit gives up. With 0 the first exit does.
  if (in_window >= r.max_restarts) {
    give_up(sh, r, in_window);
    return;
  }
  const uint64_t delay = restart_delay_ms(r.backoff_initial_ms, r.backoff_max_ms, r.attempt);
  r.attempt = saturating_inc(r.attempt);
  r.restart_times.push_back(uptime_ms);
  r.state = ChildState::restarting;
  r.restarts = saturating_inc(r.restarts);
  r.restart_at = now + milliseconds(std::min(delay, kLongestDelayMs));
  applog::log_warn(sh.log, "restart_scheduled",
                   {{"name", r.name}, {"after_ms", delay}, {"attempt", r.restart_times.size()}});
}

}  // namespace

CrashNotice& tick_crash_notice(SupervisorShared& sh, const TickContext& ctx) { return ctx.notice ? *ctx.notice : sh.tick.crash_notice; }

// A newer crash replaces both text and time, so the delay starts again and only the last crash of
// a burst is told.
void CrashNotice::set(Instant at, std::string text) {
  std::lock_guard lock(lock_);
  time_ = at;
  text_ = std::move(text);
}

std::optional<std::string> CrashNotice::take_due(Instant now) {
  std::lock_guard lock(lock_);
  // The cast drops fractions of a second, and a `now` earlier than the crash counts as not due.
  if (!text_ || now < time_ || duration_cast<std::chrono::seconds>(now - time_) < kCrashNoticeDelay) {
    return std::nullopt;
  }
  // Taking the text empties the slot, so one crash is handed out at most once.
  return std::exchange(text_, std::nullopt);
}

std::optional<CrashNotice::Instant> CrashNotice::due_at() {
  std::lock_guard lock(lock_);
  if (!text_) return std::nullopt;
  return time_ + kCrashNoticeDelay;
}

std::string exit_status_text(uint32_t code) {
  // Wider than the crash test: 0x80000003 is printed in hex, yet exit_is_crash does not count it.
  if (code & 0x80000000U) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", code);
    return std::string("exit code: ") + hex;
  }
  return "exit code: " + std::to_string(code);
}

uint64_t restart_delay_ms(uint64_t initial_ms, uint64_t max_ms, uint32_t attempt) {
  const uint64_t cap = std::max(initial_ms, max_ms);
  const uint32_t k = std::min(attempt, kMaxBackoffExponent);
  // Tests whether the shift would lose high bits before doing it. With initial 500 and max 30000,
  // attempt 3 gives 4000, while attempt 6 gives 32000 and is held to 30000.
  if (initial_ms > (std::numeric_limits<uint64_t>::max() >> k)) return cap;
  return std::min(initial_ms << k, cap);
}

size_t prune_restart_times(std::vector<uint64_t>& times, uint64_t uptime_ms, uint64_t window_ms) {
  // An entry exactly as old as the window is dropped: at uptime 100000 with a window of 60000,
  // 40000 goes and 40001 stays. An entry later than uptime_ms has age 0.
  std::erase_if(times, [&](uint64_t at) { return (uptime_ms > at ? uptime_ms - at : 0) >= window_ms; });
  return times.size();
}

bool exit_is_crash(std::string_view name, uint32_t code, const std::function<std::string()>& core_log_tail) {
  if (code == kCodeAppFailure) return true;
  if (code >= kCodeCrashFloor && code != platform::kExitControlC) return true;
  // The core's exit code 1 is ambiguous, so the log decides; an unreadable log gives an empty tail
  // and therefore no crash.
  if (name == kCoreChild && code == 1) {
    const std::string tail = core_log_tail();
    return tail.find("EXCEPTION") != std::string::npos || tail.find("Traceback") != std::string::npos;
  }
  return false;
}

std::string core_log_tail(const fs::path& app_dir, size_t chars) {
  // Four bytes are enough for any character.
  const FileRead read = read_app_file(app_dir / "logs" / "core.log", chars * 4, platform::ReadPart::tail);
  if (!read.ok()) return {};
  const std::string& bytes = read.bytes;

  // Reading may begin in the middle of a character, so the cut is made on decoded characters and
  // not on bytes. With chars 6000, a tail of 24000 ASCII bytes yields 24000 starts, and the text
  // is returned from starts[18000].
  std::vector<size_t> starts;  // where each decoded character begins in `text`
  std::string text;
  text.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    starts.push_back(text.size());
    const int32_t cp = next_code_point(bytes, pos);
    append_utf8(text, cp < 0 ? 0xFFFDU : static_cast<uint32_t>(cp));
  }
  if (starts.size() <= chars) return text;
  return text.substr(starts[starts.size() - chars]);
}

bool write_core_failed(const fs::path& app_dir, std::string_view why) {
  const fs::path path = core_port_path(app_dir);
  json doc = json::object();
  if (const FileRead read = read_app_file(path, kSmallFileMaxBytes); read.ok()) {
    // A missing, unreadable or non-object file leaves the empty object, so the failure is still
    // recorded.
    json parsed = parse_json_bounded(strip_utf8_bom(read.bytes)).value;
    if (parsed.is_object()) doc = std::move(parsed);
  }
  doc["engine"] = "failed";
  const auto error = doc.find("error");
  if (error == doc.end() || !error->is_string() || error->get_ref<const std::string&>().empty()) {
    doc["error"] = std::string(why);
  }
  std::error_code ec = create_private_dirs(path.parent_path());
  if (ec) return false;
  // The replace handler turns invalid UTF-8 into a replacement character; the default one would
  // throw.
  return !write_file_synced(path, doc.dump(-1, ' ', false, json::error_handler_t::replace));
}

void supervise_children(SupervisorShared& sh, const TickContext& ctx) {
  // Copied before the child-table lock: the settings lock is never taken under it.
  const ShellSettings settings = copy_settings(sh);
  const auto now = ctx.env.now();
  const uint64_t uptime_ms = ms_between(sh.started, now);

  {
    std::lock_guard lock(sh.children_lock);
    // `r` refers into the vector, so nothing called in this loop may add or remove rows.
    for (ChildRecord& r : sh.children) {
      if (!r.process) {
        if (r.state == ChildState::restarting && r.restart_at && r.wanted && now >= *r.restart_at) {
          r.restart_at.reset();
          spawn_child(sh, r, settings, ctx.env);
          // An overlay that comes back while hide all is on stays hidden, as every
          // status the shell publishes says it is.
          if (ctx.hide_all && ctx.hide_all->load() && r.name != kCoreChild && r.process && r.process->has_stdin()) {
            (void)r.process->write_stdin("hide on\n");
          }
        }
        // A child spawned just above is first polled on the next pass.
        continue;
      }
      Result<std::optional<uint32_t>> polled = r.process->try_wait();
      if (!polled) {
        applog::log_error(sh.log, "child_wait_error", {{"name", r.name}, {"err", polled.error()}});
        continue;
      }
      if (!polled->has_value()) {
        // Ending the process does not settle the row: it keeps its process until a later try_wait
        // reports the exit. The deadline is cleared whatever the outcome, so each deadline leads
        // to one attempt.
        if (r.stop_deadline && now >= *r.stop_deadline) {
          // Only a process known by its identity is ever ended.
          const bool terminated =
              r.identity && platform::terminate_if_same_process(r.identity->created, r.identity->pid);
          applog::log_warn(sh.log, "stop_deadline_kill",
                           {{"name", r.name}, {"pid", r.process->pid()}, {"terminated", terminated}});
          r.stop_deadline.reset();
        }
        continue;
      }
      handle_exit(sh, r, **polled, now, uptime_ms, settings, ctx);
    }
  }
  // Restarts above are listed; the file follows outside the lock.
  flush_owned_json(sh);
  publish_children(sh);
}

TickWaits tick_waits(SupervisorShared& sh, std::chrono::steady_clock::time_point now) {
  TickWaits out;
  // Keeps the earliest moment: a restart due in 2 s wins over a performance line due in 40 s.
  const auto due_at = [&](std::chrono::steady_clock::time_point at) { out.due = out.due ? std::min(*out.due, at) : at; };
  {
    std::lock_guard lock(sh.children_lock);
    for (const ChildRecord& r : sh.children) {
      // Only a restart the tick would carry out counts (the same test as supervise_children).
      if (!r.process && r.state == ChildState::restarting && r.restart_at && r.wanted) due_at(*r.restart_at);
      if (!r.process) continue;
      if (r.name != kCoreChild) out.overlay_running = true;
      if (r.stop_deadline) due_at(*r.stop_deadline);
      // Without a descriptor nothing can wake the waiter when this child ends, so a tick is asked
      // for at once and the child is polled.
      const int fd = r.process->exit_fd();
      if (fd >= 0) {
        out.exit_fds.push_back(fd);
      } else {
        due_at(now);
      }
    }
  }
  if (const auto notice = sh.tick.crash_notice.due_at()) due_at(*notice);
  {
    std::lock_guard lock(sh.tick.pending_lock);
    if (!sh.tick.pending_removals.empty()) due_at(now);
  }
  {
    std::lock_guard lock(sh.tick.perf_log_lock);
    // Before the first performance line there is nothing to count from, so the duty is due
    // immediately.
    due_at(sh.tick.perf_last_log ? *sh.tick.perf_last_log + kPerfLogInterval : now);
  }
  return out;
}
