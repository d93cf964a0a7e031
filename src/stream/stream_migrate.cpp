/*
 * Moves the stream page off its full-view looks at shell start. It reads the section, stops if
 * there is no trace of such a look, writes a backup of the related members, and then sets a
 * full-view layout to "classic". The backup is attempted before the layout changes, since
 * afterwards the old value is gone from the section.
 */
#include "stream/stream_migrate.h"

#include <ctime>
#include <system_error>

#include "build_info.h"
#include "common/files.h"
#include "settings/section_store.h"

using nlohmann::json;

bool is_fullview_look(std::string_view layout) { return layout.size() >= 3 && layout.substr(0, 3) == "fv_"; }

std::string utc_timestamp_text(int64_t unix_secs) {
  // A time before 1970 is taken as 0, which gives 1970-01-01T00:00:00Z.
  const std::time_t t = static_cast<std::time_t>(unix_secs < 0 ? 0 : unix_secs);
  std::tm tm{};
  if (!::gmtime_r(&t, &tm)) return "1970-01-01T00:00:00Z";
  // Six ints of at most 11 characters, six separators and the final null make 73, so the text fits
  // whatever the fields hold.
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

json stream_fullview_backup(const json& section, std::string_view version, int64_t unix_secs) {
  json strip = json::object();
  if (auto it = section.find("brand_strip_xy"); it != section.end() && it->is_object()) {
    for (const auto& [look, spot] : it->items()) {
      // Spots of the other looks are left out of the backup.
      if (is_fullview_look(look)) strip[look] = spot;
    }
  }
  // A missing member is stored as null, so the backup has the same keys each time.
  auto member = [&](const char* key) {
    auto it = section.find(key);
    return it == section.end() ? json(nullptr) : *it;
  };
  return json{{"brand_strip_xy_fv", std::move(strip)},
              {"from_version", std::string(version)},
              {"fv", member("fv")},
              {"layout", member("layout")},
              {"ts", utc_timestamp_text(unix_secs)}};
}

std::optional<StreamFullviewOutcome> migrate_stream_fullview(const std::filesystem::path& settings_dir,
                                                             int64_t start_unix_secs, const applog::Log& log) {
  const json section = read_settings_section(settings_dir, "stream_overlays");
  std::string old_layout;
  // A layout that is not a string counts as empty, and so as no full-view look.
  if (auto it = section.find("layout"); it != section.end() && it->is_string()) old_layout = it->get<std::string>();
  const bool fullview = is_fullview_look(old_layout);

  StreamFullviewOutcome out;
  out.had_layout = old_layout;
  out.had_fv = section.contains("fv");
  // Either sign is enough: a section with "layout" set to "classic" but an "fv" member still gets
  // its backup.
  if (!fullview && !out.had_fv) return std::nullopt;

  const std::filesystem::path backup = settings_dir / kStreamFullviewBackupName;
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(backup, ec);
  // An existing backup is kept, as a later one would hold the layout after its reset, not the one
  // first found.
  if (!ec && std::filesystem::exists(st)) {
    out.backup = "exists";
  } else {
    const std::string text = settings_document_text(stream_fullview_backup(section, build_info::version, start_unix_secs));
    (void)create_private_dirs(settings_dir);
    // The call answers an error code, so true means that the write failed.
    if (write_file_replacing(backup, text)) {
      out.backup = "failed";
    } else {
      out.backup = "ok";
    }
  }

  if (fullview) out.layout_reset = save_settings_section(settings_dir, "stream_overlays", json{{"layout", "classic"}}).ok();

  applog::log_info(log, "stream_fullview_removed",
                   {{"had_layout", out.had_layout},
                    {"had_fv", out.had_fv},
                    {"backup", out.backup},
                    {"layout_reset", out.layout_reset}});
  return out;
}
