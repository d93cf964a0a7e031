/*
 * Stores or removes one marker picture per name and reports the outcome both to the log and to the
 * caller. The command handler calls trackmap_logo_save, which leaves the checks and file work to
 * store_picture and turns its error text, empty on success, into the reply.
 */
#include "trackmap/trackmap_logo.h"

#include <string>
#include <system_error>

#include "common/files.h"
#include "common/text.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr size_t kNameMax = 80;

bool name_char_ok(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
         c == '-' || c == '.';
}

// A PNG or JPEG data URL whose payload is base64 text and not empty.
bool picture_data_url_ok(std::string_view url) {
  return is_base64_data_url(url, {"data:image/png;base64,", "data:image/jpeg;base64,"});
}

// The first failure of a store or removal, empty when it worked.
std::string store_picture(const fs::path& app_dir, std::string_view name, std::string_view data_url) {
  // The name is checked before anything else because removal builds its path from it as well.
  if (!trackmap_logo_name_ok(name)) return "not a usable file name";
  const fs::path dir = app_dir / "trackmap";
  const fs::path path = dir / (std::string(name) + ".dataurl");
  std::error_code ec;
  // Removal has to branch off before the format check, which requires a payload that an empty text
  // does not have.
  if (data_url.empty()) {
    fs::remove(path, ec);  // a file that is not there is removed already
    return ec ? "could not remove it (" + error_text(ec) + ")" : "";
  }
  // The limit itself is already refused: 2796266 characters pass, 2796267 do not.
  if (data_url.size() >= kTrackmapLogoMaxChars) return "the picture is bigger than 2 MB";
  if (!picture_data_url_ok(data_url)) return "not a PNG or JPG picture";
  ec = create_private_dirs(dir);
  if (ec) return "could not make the folder (" + error_text(ec) + ")";
  ec = write_file_replacing(path, data_url);
  if (ec) {
    return "could not save it (" + error_text(ec) + ")";
  }
  return "";
}

}  // namespace

bool trackmap_logo_name_ok(std::string_view name) {
  // Single dots are allowed, so "a.b" passes, but "a..b" is refused wherever the pair stands.
  if (name.empty() || name.size() > kNameMax || name.find("..") != std::string_view::npos) return false;
  for (const char c : name) {
    if (!name_char_ok(c)) return false;
  }
  return true;
}

json trackmap_logo_save(const fs::path& app_dir, std::string_view name, std::string_view data_url,
                        const applog::Log& log) {
  const std::string err = store_picture(app_dir, name, data_url);
  if (!err.empty()) {
    applog::log_error(log, "trackmap_logo_save_failed", {{"err", err}});
    return json{{"error", err}, {"ok", false}};
  }
  applog::log_info(log, "trackmap_logo_saved",
                   {{"removed", data_url.empty()}, {"bytes", static_cast<int64_t>(data_url.size())}});
  return json{{"ok", true}};
}

void add_trackmap_commands(webview::CommandTable& table, std::function<const applog::Log&()> log,
                           fs::path app_dir) {
  // Writes a file, so it runs on a worker (the default).
  table.add({"trackmap_logo_save",
             {{"name", webview::ArgKind::text}, {"dataUrl", webview::ArgKind::text}},
             [log, app_dir](const json& a) -> Result<json> {
               // log() is called each time the command runs, not at registration, so the handler
               // uses the log the function returns at that moment.
               return trackmap_logo_save(app_dir, a.at("name").get_ref<const std::string&>(),
                                         a.at("dataUrl").get_ref<const std::string&>(), log());
             }});
}
