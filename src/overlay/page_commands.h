#pragma once
// The page runtime's own commands of the overlay table: the settings stamp the pages
// poll, and the lines pages write to their process's log (reports, drawing errors,
// notes, the settings set they drew with). The shell's preview of a settings page
// reports its settings set the same way.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "applog.h"
#include "webview/commands.h"

// Unix milliseconds of a file time in 100 ns units since 1601; none before 1970.
std::optional<int64_t> unix_ms_of_file_time(uint64_t file_time);

// settings.json's time plus the core's port file's time, in Unix milliseconds; none
// when settings.json has no readable time after 1970. Any change of either file
// changes the sum; a missing port file adds nothing.
std::optional<double> settings_stamp_ms(std::optional<uint64_t> settings_time, std::optional<uint64_t> port_time);

// The stamp of the application folder `root` as the pages ask it (`settings_stamp`).
std::optional<double> current_settings_stamp(const std::filesystem::path& root);

// A print of each settings section as a page reads it (the `core` one with the core's
// port file folded in); none for a file that cannot be read.
using SectionPrints = std::map<std::string, size_t, std::less<>>;
SectionPrints section_prints(const std::filesystem::path& root);
// The sections whose print differs between the two, a section added or removed included.
std::vector<std::string> changed_sections(const SectionPrints& before, const SectionPrints& after);

// Tells the pages of this process when that stamp moves, by watching both files: a save
// by the shell, a preset import or an edit by hand all show. The signal carries the
// sections whose content changed, so a page reads again only those.
void signal_settings_changes(const std::filesystem::path& root);

// The hexadecimal digits of a page's settings hash, in order, at most 16.
std::string settings_hash_text(std::string_view hash);
// A page's time as a whole number of milliseconds: truncated, saturated, NaN gives 0.
int64_t page_time_ms(double t_ms);
// `telemetry_view` for a notice that begins with "telemetry:", else `relative_view`.
std::string_view report_event(std::string_view notice);

// `settings_stamp`, `overlay_report`, `overlay_error`, `overlay_note`,
// `overlay_settings_applied`, and the class lines `overlay_class_seen` and
// `overlay_class_miss`.
void add_page_commands(webview::CommandTable& table, const applog::Log& log, const std::filesystem::path& root);
// The shell's `preview_settings_applied`, written to the shell's log.
void add_preview_settings_applied(webview::CommandTable& table, const applog::Log& log);
