#include "updater/tool_job_commands.h"

#include <optional>
#include <string>

#include "build_info.h"
#include "common/files.h"
#include "common/sha256.h"
#include "platform/private_copy.h"
#include "updater/update_trust.h"
#include "webview/commands.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// The folders of earlier installs (their installers have run) go once a new one is made.
constexpr const char* kInstallFolderPrefix = "install-";

// A refused install is logged, and the download it refused reads as a failed one, so the
// page learns why and a new download may replace it.
bool refuse(const ToolJobHost& host, const UpdateRefusal& refusal) {
  if (host.log) applog::log_warn(*host.log, "update_installer_refused", {{"why", refusal.why}});
  {
    std::lock_guard lock(host.state->installer_lock);
    // Only while the download is still this run's last (a new one may be under way).
    if (!host.state->downloaded) return false;
    host.state->downloaded.reset();
  }
  set_tool_job_status(host, "getupdate", refused_job_text(refusal));
  return false;
}

bool refuse(const ToolJobHost& host, std::string why) { return refuse(host, UpdateRefusal{"", std::move(why)}); }

// Only once the new copy is made: that also found `updates` to be this user's own folder.
void remove_earlier_install_folders(const fs::path& updates, const fs::path& kept) {
  std::error_code ec;
  for (fs::directory_iterator it(updates, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (name.rfind(kInstallFolderPrefix, 0) == 0 && it->path() != kept &&
        it->symlink_status(kind).type() == fs::file_type::directory) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
  }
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
  if (const std::optional<UpdateRefusal> no = offer_refusal(downloaded, build_info::version, host.publisher_key)) {
    return refuse(host, *no);
  }
  const Result<SignedManifest> manifest =
      read_signed_manifest(host.publisher_key, downloaded->manifest, downloaded->manifest_signature);
  if (!manifest) return refuse(host, UpdateRefusal{"signature", manifest.error()});

  // What is checked is what starts: a copy in a folder only this user may enter, inside
  // one no other account may change, hashed and started through one descriptor, so
  // neither the download's name nor the copy's can change hands after the check.
  const Result<platform::PrivateCopy> copy =
      platform::copy_into_private_folder(installer, installer.parent_path(), kInstallFolderPrefix);
  if (!copy) return refuse(host, "the installer cannot be copied: " + copy.error());
  remove_earlier_install_folders(installer.parent_path(), copy->folder());
  auto remove_copy = [&] {
    std::error_code ignored;
    fs::remove_all(copy->folder(), ignored);
  };
  const std::optional<std::string> digest = descriptor_sha256_hex(copy->descriptor());
  if (!digest) {
    remove_copy();
    return refuse(host, UpdateRefusal{"", "the installer's copy cannot be read"});
  }
  if (copy->size() != manifest->size || *digest != manifest->sha256) {
    remove_copy();
    return refuse(host, UpdateRefusal{"file", "the installer is not the signed one (" + std::to_string(copy->size()) +
                                                  " bytes, SHA-256 " + *digest + ")"});
  }
  const bool started = hooks.start_installer && hooks.start_installer(copy->descriptor(), copy->file()).ok();
  if (host.log) applog::log_info(*host.log, "update_installer_started", {{"ok", started}});
  if (!started) {
    remove_copy();
    return false;
  }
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
