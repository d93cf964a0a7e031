/*
 * Lets one shell run per application folder and ends the overlay processes an earlier shell left
 * behind. The lock is tried first; check_second_shell then reads owned.json and either refuses the
 * start or hands on the parsed document, which scan_leftovers_at_start walks. register_shell has
 * to come after the check, because it writes owned.json anew. Throughout, a process is known by
 * its pid together with its creation time, as the system can hand out a pid again once its process
 * has ended.
 */
#include "shell/single_shell.h"

#include <cerrno>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

#include "app_files.h"
#include "common/files.h"
#include "common/json_depth.h"
#include "common/text.h"
#include "platform/files.h"
#include "shell/crash_records.h"
#include "supervisor/owned.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// A member that is a non-negative integer.
std::optional<uint64_t> non_negative(const json& obj, const char* key) {
  const auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  // The JSON parser stores 5 as unsigned and -5 as signed, so negatives are turned away in the
  // signed branch below; 5.0 is a float and gives none.
  if (it->is_number_unsigned()) return it->get<uint64_t>();
  if (it->is_number_integer()) {
    const int64_t v = it->get<int64_t>();
    if (v >= 0) return static_cast<uint64_t>(v);
  }
  return std::nullopt;
}

// A recorded process identity; none when pid or created is missing or unusable.
std::optional<platform::ProcessIdentity> recorded_identity(const json& obj) {
  if (!obj.is_object()) return std::nullopt;
  const auto pid = non_negative(obj, "pid");
  const auto created = non_negative(obj, "created");
  // An id beyond 32 bits names no process that could be running.
  if (!pid || !created || *pid > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return platform::ProcessIdentity{*created, static_cast<uint32_t>(*pid)};
}

std::string text_or_unknown(const json& obj, const char* key) {
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string("?");
}

int64_t parent_of(const json& obj) {
  const auto it = obj.find("parent");
  if (it == obj.end()) return 0;
  // is_number_integer is also true for unsigned values, so these are held back for the range check
  // below: 9223372036854775808 does not fit int64_t and gives 0 instead of a negative number.
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<int64_t>();
  if (it->is_number_unsigned() && it->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return static_cast<int64_t>(it->get<uint64_t>());
  }
  return 0;
}

// With pid 4120 recorded as created at 1000, a process 4120 created at 2000 is a newcomer and
// gives false, as does a pid with no process.
bool alive_as_recorded(const platform::ProcessIdentity& id) {
  const auto now = platform::process_alive(id.pid);
  return now && *now == id.created;
}

// Parses the pid, space, creation time text that take_shell_lock writes. Text that is empty, has
// no space or does not parse gives zeros, which the retry loop there takes as not yet written.
platform::ProcessIdentity read_lock_holder(const platform::LockFile& file) {
  const std::string held = file.read_text(63);
  if (held.empty()) return {};
  const std::string_view text(held);
  const size_t space = text.find(' ');
  if (space == std::string_view::npos) return {};
  uint64_t pid = 0;
  uint64_t created = 0;
  if (!parse_u64(text.substr(0, space), pid) || !parse_u64(text.substr(space + 1), created) ||
      pid > std::numeric_limits<uint32_t>::max()) {
    return {};
  }
  return {created, static_cast<uint32_t>(pid)};
}

}  // namespace

fs::path shell_lock_path(const fs::path& app_dir) { return app_dir / "run" / "shell.lock"; }

ShellLockTry take_shell_lock(const fs::path& app_dir, uint32_t pid,
                             const std::optional<platform::ProcessIdentity>& identity) {
  ShellLockTry out;
  std::error_code ec;
  const fs::path path = shell_lock_path(app_dir);
  // The result is not looked at: when the folder is missing after this, opening the lock file
  // fails and that error is the one reported.
  ec = create_private_dirs(path.parent_path());
  auto file = platform::LockFile::open(path);
  if (!file) {
    out.error = file.error();
    return out;
  }
  const auto taken = file->try_lock();
  if (!taken) {
    out.error = taken.error();
    return out;
  }
  if (!*taken) {
    out.outcome = ShellLockTry::Outcome::busy;
    // The holder writes who it is just after taking the lock; a start that lost the
    // race by a moment gives it that moment.
    out.holder = read_lock_holder(*file);
    // At most 50 rounds of 10 ms, so a busy answer can take about half a second. If the holder
    // still has not written by then, the outcome stays busy with a holder pid of 0.
    for (int i = 0; i < 50 && out.holder.pid == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      out.holder = read_lock_holder(*file);
    }
    return out;
  }
  // Who holds it, for the log of a shell that is refused.
  file->replace_text(std::to_string(pid) + " " + std::to_string(identity ? identity->created : 0));
  out.outcome = ShellLockTry::Outcome::held;
  out.lock = ShellLock(std::move(*file));
  return out;
}

// The running shell's tick_show_request picks the request up and shows its window; nothing here
// ends this process.
void refuse_second_shell(const fs::path& app_dir, const applog::Log& log, const platform::ProcessIdentity& running,
                         uint32_t own_pid) {
  applog::log_error(log, "already_running",
                    {{"pid", running.pid},
                     {"created", static_cast<int64_t>(running.created)},
                     {"note", "another shell of this app is running; nothing was touched"}});
  write_show_request(app_dir, own_pid);
  applog::log_info(log, "second_start", {{"note", "asked the open Ombrik to show its window"}});
}

SecondShellCheck check_second_shell(Shared& sh) {
  SecondShellCheck out;
  const FileRead read = read_app_file(owned_json_path(sh.app_dir), kSmallFileMaxBytes);
  if (read.not_found()) return out;
  if (!read.ok()) {
    applog::log_warn(sh.log, "owned_file_unreadable", {{"err", error_text(read.error)}});
    return out;
  }
  if (!is_valid_utf8(read.bytes)) {
    applog::log_warn(sh.log, "owned_file_unreadable", {{"err", "the file is not valid UTF-8 text"}});
    return out;
  }
  json doc = parse_json_bounded(strip_all_utf8_boms(read.bytes)).value;
  if (doc.is_discarded()) {
    applog::log_warn(sh.log, "owned_file_invalid", {{"note", "ignored; it is rewritten on this start"}});
    return out;
  }

  const uint32_t own_pid = platform::current_pid();
  if (doc.is_object()) {
    const auto shell = doc.find("shell");
    const auto recorded = shell != doc.end() ? recorded_identity(*shell) : std::nullopt;
    // The same id as ours means the file describes an earlier process that had it.
    if (recorded && recorded->pid != own_pid && alive_as_recorded(*recorded)) {
      refuse_second_shell(sh.app_dir, sh.log, *recorded, own_pid);
      out.refused = true;
      return out;
    }
  }
  // Reached for any JSON that parsed, even an array or an object without a shell entry; the scan
  // checks the shape itself.
  out.document = std::move(doc);
  return out;
}

void scan_leftovers_at_start(Shared& sh, const json& document, const LeftoverWait& wait) {
  int64_t found = 0;
  std::vector<platform::ProcessIdentity> ended;
  const auto owned = document.is_object() ? document.find("owned") : document.end();
  if (document.is_object() && owned != document.end() && owned->is_array()) {
    for (const json& entry : *owned) {
      const auto id = recorded_identity(entry);
      if (!id || !alive_as_recorded(*id)) continue;
      const std::string role = text_or_unknown(entry, "role");
      applog::log_warn(sh.log, "leftover_found",
                       {{"role", role},
                        {"name", text_or_unknown(entry, "name")},
                        {"pid", id->pid},
                        {"created", static_cast<int64_t>(id->created)},
                        {"parent", parent_of(entry)}});
      ++found;
      // Only overlays are ours to end; adopted helpers and shells are only reported.
      if (!std::string_view(role).starts_with(kOverlayRolePrefix)) continue;
      const bool ok = platform::terminate_if_same_process(id->created, id->pid);
      applog::log_warn(sh.log, "leftover_terminated", {{"pid", id->pid}, {"ok", ok}});
      // Listed even when ok is false, since the counts below go by whether the process is still
      // alive, not by this answer.
      ended.push_back(*id);
    }
  }

  if (!ended.empty()) {
    const auto began = std::chrono::steady_clock::now();
    for (;;) {
      bool any_alive = false;
      for (const auto& id : ended) {
        if (alive_as_recorded(id)) {
          any_alive = true;
          break;
        }
      }
      // Liveness is checked before the first sleep, so processes already gone cost no wait. The
      // limit is shared by all of them: 3000 ms with 100 ms polls means about 30 rounds, however
      // many overlays are listed.
      if (!any_alive || std::chrono::steady_clock::now() - began >= wait.limit) break;
      std::this_thread::sleep_for(wait.poll);
    }
  }
  // Counted afresh after the wait: with 3 overlays listed and 1 still alive, the log says 2 ended
  // and 1 still running, while found also counts entries that were only reported.
  int64_t still_running = 0;
  for (const auto& id : ended) still_running += alive_as_recorded(id) ? 1 : 0;
  applog::log_info(sh.log, "leftover_scan_done",
                   {{"found", found},
                    {"overlays_ended", static_cast<int64_t>(ended.size()) - still_running},
                    {"overlays_still_running", still_running}});
}

void register_shell(Shared& sh) {
  // Without a known identity no shell entry is added here, but owned.json is still written.
  if (sh.shell_identity) {
    register_owned(sh, "shell", "Ombrik.exe", sh.shell_identity->pid, sh.shell_identity->created, 0);
  }
  write_owned_json(sh);
}
