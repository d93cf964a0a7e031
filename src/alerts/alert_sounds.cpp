/*
 * Keeps one audio data URL per event slot as a text file, and reads or sets the mute state. The
 * two add_ functions register commands that take the arguments out of the JSON and pass them to
 * the plain functions, which do the file work and the logging. A slot name is compared with
 * kAlertSlots before a path is opened, and the content is checked both when stored and when read
 * back. The mute write shares its lock with the mute key's flip.
 */
#include "alerts/alert_sounds.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "alerts/alerts_mute.h"
#include "app_files.h"
#include "common/files.h"
#include "common/text.h"
#include "settings/section_store.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Plain comparisons need no cast for bytes above 0x7F, which can be negative as char; the <cctype>
// functions would.
bool space_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && space_char(text.front())) text.remove_prefix(1);
  while (!text.empty() && space_char(text.back())) text.remove_suffix(1);
  return text;
}

// The first failure of a store or removal, empty when it worked.
std::string store_sound(const fs::path& file, std::string_view data_url) {
  std::error_code ec;
  // Removal has to be handled before the format check, which an empty text would fail.
  if (data_url.empty()) {
    fs::remove(file, ec);  // a file that is not there is removed already
    return ec ? error_text(ec) : "";
  }
  // The size is that of the base64 text, not of the audio. A file of 3,145,728 bytes becomes
  // 4,194,304 characters, which still fits with its prefix. Testing this first spares a scan of an
  // oversized text.
  if (data_url.size() > kAlertSoundMaxBytes) return "the sound file is too big (3 MB at most)";
  if (!audio_data_url_ok(data_url)) return "not an .mp3 or .wav sound";
  ec = create_private_dirs(file.parent_path());
  if (ec) return error_text(ec);
  // `<slot>.dataurl.tmp`, then renamed over the slot's file.
  ec = write_file_replacing(file, data_url);
  return ec ? error_text(ec) : "";
}

}  // namespace

bool alert_slot_known(std::string_view slot) {
  return std::find(std::begin(kAlertSlots), std::end(kAlertSlots), slot) != std::end(kAlertSlots);
}

bool audio_data_url_ok(std::string_view text) {
  return is_base64_data_url(text, {"data:audio/mpeg;base64,", "data:audio/mp3;base64,", "data:audio/wav;base64,",
                                   "data:audio/x-wav;base64,", "data:audio/wave;base64,"});
}

// The slot goes into the file name as it is, so callers must have passed it through
// alert_slot_known first.
fs::path alert_sound_file(const fs::path& app_dir, std::string_view slot) {
  return settings_dir_of(app_dir) / "alert-sounds" / (std::string(slot) + ".dataurl");
}

std::string alert_sound_read(const fs::path& app_dir, std::string_view slot) {
  if (!alert_slot_known(slot)) return "";
  // The cap equals the one used for storing, so a sound that was saved is never too big to read.
  const FileRead read = read_app_file(alert_sound_file(app_dir, slot), kAlertSoundMaxBytes);
  if (!read.ok()) return "";
  // The byte order mark has to go first, because trimming doesn't count it as a space. The view
  // points into `read.bytes`, so the result is copied into a string before that buffer ends.
  const std::string_view url = trimmed(strip_utf8_bom(read.bytes));
  return audio_data_url_ok(url) ? std::string(url) : "";
}

json alert_sound_save(const fs::path& app_dir, std::string_view slot, std::string_view data_url,
                      const applog::Log& log) {
  if (!alert_slot_known(slot)) {
    // The refused slot name is left out of the log line.
    applog::log_error(log, "alert_sound_save_failed", {{"err", "unknown sound"}});
    return json{{"error", "unknown sound"}, {"ok", false}};
  }
  const std::string err = store_sound(alert_sound_file(app_dir, slot), data_url);
  if (!err.empty()) {
    applog::log_error(log, "alert_sound_save_failed", {{"slot", slot}, {"err", err}});
    return json{{"error", err}, {"ok", false}};
  }
  // A removal is logged as a store of no bytes.
  applog::log_info(log, "alert_sound_saved", {{"slot", slot}, {"bytes", data_url.size()}});
  return json{{"ok", true}};
}

bool alerts_mute(const fs::path& app_dir, std::optional<bool> on, const applog::Log& log) {
  // A plain query takes no lock, since it writes nothing that depends on what it read.
  if (!on) return read_alerts_muted(app_dir);
  Status wrote = ok_status();
  bool now = *on;
  {
    // As the mute key's flip does, so a key press and a click never interleave.
    std::lock_guard lock(alerts_mute_lock());
    wrote = write_alerts_muted(app_dir, *on);
    // The request's opposite would be wrong when it asked for the state already held.
    if (!wrote) now = read_alerts_muted(app_dir);
  }
  if (wrote) {
    applog::log_info(log, "alerts_mute", {{"muted", now}, {"by", "settings"}});
  } else {
    // The caller gets only the state back, so this line is the one place where the write error
    // shows.
    applog::log_warn(log, "alerts_mute", {{"muted", now}, {"by", "settings"}, {"err", wrote.error()}});
  }
  return now;
}

void add_alert_sound_read(webview::CommandTable& table, fs::path app_dir) {
  // Reads a file: on a worker (the default).
  table.add({"alert_sound_read", {{"slot", webview::ArgKind::text}}, [app_dir](const json& a) -> Result<json> {
               return json(alert_sound_read(app_dir, a.at("slot").get_ref<const std::string&>()));
             }});
}

void add_alert_shell_commands(webview::CommandTable& table, std::function<const applog::Log&()> log,
                              fs::path app_dir) {
  table.add({"alert_sound_save",
             {{"slot", webview::ArgKind::text}, {"dataUrl", webview::ArgKind::text}},
             [log, app_dir](const json& a) -> Result<json> {
               // The object is dumped to text and wrapped again, so the page receives a JSON
               // string that it must parse to reach `ok` and `error`.
               return json(alert_sound_save(app_dir, a.at("slot").get_ref<const std::string&>(),
                                            a.at("dataUrl").get_ref<const std::string&>(), log())
                               .dump());
             }});
  table.add({"alerts_mute", {{"on", webview::ArgKind::boolean, true}}, [log, app_dir](const json& a) -> Result<json> {
               const auto it = a.find("on");
               // A missing `on`, or one that isn't a boolean, becomes an empty optional and makes
               // the command a query.
               const std::optional<bool> on =
                   it != a.end() && it->is_boolean() ? std::optional<bool>(it->get<bool>()) : std::nullopt;
               return json(alerts_mute(app_dir, on, log()));
             }});
}
