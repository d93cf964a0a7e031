#include "settings/shell_settings_save.h"

#include "settings/section_store.h"
#include "settings/settings_state.h"

using json = nlohmann::json;

Result<std::string> save_shell_settings(const std::filesystem::path& settings_dir, const ShellSettings& record) {
  const json fresh = settings_to_json(record);
  return update_settings_document(settings_dir, [&](json& doc) -> Status {
    json base = json::object();
    if (auto it = doc.find("shell"); it != doc.end() && it->is_object()) base = std::move(*it);
    for (const auto& [name, value] : fresh.items()) base[name] = value;
    doc["shell"] = std::move(base);
    return ok_status();
  });
}

const std::vector<std::string_view>& launch_settings_keys() {
  static const std::vector<std::string_view> keys = {"core_args", "core_dir", "core_python"};
  return keys;
}

std::vector<std::string> take_launch_keys(json& patch) {
  std::vector<std::string> taken;
  if (!patch.is_object()) return taken;
  for (std::string_view key : launch_settings_keys()) {
    if (patch.erase(std::string(key)) > 0) taken.emplace_back(key);
  }
  return taken;
}

ShellSettings settings_apply_patch(const ShellSettings& current, const json& patch) {
  json o = settings_to_json(current);
  if (patch.is_object()) {
    for (const auto& [name, value] : patch.items()) {
      // A key the record does not have would be dropped when the record is read back:
      // it is not copied at all.
      if (!is_settings_key(name)) continue;
      auto stored = o.find(name);
      if (name == "action_keys" && value.is_object() && stored != o.end() && stored->is_object()) {
        for (const auto& [action, binding] : value.items()) {
          if (binding.is_null() || (binding.is_string() && binding.get_ref<const std::string&>().empty())) {
            stored->erase(action);
          } else {
            (*stored)[action] = binding;
          }
        }
      } else {
        o[name] = value;
      }
    }
  }
  return settings_from_json(o);
}

bool settings_patch_and_save(SettingsShared& sh, const json& patch) {
  // One patch at a time from copy to replace: two patches applied together must
  // both end up in the live record and in the file.
  std::lock_guard save_lock(sh.settings_save_lock);
  const ShellSettings next = settings_apply_patch(copy_settings(sh), patch);
  auto saved = save_shell_settings(settings_dir_of(sh.app_dir), next);
  if (!saved) {
    applog::log_error(sh.log, "settings_save_failed", {{"err", saved.error()}, {"why", "action"}});
    return false;
  }
  {
    std::lock_guard lock(sh.settings_lock);
    sh.settings = next;
  }
  sh.changes.changed(kShellTopic);
  return true;
}
