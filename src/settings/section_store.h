#pragma once
// settings.json: cached section reads and merging section saves.
//
// Every read-modify-write of the document holds a process-wide mutex and an
// advisory lock on `settings.lock` beside it, writes a temporary file of its
// own, flushes it to disk and renames it over the document, so concurrent
// savers in this process or in other processes never lose an update or leave
// a half-written document behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

inline constexpr int64_t kSettingsSchemaVersion = 1;
inline constexpr size_t kSectionSaveCap = 32768;
inline constexpr size_t kLegacyDatablocksSaveCap = 524288;
// What one save may add to the file as written: the incoming object, indented as the
// document holds it, at most this many times its compact cap. Settings come nowhere
// near it; a deeply nested object, short in compact form, does.
inline constexpr size_t kSectionWrittenFactor = 8;

// settings.json at its largest: every savable section at its save cap as written (25 at
// the ordinary cap, 3 at the large one, times the written factor: about 19 MB), with room
// for the shell's own record. Real documents are far smaller; a larger file is refused.
inline constexpr size_t kSettingsFileMaxBytes = 32 * 1024 * 1024;
static_assert(kSettingsFileMaxBytes >= (25 * kSectionSaveCap + 3 * kLegacyDatablocksSaveCap) * kSectionWrittenFactor +
                                           4 * 1024 * 1024);

// The 29 readable sections in their fixed order; every one but `core` is savable.
const std::vector<std::string_view>& readable_sections();
bool is_readable_section(std::string_view name);
bool is_savable_section(std::string_view name);

std::filesystem::path settings_dir_of(const std::filesystem::path& app_dir);
std::filesystem::path settings_file_of(const std::filesystem::path& settings_dir);

// A copy of one section; an empty object on any problem. Never fails.
nlohmann::json read_settings_section(const std::filesystem::path& settings_dir, std::string_view name);

// The length of a section's value in the document's written form (two spaces a level,
// the section one level in); counting stops once past `limit`.
size_t section_written_length(const nlohmann::json& value, size_t limit = SIZE_MAX);

// Whether a save of `value` into the named section stays inside the store's size caps.
bool section_within_save_cap(std::string_view name, const nlohmann::json& value);

// Merges `value` into the section and answers the sha12 of the written document.
Result<std::string> save_settings_section(const std::filesystem::path& settings_dir, std::string_view name,
                                          const nlohmann::json& value);

// The read, guard and write steps shared by every writer of settings.json: read the
// document (a missing file is an empty one), refuse a newer schema, set the schema to
// this build's, let `change` edit the document, then write it with a backup copy and
// an atomic replace, drop the read cache and answer the sha12 of the written bytes.
// An error from `change` ends the save with that error and nothing written.
Result<std::string> update_settings_document(const std::filesystem::path& settings_dir,
                                             const std::function<Status(nlohmann::json& doc)>& change);

// True for the names of the temporary files that saves of settings.json write beside
// it (the document's and its backup's).
bool is_settings_temp_name(std::string_view name);
// Removes those left in the folder by a save that never finished (a killed process),
// holding the writers' locks; answers the names removed.
std::vector<std::string> remove_stale_settings_temps(const std::filesystem::path& settings_dir);

void invalidate_settings_cache();
// How many times reads have parsed the document in this process (for tests).
uint64_t settings_cache_parse_count();

std::string sha12_hex(std::string_view bytes);

// The written form of the document: sorted members, two-space indent, no final line feed.
std::string settings_document_text(const nlohmann::json& doc);

// Last-write time of a file as 100 ns units since 1601; none when unreadable.
std::optional<uint64_t> file_stamp(const std::filesystem::path& path);
// The same of settings.json.
std::optional<uint64_t> settings_file_stamp(const std::filesystem::path& app_dir);

// Parses settings bytes: skips a byte-order mark, then requires UTF-8 and JSON nested
// no deeper than a saved section makes it (deeper counts as not JSON). Gives the
// document, or which check failed.
enum class DocumentParse { ok, not_utf8, not_json };
DocumentParse parse_settings_bytes(std::string_view bytes, nlohmann::json& out);
