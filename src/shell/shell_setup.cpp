#include "shell/shell_setup.h"

#include "app_files.h"
#include "common/files.h"
#include "engineer/engineer_switch.h"
#include "panel/panel_layout.h"
#include "platform/files.h"
#include "logos/logos.h"
#include "overlay/page_commands.h"
#include "panel/overlay_locks.h"
#include "panel/panel_window.h"
#include "platform/monitors.h"
#include "platform/process.h"
#include "settings/section_store.h"
#include "shell/control_window.h"
#include "shell/crash_records.h"
#include "shell/shell_hotkeys.h"
#include "shell/tray.h"
#include "webview/page_signal.h"
#include "supervisor/child_table.h"
#include "supervisor/owned.h"
#include "shell/pack_threads.h"
#include "shell/quit.h"
#include "shell/shell_deck.h"
#include "shell/shell_tick.h"
#include "supervisor/supervisor_tick.h"
#include "updater/updater.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// The panel's layout and the Engineer's switch are kept in files that other programs
// write too (a second shell, the core's engineer tool): a change to either is a change of
// the shell's state, and one of the switch is told on its own topic too. The updater's
// state is the core's updater role's file: its change is told on the updater's topic, so
// no page starts that role to learn that nothing changed. A version younger than the
// file system's clock may hide a rewrite of the same size, so a young one is told again.
void signal_shell_files(const SharedHandle& sh) {
  const std::vector<fs::path> files = {panel_layout_path(sh->app_dir), engineer_flag_path(sh->app_dir),
                                       updater_state_path(sh->app_dir)};
  auto seen = std::make_shared<std::vector<std::optional<platform::FileVersion>>>();
  for (const fs::path& file : files) seen->push_back(platform::file_version(file));
  webview::watch_files(files, [weak = std::weak_ptr<Shared>(sh), files, seen] {
    const SharedHandle sh = weak.lock();
    if (!sh) return;
    const auto wall = std::chrono::system_clock::now();
    std::vector<bool> changed;
    for (size_t i = 0; i < files.size(); ++i) {
      std::optional<platform::FileVersion> now = platform::file_version(files[i]);
      changed.push_back(now != (*seen)[i] || (now && now->changed + std::chrono::seconds(2) > wall));
      (*seen)[i] = std::move(now);
    }
    if (changed[0] || changed[1]) sh->changes.changed(kShellTopic);
    if (changed[1]) sh->changes.changed(kEngineerTopic);
    if (changed[2]) sh->changes.changed(kUpdaterTopic);
  });
}

// The document as the step leaves it: schema 1 and a `core` object with a `port`.
void complete_core_section(json& doc) {
  doc["schema_version"] = kSettingsSchemaVersion;
  json core = json::object();
  if (auto it = doc.find("core"); it != doc.end() && it->is_object()) core = std::move(*it);
  if (!core.contains("port")) core["port"] = kSetupCorePort;
  doc["core"] = std::move(core);
}

// The document as it stands when it is already complete; none when it must be written
// (or cannot be read, which the write's own guards report).
std::optional<json> complete_document_on_disk(const fs::path& settings_dir) {
  const FileRead read = read_app_file(settings_file_of(settings_dir), kSettingsFileMaxBytes);
  if (!read.ok()) return std::nullopt;
  json doc;
  if (parse_settings_bytes(read.bytes, doc) != DocumentParse::ok || !doc.is_object()) return std::nullopt;
  json completed = doc;
  complete_core_section(completed);
  if (settings_document_text(completed) != settings_document_text(doc)) return std::nullopt;
  return doc;
}

}  // namespace

void switch_off_chat_demo(const fs::path& app_dir, const applog::Log& log) {
  const fs::path dir = settings_dir_of(app_dir);
  const json chat = read_settings_section(dir, "chat");
  bool switched_off = false;
  bool ok = true;
  if (chat.is_object()) {
    const auto it = chat.find("demo");
    if (it != chat.end() && it->is_boolean() && it->get<bool>()) {
      ok = save_settings_section(dir, "chat", json{{"demo", false}}).ok();
      switched_off = ok;
    }
  }
  applog::log_info(log, "chat_demo_at_start", {{"switched_off", switched_off}, {"ok", ok}});
}

bool complete_core_port(const fs::path& app_dir, const applog::Log& log) {
  const fs::path dir = settings_dir_of(app_dir);
  // A file that is already complete is left as it is, so its backup keeps the version
  // before the last real change.
  std::optional<json> doc = complete_document_on_disk(dir);
  bool ok = doc.has_value();
  if (!doc) {
    json written;
    ok = update_settings_document(dir, [&](json& d) -> Status {
           complete_core_section(d);
           written = d;
           return ok_status();
         }).ok();
    if (ok) doc = std::move(written);
  }
  // The port the file holds, when it holds a whole number; the default otherwise.
  int64_t port = kSetupCorePort;
  if (doc) {
    const json& p = (*doc)["core"]["port"];
    if (p.is_number_integer()) port = p.get<int64_t>();
  }
  applog::log_info(log, "beta_core_port", {{"port", port}, {"ok", ok}});
  return ok;
}

void prepare_logos_folder(const fs::path& app_dir, const applog::Log& log) {
  const fs::path dir = logos_dir(app_dir);
  std::error_code ec = create_private_dirs(dir);
  const bool folder = fs::is_directory(dir, ec);
  const LogoList found = list_logos(dir);
  const size_t count = folder ? found.keys.size() : 0;
  applog::log_info(log, "logo_pack",
                   {{"dir", dir.string()}, {"folder", folder}, {"ready", folder && count > 0}, {"count", count}});
}

void start_wanted_children(Shared& sh) {
  const ShellSettings settings = copy_settings(sh);
  {
    std::lock_guard lock(sh.children_lock);
    for (ChildRecord& r : sh.children) {
      if (r.wanted) {
        spawn_child(sh, r, settings);
      } else {
        applog::log_info(sh.log, "overlay_not_started", {{"name", r.name}, {"why", "switched off in settings"}});
      }
    }
  }
  flush_owned_json(sh);
}

void panel_at_start(Shared& sh, bool panel_at_start_on) {
  if (!panel_at_start_on) {
    applog::log_info(sh.log, "panel_at_start", {{"open", false}, {"why", "switched off"}});
  } else if (sh.options.auto_secs) {
    applog::log_info(sh.log, "panel_at_start", {{"open", false}, {"why", "test run"}});
  } else {
    open_panel_at_start(sh);
  }
}

Status shell_setup(SharedHandle sh) {
  // Off the event loop's thread, monitors are read from a copy kept current from here.
  platform::start_monitor_watch();

  // 1.
  const ShellSettings settings = copy_settings(*sh);

  // 2-3.
  if (Status made = create_control_window(sh, settings); !made) return made;

  // Pages read settings again when the file changes, whoever wrote it, and the shell's
  // state when one of its owners changes it.
  signal_settings_changes(sh->app_dir);
  signal_shell_files(sh);
  sh->changes.connect([](const std::string& topic, double stamp) { webview::notify_pages(topic, stamp); });

  // 4.
  if (!add_tray_icon(sh)) applog::log_info(sh->log, "tray_unavailable");

  // 5.
  applog::log_info(sh->log, "control_window_ready",
                   {{"on_top", settings.control_on_top}, {"placed", settings.control_saved}});

  // 6: the application is found through the webview layer from any thread. 7: a stale
  // show request was already removed right after the run folder was locked; one
  // written since then comes from a refused second shell and is kept for the tick.

  // 8-9.
  check_previous_run(sh->app_dir, sh->log, platform::current_pid());

  // 10-11.
  start_pack_threads(sh, std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count());

  // 12-14.
  switch_off_chat_demo(sh->app_dir, sh->log);
  complete_core_port(sh->app_dir, sh->log);
  prepare_logos_folder(sh->app_dir, sh->log);

  // 15.
  start_wanted_children(*sh);

  // 16.
  panel_at_start(*sh, copy_settings(*sh).panel_at_start);

  // 17. A failure leaves the keys unregistered; the shell runs on without them.
  if (Status started = start_input_threads(sh); !started) {
    applog::log_warn(sh->log, "hotkey_threads_failed", {{"error", started.error()}});
  }
  // 18.
  apply_shell_hotkeys(*sh);

  // 19.
  apply_overlay_locks(sh->app_dir, copy_settings(*sh).locked_overlays);

  // 20. Test commands run on their own thread: an eval may wait on a page for seconds.
  if (sh->options.test_cmds) {
    if (Status started =
            sh->threads.start("ombrik-testcmd", [sh](std::stop_token stop) { test_command_loop(stop, sh); });
        !started) {
      return started;
    }
  }
  if (Status started = sh->threads.start("ombrik-tick", [sh](std::stop_token stop) { shell_tick_loop(stop, sh); });
      !started) {
    return started;
  }
  if (Status started =
          sh->threads.start("owned_scan", [sh](std::stop_token stop) { owned_process_scan(stop, sh); });
      !started) {
    return started;
  }
  if (Status started = start_deck_loop(sh); !started) return started;
  if (sh->options.auto_secs) {
    const int64_t secs = *sh->options.auto_secs;
    return sh->threads.start("ombrik-auto", [sh, secs](std::stop_token stop) { auto_shutdown_timer(stop, sh, secs, system_shutdown_hooks()); });
  }
  return ok_status();
}
