/*
 * Builds the table of child processes, works out how each one is started, and switches them by
 * name. children_lock guards the records: switch_child changes a record and spawns under it, while
 * set_overlay_wanted rings the tick, writes owned.json and publishes after it is released. Running
 * children are spoken to in lines over their input pipe. Pages see a reduced copy of the table,
 * which publish_children replaces when something in it differs.
 */
#include "supervisor/child_table.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <system_error>
#include <utility>

#include "applog.h"
#include "chat/chat_channel.h"
#include "common/saturate.h"
#include "common/white_space.h"
#include "engineer/engineer_switch.h"
#include "overlay/overlay_rects.h"
#include "platform/paths.h"
#include "settings/catalogue.h"
#include "settings/datablock_list.h"
#include "settings/section_store.h"
#include "supervisor/owned.h"
#include "supervisor/tool_call.h"
#include "webview/app.h"
#include "webview/commands.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// The pointer leads into the vector, so it holds just while the caller keeps children_lock and the
// table is not resized.
ChildRecord* find_child(std::vector<ChildRecord>& children, std::string_view name) {
  auto it = std::find_if(children.begin(), children.end(), [&](const ChildRecord& r) { return r.name == name; });
  return it == children.end() ? nullptr : &*it;
}

// The previous run's port stays readable as core-port.last.json; a stale file must not
// be taken for the new core's.
void move_aside_core_port(const fs::path& app_dir) {
  const fs::path port = core_port_path(app_dir);
  std::error_code ec;
  // The rename replaces an older copy. If it fails, the port file is removed instead; when there
  // was none to begin with, both steps do nothing.
  fs::rename(port, port.parent_path() / "core-port.last.json", ec);
  if (ec) fs::remove(port, ec);
}

}  // namespace

const ChildEnv& system_child_env() {
  static const ChildEnv env{
      [] { return std::chrono::steady_clock::now(); },
      [] { return platform::executable_path(); },
      [] { return core_exe_path(); },
      [] { return webview::engine_sandbox_off(); },
  };
  return env;
}

const std::vector<std::string_view>& fixed_child_names() {
  static const std::vector<std::string_view> names = catalogue_list(&ListPlaces::child, {{0, kCoreChild}});
  return names;
}

bool fixed_child_wanted(std::string_view name, const ShellSettings& s, const RunOptions& options,
                        const fs::path& app_dir) {
  // The run option can switch the core off but not on; for the test overlay below it is the other
  // way round, and the option wins over a setting that is off.
  if (name == kCoreChild) return s.core_enabled && !options.no_core;
  if (name == kTestChild) return s.test_overlay_enabled || options.test_overlay;
  // The chat settings are read only when alerts are on at all.
  if (name == kAlertsChild) return s.alerts_enabled && chat_channel_configured(settings_dir_of(app_dir));
  if (name == kEngineerChild) return s.ask_engineer_enabled && engineer_enabled(app_dir);
  // Every other fixed row is switched by its kind's `_enabled` member alone.
  const OverlayKind* k = overlay_kind(name);
  // An unknown name, a kind without a place in the child table and a kind without an `_enabled`
  // member all give false before the member pointer is followed.
  return k && k->at.child >= 0 && k->enabled && s.*k->enabled;
}

std::vector<ChildRecord> build_child_table(const ShellSettings& s, const RunOptions& options,
                                           const fs::path& app_dir) {
  std::vector<ChildRecord> table;
  for (std::string_view name : fixed_child_names()) {
    table.push_back(new_child_record(std::string(name), fixed_child_wanted(name, s, options, app_dir), s));
  }
  for (const DatablockName& block : datablock_names_snapshot()) {
    // A data block needs both the common switch and its own. An unwanted one still gets a row, so
    // it can be switched on by name later.
    table.push_back(new_child_record(std::string(block.name), s.datablocks_enabled && block.shown, s));
  }
  return table;
}

platform::SpawnSpec overlay_spawn_spec(const fs::path& exe, std::string_view name, const fs::path& app_dir,
                                       int32_t x, int32_t y, uint32_t w, uint32_t h, uint32_t instance,
                                       uint32_t parent_pid, std::optional<int64_t> crash_after) {
  platform::SpawnSpec spec;
  spec.program = exe;
  spec.args = {"--overlay", std::string(name),         "--app-dir",  app_dir.string(),
               "--x",       std::to_string(x),         "--y",        std::to_string(y),
               "--w",       std::to_string(w),         "--h",        std::to_string(h),
               "--instance", std::to_string(instance), "--parent-pid", std::to_string(parent_pid)};
  // Flag and number are added as a pair or not at all.
  if (crash_after) {
    spec.args.push_back("--crash-after");
    spec.args.push_back(std::to_string(*crash_after));
  }
  return spec;
}

// Two ways to start the core: the built program when `core_python` is blank or "python" and that
// program exists, otherwise a Python interpreter running the module. Any other `core_python`
// chooses the interpreter even when the built program is there.
platform::SpawnSpec core_spawn_spec(const ShellSettings& s, const fs::path& app_dir,
                                    const std::optional<fs::path>& core_exe, const std::optional<fs::path>& shell_exe) {
  platform::SpawnSpec spec;
  const bool python_blank = trim_white_space(s.core_python).empty();
  if ((python_blank || s.core_python == "python") && core_exe) {
    spec.program = *core_exe;
    spec.args = s.core_args;
    spec.args.push_back("--supervised");
    // A bare file name has no parent, and an empty path is no working folder, so "." stands in.
    spec.cwd = core_exe->has_parent_path() ? core_exe->parent_path() : fs::path(".");
    spec.env.emplace_back("OMBRIK_APP_DIR", app_dir.string());
    if (shell_exe) spec.env.emplace_back("OMBRIK_SHELL_EXE", shell_exe->string());
    spec.env.emplace_back("OMBRIK_BLE_BUILT", "1");
    return spec;
  }
  // The default interpreter is `python3` on this platform.
  spec.program = python_blank || s.core_python == "python" ? fs::path(kToolInterpreter) : fs::path(s.core_python);
  spec.args = {"-m", "ombrik.core"};
  // The settings' arguments must follow the module name: Python hands what comes after `-m
  // ombrik.core` to the module and would take anything before it as its own option.
  spec.args.insert(spec.args.end(), s.core_args.begin(), s.core_args.end());
  spec.args.push_back("--supervised");
  // With `-m` Python also searches the working folder for the module, so this choice can decide
  // which `ombrik` package runs: the configured folder, else the folder of the shell, else the
  // current one.
  if (!trim_white_space(s.core_dir).empty()) {
    spec.cwd = fs::path(s.core_dir);
  } else if (shell_exe && shell_exe->has_parent_path()) {
    spec.cwd = shell_exe->parent_path();
  } else {
    spec.cwd = fs::path(".");
  }
  spec.env.emplace_back("OMBRIK_APP_DIR", app_dir.string());
  return spec;
}

// Starts the process of one record and notes the result in it. The caller holds children_lock. A
// failure is logged and leaves the record stopped, with no restart planned here.
void spawn_child(SupervisorShared& sh, ChildRecord& r, const ShellSettings& s, const ChildEnv& env) {
  // Counted before the attempt, so failed starts count too. For overlays the number is also the
  // `--instance` argument, 1 for the first start.
  r.spawns = saturating_inc(r.spawns);
  r.edit = false;
  const bool is_core = r.name == kCoreChild;
  bool crash_armed = false;

  platform::SpawnSpec spec;
  if (is_core) {
    // Must happen before the core starts, or the file moved away could be the one the new core has
    // just written.
    move_aside_core_port(sh.app_dir);
    spec = core_spawn_spec(s, sh.app_dir, env.core_exe(), env.shell_exe());
  } else {
    const std::optional<fs::path> exe = env.shell_exe();
    if (!exe) {
      applog::log_error(sh.log, "spawn_failed",
                        {{"name", r.name}, {"err", "the path of the running program cannot be found"}});
      r.state = ChildState::stopped;
      return;
    }
    const WindowRect rect = overlay_rect_from_settings(s, r.name);
    std::optional<int64_t> crash_after;
    // With a crash count of 2, instances 1 and 2 get the crash argument and the third runs on.
    if (r.name == kTestChild && sh.options.test_crash_after && r.spawns <= sh.options.test_crash_count) {
      crash_after = *sh.options.test_crash_after;
      crash_armed = true;
    }
    spec = overlay_spawn_spec(*exe, r.name, sh.app_dir, rect.x, rect.y, rect.w, rect.h, r.spawns,
                              platform::current_pid(), crash_after);
    if (env.engine_sandbox_off && env.engine_sandbox_off()) spec.env.emplace_back("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  // The input pipe carries the lines sent later, such as "show" and "quit".
  spec.input = platform::SpawnSpec::Input::pipe;
  spec.output = platform::SpawnSpec::Output::null_device;
  spec.error = platform::SpawnSpec::Output::null_device;

  Result<platform::ChildProcess> started = platform::spawn_process(spec);
  if (!started) {
    applog::log_error(sh.log, "spawn_failed", {{"name", r.name}, {"err", started.error()}});
    r.process.reset();
    r.state = ChildState::stopped;
    return;
  }

  const uint32_t pid = started->pid();
  // The answer is the creation time of the process. Stored next to the pid it tells this child
  // from a later process that was given the same number.
  const std::optional<uint64_t> created = platform::process_alive(pid);
  if (created) {
    r.identity = platform::ProcessIdentity{*created, pid};
    // Listed now, written to owned.json by the caller once the child-table lock is released.
    add_owned_entry(sh.owned, OwnedEntry{std::string(kOverlayRolePrefix) + r.name,
                                         std::string(is_core ? kCoreOwnedLabel : kOverlayOwnedLabel), *created, pid,
                                         platform::current_pid()});
  } else {
    // The identity of an earlier process must not stay with the new one. The child is still kept
    // as running, but it is not listed as owned.
    r.identity.reset();
    applog::log_warn(sh.log, "spawn_identity_unreadable", {{"name", r.name}, {"pid", pid}});
  }
  applog::log_info(sh.log, "spawn",
                   {{"name", r.name},
                    {"pid", pid},
                    {"created", created.value_or(0)},
                    {"instance", r.spawns},
                    {"test_crash_armed", crash_armed}});
  r.process = std::move(*started);
  r.spawned_at = env.now();
  r.state = ChildState::running;
}

namespace {

bool switch_child(SupervisorShared& sh, std::string_view name, bool on, const ChildEnv& env) {
  // No child is started or stopped by name once the shutdown has begun.
  if (sh.shutting_down.load()) return false;
  // Just switching on is refused; an engineer child can still be switched off after the feature
  // was disabled.
  if (on && name == kEngineerChild && !engineer_enabled(sh.app_dir)) return false;
  // Copied before children_lock is taken, so the copy is not made while the table is held.
  const ShellSettings settings = copy_settings(sh);

  std::lock_guard lock(sh.children_lock);
  ChildRecord* r = find_child(sh.children, name);
  if (!r) return false;
  applog::log_info(sh.log, "overlay_requested", {{"name", r->name}, {"on", on}});

  if (on) {
    r->wanted = true;
    // A start by request wipes the restart history, so earlier crashes do not count against it,
    // and a planned restart is dropped because it is no longer needed.
    r->restart_times.clear();
    r->attempt = 0;
    r->restart_at.reset();
    // Three cases: no process means a fresh start, one that is being stopped is marked to open
    // again, and a running one is told to show itself.
    if (!r->process) {
      r->reopen = false;
      // Done before the spawn, so that the new process is not among the instances looked for.
      close_leftover_instances(sh, r->name, std::nullopt);
      spawn_child(sh, *r, settings, env);
    } else if (r->stop_deadline) {
      // Started again as soon as the tick sees it end.
      r->reopen = true;
      r->state = ChildState::restarting;
    } else {
      (void)r->process->write_stdin("show\n");
    }
    return true;
  }

  r->wanted = false;
  r->reopen = false;
  // Without this a restart already planned could bring back a child that was just switched off.
  r->restart_at.reset();
  if (!r->process) {
    r->state = ChildState::stopped;
    close_leftover_instances(sh, r->name, std::nullopt);
  } else {
    if (r->process->has_stdin()) (void)r->process->write_stdin("quit\n");
    r->state = ChildState::stopping;
    // The child is asked to quit and gets kStopGrace to do so. Nothing waits here: the record
    // keeps its process and the deadline, and the call returns.
    r->stop_deadline = env.now() + kStopGrace;
    close_leftover_instances(sh, r->name, r->identity);
  }
  return true;
}

}  // namespace

bool set_overlay_wanted(SupervisorShared& sh, std::string_view name, bool on, const ChildEnv& env) {
  const bool switched = switch_child(sh, name, on, env);
  // Rung after switch_child has released the lock, so a tick that wakes at once does not have to
  // wait for it.
  if (switched) sh.tick_bell.ring();
  // Writes the entry that spawn_child may have listed; this has to happen outside children_lock.
  // It runs after a refused switch as well.
  flush_owned_json(sh);
  publish_children(sh);
  return switched;
}

// The copy is made under one lock and compared under the other, so the two are not held together.
// Callers must not hold children_lock.
void publish_children(SupervisorShared& sh) {
  std::vector<ChildView> view;
  {
    std::lock_guard lock(sh.children_lock);
    view.reserve(sh.children.size());
    for (const ChildRecord& r : sh.children) view.push_back({r.name, r.state, r.edit, r.restarts, r.spawns});
  }
  {
    std::lock_guard lock(sh.published_lock);
    // An unchanged view ends here, so pages are not told of changes outside these five members,
    // such as a new pid alone.
    if (view == sh.published_children) return;
    sh.published_children = std::move(view);
  }
  sh.changes.changed(kShellTopic);
}

bool send_child_line(SupervisorShared& sh, std::string_view name, std::string_view line) {
  std::lock_guard lock(sh.children_lock);
  ChildRecord* r = find_child(sh.children, name);
  // False stands for an unknown name, a child that is not running and one whose input is closed.
  if (!r || !r->process || !r->process->has_stdin()) return false;
  // One write, so a full pipe never leaves half a line behind.
  std::string bytes(line);
  bytes.push_back('\n');
  // True means that the line went into the pipe, not that the child has read it.
  return r->process->write_stdin(bytes).ok();
}

bool child_is_active(SupervisorShared& sh, std::string_view name) {
  std::lock_guard lock(sh.children_lock);
  return std::any_of(sh.children.begin(), sh.children.end(), [&](const ChildRecord& r) {
    // A child waiting for its restart counts as active; one that is stopping or has given up does
    // not.
    return r.name == name && (r.state == ChildState::running || r.state == ChildState::restarting);
  });
}

json overlay_status_rows(const std::vector<ChildRecord>& children, bool engineer_on) {
  json rows = json::array();
  for (const ChildRecord& r : children) {
    // The engineer row is left out altogether while the feature is off; other rows appear even
    // when stopped, with a null pid if no process is held.
    if (r.name == kEngineerChild && !engineer_on) continue;
    rows.push_back(json{{"edit", r.edit},
                        {"name", r.name},
                        {"pid", r.process ? json(r.process->pid()) : json(nullptr)},
                        {"restarts", r.restarts},
                        {"spawns", r.spawns},
                        {"state", std::string(child_state_text(r.state))}});
  }
  return rows;
}

void add_child_table_commands(webview::CommandTable& table, SupervisorHandle sh) {
  using webview::ArgKind;
  table.add({"set_overlay",
             {{"name", ArgKind::text}, {"on", ArgKind::boolean}},
             [sh](const json& args) -> Result<json> {
               // The answer is the plain true or false of the switch, so an unknown name gives
               // false and not an error.
               return json(set_overlay_wanted(*sh, args.at("name").get<std::string>(), args.at("on").get<bool>()));
             }});
}
