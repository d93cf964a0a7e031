/*
 * Puts the logo lookups and the opening of the logos folder behind named page commands. Each
 * handler keeps its own copy of the root folder and of the function that gives the log, and calls
 * that function when the command runs, not when it is added.
 */
#include "logos/logo_commands.h"

#include <system_error>

#include "common/files.h"
#include "logos/logos.h"
#include "platform/dialogs.h"

using nlohmann::json;

void add_logo_commands(webview::CommandTable& table, std::function<const applog::Log*()> log,
                       std::filesystem::path root) {
  // Both read files, so both stay on a worker (the default).
  table.add({"read_logo", {{"make", webview::ArgKind::text}}, [log, root](const json& args) -> Result<json> {
               const LogoLoad found = lookup_logo(root, args.at("make").get<std::string>(), log());
               // A page gets an empty text, not an error, when no logo was found.
               return json(found.data_url.value_or(""));
             }});
  table.add({"logos_info", {}, [root](const json&) -> Result<json> { return json(logo_pack_info(root)); }});
}

json open_logos_folder(const std::filesystem::path& app_dir, const applog::Log& log, const FolderOpener& open) {
  const std::filesystem::path dir = logos_dir(app_dir);
  // Comes before the opener, so a folder that could not be made is reported and the file manager
  // is not started.
  std::error_code ec = create_private_dirs(dir);
  if (ec) {
    applog::log_warn(log, "logos_folder", {{"ok", false}, {"error", ec.message()}});
    return {{"ok", false}, {"error", ec.message()}};
  }
  const bool started = open(dir.string());
  applog::log_info(log, "logos_folder", {{"ok", started}});
  if (!started) return {{"dir", dir.string()}, {"error", "could not start the file manager"}, {"ok", false}};
  return {{"dir", dir.string()}, {"ok", true}};
}

void add_open_logos_folder(webview::CommandTable& table, std::function<const applog::Log&()> log,
                           std::filesystem::path root) {
  // Makes the folder and starts the file manager: on a worker (the default).
  table.add({"open_logos_folder", {}, [log, root](const json&) -> Result<json> {
               // The answer is dumped, so the page receives a text holding JSON, as it does from
               // `logos_info`.
               return json(open_logos_folder(root, log(), platform::open_in_default_app).dump());
             }});
}
