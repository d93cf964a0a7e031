#include "updater/tool_job_commands.h"

#include <optional>
#include <string>

#include "common/sha256.h"
#include "common/text.h"
#include "webview/commands.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

bool refuse(const ToolJobHost& host, const char* why) {
  if (host.log) applog::log_warn(*host.log, "update_installer_refused", {{"why", why}});
  return false;
}

}  // namespace

bool run_update(const ToolJobHost& host, const RunUpdateHooks& hooks) {
  const fs::path installer = installer_path(host.app_dir);
  std::error_code ec;
  if (!fs::exists(installer, ec) || !host.state) return false;
  std::optional<std::string> expected;
  {
    std::lock_guard lock(host.state->installer_lock);
    expected = host.state->installer_sha256;
  }
  if (!expected) return refuse(host, "no download of this run ended ok");
  // Taken just before the start, so a file changed after its download is never run.
  const std::optional<std::string> digest = file_sha256_hex(installer);
  if (!digest) return refuse(host, "the installer cannot be read");
  if (*digest != ascii_lower(*expected)) return refuse(host, "the installer's digest differs from its download's");
  const bool started = hooks.start_installer && hooks.start_installer(installer).ok();
  if (host.log) applog::log_info(*host.log, "update_installer_started", {{"ok", started}});
  if (!started) return false;
  if (hooks.begin_shutdown) hooks.begin_shutdown("update");
  return true;
}

void add_tool_job_commands(webview::CommandTable& table, ToolJobHost host, RunUpdateHooks hooks) {
  table.add({"tool_start",
             {{"kind", webview::ArgKind::text}, {"opts", webview::ArgKind::text}},
             [host](const json& args) -> Result<json> {
               return json(start_tool_job(host, args.at("kind").get<std::string>(),
                                          args.at("opts").get<std::string>()));
             }});
  table.add({"tool_status", {{"kind", webview::ArgKind::text}}, [host](const json& args) -> Result<json> {
               return json(tool_job_status(host, args.at("kind").get<std::string>()));
             }});
  table.add({"run_update", {}, [host, hooks](const json&) -> Result<json> { return json(run_update(host, hooks)); }});
}
