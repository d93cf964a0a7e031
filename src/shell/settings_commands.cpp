/*
 * Carries out the pages' settings and preset commands and registers their handlers in the command
 * table. Both save functions take one path: parse the page's text, remove the members a page may
 * not set, write to disk, and only then act on the running shell through the shared state and the
 * hooks. A failed parse or write returns before any of those effects. Removed members do not stop
 * a save, but the answer is then a failure that names them, so a failure answer does not prove
 * that nothing was written.
 */
#include "shell/settings_commands.h"

#include "applog.h"
#include "chat/chat_channel.h"
#include "common/files.h"
#include "common/json_depth.h"
#include "common/text.h"
#include "panel/overlay_locks.h"
#include "settings/section_store.h"
#include "settings/shell_settings_save.h"
#include "shell/shared.h"
#include "supervisor/tool_call.h"
#include "updater/updater.h"
#include "webview/commands.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Page text can come back inside an error, and a plain dump throws on invalid UTF-8. The replace
// handler writes U+FFFD for the bad bytes instead, so an answer is still produced.
std::string answer_text(const json& answer) { return answer.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string failure(const std::string& error) { return answer_text(json{{"ok", false}, {"error", error}}); }

// The separator goes before each name but the first: two names `a` and `b` give "a,b", and an
// empty list gives an empty text.
std::string join_names(const std::vector<std::string>& names, std::string_view sep = ",") {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) out += (i ? std::string(sep) : std::string()) + names[i];
  return out;
}

}  // namespace

std::string save_settings(Shared& sh, std::string_view patch_text, const SettingsCommandHooks& hooks) {
  const BoundedJson parsed = parse_json_bounded(patch_text);
  // Text that does not parse ends the call before a lock is taken or the record is copied.
  if (!parsed.ok()) return failure(parsed.error());
  json patch = parsed.value;
  // What the supervisor starts is never chosen by a page; the other members still save.
  const std::vector<std::string> refused = take_launch_keys(patch);
  if (!refused.empty()) applog::log_warn(sh.log, "settings_keys_refused", {{"keys", join_names(refused)}});

  // Both records are declared outside the locked block because the steps after it compare them,
  // and act on the hotkeys, overlay locks and stay-on-top state only where they differ.
  ShellSettings before;
  ShellSettings next;
  std::string sha12;
  {
    // Copy, save and replace as one step, so two saves never lose each other's change.
    std::lock_guard save_lock(sh.settings_save_lock);
    before = copy_settings(sh);
    next = settings_apply_patch(before, patch);
    // The disk comes first. When the write fails, the live record and the children are still
    // untouched, so the running shell and the file do not drift apart.
    Result<std::string> saved = save_shell_settings(settings_dir_of(sh.app_dir), next);
    if (!saved) {
      applog::log_error(sh.log, "settings_save_failed", {{"err", saved.error()}});
      return failure(saved.error());
    }
    sha12 = *saved;
    {
      // This inner block ends before `settings_lock` is taken, since the lock order forbids the
      // settings locks under `children_lock`.
      std::lock_guard children(sh.children_lock);
      for (ChildRecord& child : sh.children) apply_restart_settings(child, next);
    }
    std::lock_guard settings(sh.settings_lock);
    sh.settings = next;
  }

  // The save lock is released by here, so a slow hook does not hold up another save.
  if (before.control_on_top != next.control_on_top && hooks.set_control_on_top) {
    hooks.set_control_on_top(next.control_on_top);
  }
  {
    std::lock_guard status(sh.settings_status_lock);
    sh.settings_status = "saved";
  }
  // Signalled once the status lock is released, as the lock order asks, and after the record and
  // status are replaced, so a page that reads again finds the new state.
  sh.changes.changed(kShellTopic);
  // The hook takes no bindings and works from the live record, so it must run after `sh.settings`
  // is replaced; earlier it would register the old keys again.
  if (hotkey_bindings(before) != hotkey_bindings(next) && hooks.apply_hotkeys) hooks.apply_hotkeys();
  if (before.locked_overlays != next.locked_overlays) {
    apply_overlay_locks(sh.app_dir, next.locked_overlays);
    applog::log_info(sh.log, "overlay_locks", {{"locked", join_names(next.locked_overlays)}});
  }
  applog::log_info(sh.log, "settings_saved",
                   {{"sha12", sha12},
                    {"auto_restart", next.auto_restart},
                    {"max_restarts", next.max_restarts},
                    {"test_overlay_enabled", next.test_overlay_enabled},
                    {"relative_enabled", next.relative_enabled}});
  if (!refused.empty()) {
    return failure(join_names(refused, ", ") + " cannot be set from a page; the other settings were saved");
  }
  return answer_text(json{{"ok", true}});
}

// Writes one section to the settings document and leaves the live record alone. Only the `chat`
// section has a further effect here, on whether the alerts overlay runs.
std::string save_section(Shared& sh, std::string_view name, std::string_view value_text,
                         const SettingsCommandHooks& hooks) {
  const BoundedJson parsed = parse_json_bounded(value_text);
  if (!parsed.ok()) return failure(parsed.error());
  json value = parsed.value;
  // A download address a page gives must be a safe one; the rest is saved, the
  // refused members keep what they held.
  const std::vector<std::string> refused = name == "beta" ? refused_beta_addresses(value) : std::vector<std::string>{};
  for (const std::string& member : refused) value.erase(member);
  if (!refused.empty()) {
    applog::log_warn(sh.log, "section_members_refused", {{"section", name}, {"members", join_names(refused)}});
  }

  const fs::path settings_dir = settings_dir_of(sh.app_dir);
  Result<std::string> saved = save_settings_section(settings_dir, name, value);
  if (!saved) {
    applog::log_error(sh.log, "section_save_failed", {{"section", applog::cut_page_text(name)}, {"err", saved.error()}});
    return failure(saved.error());
  }
  applog::log_info(sh.log, "section_saved", {{"section", name}, {"sha12", *saved}});

  if (name == "chat") {
    // Evaluated after the save, so the channel check sees the section just written. The settings
    // copy is made before `children_lock` is taken, because no settings lock may be taken under
    // that one.
    const bool on = copy_settings(sh).alerts_enabled && chat_channel_configured(settings_dir);
    // Stays empty when the table has no `alerts` child, and then nothing is switched. A child
    // already in the wanted state is left alone too, so saving the same chat section twice does
    // not switch it again.
    std::optional<bool> wanted;
    {
      std::lock_guard children(sh.children_lock);
      for (const ChildRecord& child : sh.children) {
        if (child.name == "alerts") {
          wanted = child.wanted;
          break;
        }
      }
    }
    // set_overlay_wanted takes the child-table lock itself, so it is called after release.
    if (wanted && *wanted != on) {
      applog::log_info(sh.log, "alerts_window",
                       {{"on", on}, {"why", on ? "a chat channel is set" : "no chat channel set"}});
      if (hooks.set_overlay_wanted) hooks.set_overlay_wanted("alerts", on);
    }
  }
  if (!refused.empty()) return failure(refused_addresses_error(refused));
  return answer_text(json{{"ok", true}});
}

void add_shell_settings_commands(webview::CommandTable& table, std::shared_ptr<Shared> sh,
                                 ShellSettingsCommandHooks hooks) {
  using webview::ArgKind;
  // The handlers share one constant copy of the hooks, which lives as long as a handler that
  // captured it.
  auto h = std::make_shared<const ShellSettingsCommandHooks>(std::move(hooks));
  // Throws when the member is missing or is not text, so it is meant for arguments declared as
  // required text; optional ones are looked up with `find` below.
  auto text_of = [](const json& args, const char* key) { return args.at(key).get<std::string>(); };
  table.add({"save_settings", {{"json", ArgKind::text}}, [sh, h, text_of](const json& args) -> Result<json> {
               return json(save_settings(*sh, text_of(args, "json"), h->settings));
             }});
  table.add({"read_section", {{"name", ArgKind::text}}, [sh, text_of](const json& args) -> Result<json> {
               return json(read_section_with_core_status(text_of(args, "name"), sh->app_dir));
             }});
  table.add({"save_section", {{"name", ArgKind::text}, {"json", ArgKind::text}},
             [sh, h, text_of](const json& args) -> Result<json> {
               return json(save_section(*sh, text_of(args, "name"), text_of(args, "json"), h->settings));
             }});
  table.add({"preset_export", {{"title", ArgKind::text, true}}, [sh, h](const json& args) -> Result<json> {
               std::optional<std::string> title;
               if (auto it = args.find("title"); it != args.end()) title = it->get<std::string>();
               return json(preset_export(*sh, title, h->preset_export));
             }});
  table.add({"preset_preview", {{"text", ArgKind::text}}, [h, text_of](const json& args) -> Result<json> {
               // Without a monitors hook the preview works on an empty monitor list instead of
               // calling an empty function, which would throw.
               const MonitorList monitors = h->preset_import.monitors ? h->preset_import.monitors() : MonitorList{};
               return json(preset_preview(text_of(args, "text"), monitors));
             }});
  table.add({"preset_import", {{"text", ArgKind::text}, {"keep_outside", ArgKind::boolean, true}},
             [sh, h, text_of](const json& args) -> Result<json> {
               const auto keep = args.find("keep_outside");
               // Absent or not a boolean counts as false, so outside positions are kept only on an
               // explicit true.
               const bool keep_outside = keep != args.end() && keep->is_boolean() && keep->get<bool>();
               return json(preset_import(*sh, text_of(args, "text"), h->preset_import, keep_outside));
             }});
}
