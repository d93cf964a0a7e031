/*
 * Brings settings of an older form up to date at start, the stream settings first and the data
 * blocks after them. A data-block conversion goes ahead only when the settings loaded normally and
 * the file is writable, and it saves the old section as a copy before the new one replaces it.
 * Afterwards the overlay places in the working settings are filled in from the section on disk,
 * and the instances left out are counted and logged.
 */
#include "shell/start_migrations.h"

#include <system_error>

#include "app_files.h"
#include "common/files.h"
#include "common/json_depth.h"
#include "datablocks/datablocks_migrate.h"
#include "settings/datablocks_section.h"
#include "settings/section_store.h"
#include "settings/shell_settings_save.h"
#include "stream/stream_migrate.h"
#include "supervisor/overlay_names.h"

using nlohmann::json;

namespace {
constexpr int kLoadedNormally = 1;

// An old section too large for the store to keep as its copy can never be converted
// (the old model is never replaced without one). Its fingerprint is kept here so the
// conversion is tried and logged once, and again only once the section changes.
std::filesystem::path unconvertible_path(const std::filesystem::path& settings_dir) {
  return settings_dir / "datablocks_unconvertible.json";
}

// The replace handler keeps dump from throwing on invalid UTF-8 in a string. Object keys are kept
// sorted, so reordering them in the file does not change the fingerprint.
std::string section_fingerprint(const json& section) {
  return sha12_hex(section.dump(-1, ' ', false, json::error_handler_t::replace));
}

bool known_unconvertible(const std::filesystem::path& settings_dir, const json& section) {
  const FileRead read = read_app_file(unconvertible_path(settings_dir), kSmallFileMaxBytes);
  if (!read.ok()) return false;
  const json doc = parse_json_bounded(read.bytes).value;
  // A missing, unreadable or differently shaped record gives false, so the conversion is tried
  // again. The is_object test has to come first, because value() throws on anything else.
  return doc.is_object() && doc.value("sha12", json()) == json(section_fingerprint(section));
}

void record_unconvertible(const std::filesystem::path& settings_dir, const json& section) {
  const json doc = {{"sha12", section_fingerprint(section)}};
  (void)write_file_replacing(unconvertible_path(settings_dir), doc.dump());
}
}  // namespace

// A settings file that is missing or whose status cannot be read does not count as read-only. Mode
// 0444 gives true, 0644 false.
bool settings_file_read_only(const std::filesystem::path& app_dir) {
  std::error_code ec;
  const auto st = std::filesystem::status(settings_file_of(settings_dir_of(app_dir)), ec);
  if (ec || !std::filesystem::exists(st)) return false;
  // The owner's write bit, not access(): a root process may write any file.
  return (st.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
}

DatablocksStartOutcome migrate_datablocks_at_start(const std::filesystem::path& app_dir, int load_code,
                                                   ShellSettings& working, const applog::Log& log,
                                                   const MonitorSource& monitors) {
  const std::filesystem::path settings_dir = settings_dir_of(app_dir);
  DatablocksStartOutcome out;
  out.allowed = load_code == kLoadedNormally && !settings_file_read_only(app_dir);
  const json section = read_settings_section(settings_dir, "datablocks");
  const bool needed = datablocks_needs_migration(section);

  // Turned off only when a conversion is needed but not allowed: the section on disk is then still
  // the old model.
  bool fill_places = true;
  if (!out.allowed) {
    out.seen_settings_stamp = settings_file_stamp(app_dir);
    if (needed) {
      applog::log_info(log, "datablocks_migrated",
                       {{"saved", false}, {"why", "settings not loaded this run; left for the next normal start"}});
      fill_places = false;
    }
  } else if (needed && !known_unconvertible(settings_dir, section)) {
    out.converted = true;
    const DatablocksMigration m =
        migrate_datablocks(section, working.datablocks_enabled, monitors ? monitors() : MonitorList{});
    bool legacy_ok = true;
    // A section that is empty or no object holds nothing worth a copy, so the conversion goes on
    // without one.
    if (section.is_object() && !section.empty()) {
      legacy_ok = save_settings_section(settings_dir, "datablocks_legacy", section).ok();
    }
    if (!legacy_ok) {
      out.saved = false;
      out.legacy_kept = false;
      // Only a section over the size cap is recorded. Any other failed save, such as one on a full
      // disk, may work at the next start and is left to be tried again.
      if (!section_within_save_cap("datablocks_legacy", section)) record_unconvertible(settings_dir, section);
    } else if (!save_settings_section(settings_dir, "datablocks", m.section).ok()) {
      out.saved = false;
      out.legacy_kept = true;
    } else {
      // try_emplace leaves a place that is already there alone: with a block at 10,20 in working,
      // a migrated 0,0 of the same name is dropped.
      for (const DatablockPlace& p : m.places) working.overlay_places.try_emplace(p.name, OverlayPlace{p.x, p.y});
      (void)save_shell_settings(settings_dir, working);
      out.saved = true;
      out.legacy_kept = true;
    }
    applog::log_info(log, "datablocks_migrated",
                     {{"blocks", m.blocks},
                      {"dropped_over_cap", m.dropped_over_cap},
                      {"moved_on_screen", m.moved_on_screen},
                      {"fresh", m.fresh},
                      {"saved", out.saved},
                      {"legacy_kept", out.legacy_kept}});
  }

  if (fill_places) {
    // Read from disk again rather than taken from the section above, which may have been replaced
    // by the conversion. When saving is not allowed, added places live in working for this run
    // only.
    out.places_added = refresh_datablock_names(working, read_settings_section(settings_dir, "datablocks"));
    if (out.allowed && out.places_added) (void)save_shell_settings(settings_dir, working);
  }

  out.not_loaded = read_datablock_instances(app_dir);
  if (out.not_loaded > 0) {
    applog::log_warn(log, "datablocks_over_cap",
                     {{"max", static_cast<int64_t>(kMaxDatablockInstances)},
                      {"not_loaded", static_cast<int64_t>(out.not_loaded)}});
  }
  return out;
}

DatablocksStartOutcome run_start_migrations(const std::filesystem::path& app_dir, int load_code, ShellSettings& working,
                          const applog::Log& log, const MonitorSource& monitors, int64_t start_unix_secs) {
  // The stream step checks the load code itself, as out.allowed is worked out only in the
  // data-block step. A start time before 1970 is passed on as 0.
  if (load_code == kLoadedNormally) {
    (void)migrate_stream_fullview(settings_dir_of(app_dir), start_unix_secs < 0 ? 0 : start_unix_secs, log);
  }
  return migrate_datablocks_at_start(app_dir, load_code, working, log, monitors);
}
