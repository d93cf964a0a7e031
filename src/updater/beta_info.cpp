/*
 * Gathers build details, folders and pack addresses into one JSON object and registers the command
 * that returns it as text. The command reads the defaults file anew on each call.
 */
#include "updater/beta_info.h"

#include <string>

#include "app_dir.h"
#include "build_info.h"
#include "logos/logos.h"
#include "updater/updater.h"
#include "webview/commands.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

json beta_info(const fs::path& app_dir, const std::optional<json>& defaults, const platform::EnvLookup& env) {
  // The lookups below need an object, so missing defaults become an empty one here, while the
  // "defaults" entry reports them as null.
  const json beta = defaults.value_or(json::object());
  std::error_code ec;
  return {{"app_dir", app_dir.string()},
          {"beta", true},
          {"channel", build_info::channel},
          {"commit", build_info::commit},
          {"crash", fs::exists(crash_last_log_path(app_dir), ec)},
          {"defaults", defaults.value_or(json(nullptr))},
          {"logo_pack_url", pack_url(app_dir, "logo_pack_url", env, beta)},
          {"update_url", pack_url(app_dir, "update_url", env, beta)},
          {"report_url", pack_url(app_dir, "report_url", env, beta)},
          {"logos_dir", logos_dir(app_dir, env).string()},
          {"version", build_info::version}};
}

void add_beta_info_command(webview::CommandTable& table, fs::path app_dir) {
  table.add({"beta_info", {}, [app_dir](const json&) -> Result<json> {
               const std::optional<fs::path> file = beta_json_path();
               const json info = beta_info(app_dir, file ? read_beta_object_at(*file) : std::nullopt,
                                           platform::process_env());
               // Paths may hold bytes that are not UTF-8; the replace handler substitutes them
               // where a plain dump() would throw.
               return json(info.dump(-1, ' ', false, json::error_handler_t::replace));
             }});
}
