#include "updater/tool_job_commands.h"

#include <optional>
#include <string>

#include "build_info.h"
#include "common/files.h"
#include "common/sha256.h"
#include "common/text.h"
#include "updater/update_trust.h"
#include "webview/commands.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

bool refuse(const ToolJobHost& host, const std::string& why) {
  if (host.log) applog::log_warn(*host.log, "update_installer_refused", {{"why", why}});
  return false;
}

// beta.json's publisher key; empty when it names none.
std::string publisher_key(const ToolJobHost& host) {
  const json beta = host.read_beta ? host.read_beta() : json::object();
  if (!beta.is_object()) return {};
  const auto it = beta.find(kPublisherKeyMember);
  if (it == beta.end()) return {};
  // A key of another kind is a key that cannot be read, not an absent one.
  return it->is_string() ? it->get<std::string>() : std::string("?");
}

}  // namespace

bool run_update(const ToolJobHost& host, const RunUpdateHooks& hooks) {
  const fs::path installer = installer_path(host.app_dir);
  std::error_code ec;
  if (!fs::exists(installer, ec) || !host.state) return false;
  std::optional<UpdateOffer> downloaded;
  std::optional<UpdateOffer> last_check;
  {
    std::lock_guard lock(host.state->installer_lock);
    downloaded = host.state->downloaded;
    last_check = host.state->last_check;
  }
  if (!downloaded) return refuse(host, "no download of this run ended ok");
  // The offer is checked again: a later check may have withdrawn it.
  if (downloaded != last_check) return refuse(host, "the last update check no longer offers this download");
  if (const std::optional<std::string> why = offer_refusal(downloaded, build_info::version)) return refuse(host, *why);

  // Taken just before the start, so a file changed after its download is never run.
  const std::string key = publisher_key(host);
  std::optional<std::string> digest;
  if (key.empty()) {
    digest = file_sha256_hex(installer);
  } else {
    // The signature covers the whole file: digest and signature are taken from one read.
    const FileRead read = read_whole_file(installer);
    if (read.ok()) {
      digest = sha256_hex(read.bytes);
      if (*digest == ascii_lower(downloaded->sha256)) {
        const Status signed_by = verify_ed25519(key, downloaded->signature, read.bytes);
        if (!signed_by) return refuse(host, signed_by.error());
      }
    }
  }
  if (!digest) return refuse(host, "the installer cannot be read");
  if (*digest != ascii_lower(downloaded->sha256)) {
    return refuse(host, "the installer's digest differs from its download's");
  }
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
