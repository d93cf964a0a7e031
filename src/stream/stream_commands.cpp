/*
 * Registers the stream pages' commands, with one table row per page so that both share the same
 * handlers. The shell's table gets a save and a read for each row; the overlay process gets the
 * reads and the spot save. The handlers only unpack arguments and shape answers, while the checks
 * and file work are done by the picture store and the spot save.
 */
#include "stream/stream_commands.h"

#include <string>

#include "applog.h"
#include "settings/section_store.h"
#include "stream/image_store.h"
#include "stream/stream_brand.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// What tells one page's picture store from the other's.
struct AssetPage {
  // The command names are what pages call, and the event names are what the log shows.
  const char* save_command;
  const char* read_command;
  std::string_view folder;
  const char* saved_event;
  const char* failed_event;
  // Takes the application folder, not the settings folder, and finds the page's own folder itself.
  std::string (*read)(const fs::path& app_dir, std::string_view slot);
};

// The handlers keep references to these rows after registration has returned, so the array must
// live as long as the program.
constexpr AssetPage kAssetPages[] = {
    {"stream_asset_save", "stream_asset_read", kStreamAssetsFolder, "stream_asset_saved", "stream_asset_save_failed",
     read_stream_asset},
    {"tiktok_asset_save", "tiktok_asset_read", kTiktokAssetsFolder, "tiktok_asset_saved", "tiktok_asset_save_failed",
     read_tiktok_asset},
};

json save_asset(const AssetPage& page, const fs::path& app_dir, std::string_view slot, std::string_view data_url,
                const applog::Log& log) {
  const Result<std::string> ref = save_image_asset(settings_dir_of(app_dir) / page.folder, slot, data_url);
  if (!ref) {
    // The slot may be any text from the page at this point, so it is cut; after a successful save
    // it is one of the known names and is logged whole.
    applog::log_error(log, page.failed_event, {{"slot", applog::cut_page_text(slot)}, {"err", ref.error()}});
    return json{{"ok", false}, {"error", ref.error()}};
  }
  // A removal is logged as a save of no bytes, with no reference.
  applog::log_info(log, page.saved_event, {{"slot", slot}, {"ref", *ref}, {"bytes", data_url.size()}});
  return json{{"ok", true}, {"ref", *ref}};
}

// `page` is captured by reference and must therefore be a row of kAssetPages, not a temporary.
void add_asset_read(webview::CommandTable& table, const AssetPage& page, const fs::path& app_dir) {
  // Reads a file: on a worker (the default).
  table.add({page.read_command, {{"slot", webview::ArgKind::text}}, [&page, app_dir](const json& a) -> Result<json> {
               return json(page.read(app_dir, a.at("slot").get_ref<const std::string&>()));
             }});
}

}  // namespace

void add_stream_shell_commands(webview::CommandTable& table, std::function<const applog::Log&()> log,
                               fs::path app_dir) {
  for (const AssetPage& page : kAssetPages) {
    table.add({page.save_command,
               {{"slot", webview::ArgKind::text}, {"dataUrl", webview::ArgKind::text}},
               [&page, log, app_dir](const json& a) -> Result<json> {
                 // The answer is sent as JSON text in a string, unlike stream_brand_save, which
                 // answers with the object itself. The log is asked for at each call, not at
                 // registration.
                 return json(save_asset(page, app_dir, a.at("slot").get_ref<const std::string&>(),
                                        a.at("dataUrl").get_ref<const std::string&>(), log())
                                 .dump());
               }});
    add_asset_read(table, page, app_dir);
  }
}

void add_stream_overlay_commands(webview::CommandTable& table, const applog::Log& log, fs::path root,
                                 std::function<std::string()> overlay_name) {
  for (const AssetPage& page : kAssetPages) add_asset_read(table, page, root);
  table.add({"stream_brand_save",
             {{"page", webview::ArgKind::text}, {"json", webview::ArgKind::text}},
             [log, root, overlay_name](const json& a) -> Result<json> {
               // The name is asked for at each call because it may not be known at registration.
               // While it is empty it equals no accepted page, so the save is refused.
               return save_stream_brand(overlay_name(), a.at("page").get_ref<const std::string&>(),
                                        a.at("json").get_ref<const std::string&>(), root, log);
             }});
}
