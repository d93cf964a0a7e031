#include "settings/section_store.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "app_files.h"
#include "applog.h"
#include "common/files.h"
#include "common/json_depth.h"
#include "common/sha256.h"
#include "common/text.h"
#include "platform/files.h"
#include "settings/catalogue.h"

using nlohmann::json;

namespace {

// The overlay kinds' sections from the catalogue, with the ones that belong to no kind
// at their places among them.
const std::vector<std::string_view>& sections_in_order() {
  static const std::vector<std::string_view> names = catalogue_list(
      &ListPlaces::section, {{0, "core"}, {1, "theme"}, {6, "beta"}, {15, "datablocks_legacy"}, {20, "newview"}});
  return names;
}

// The parsed document of the last read, kept for this process (the shell and an overlay
// process each have their own). It is process-wide rather than part of the shell state
// because both roles read sections through these free functions; an entry is used only
// while the file's bytes are unchanged, so it can never answer with an older document.
struct CacheEntry {
  std::string path;
  std::string bytes;
  std::shared_ptr<const json> doc;
};

std::mutex g_cache_lock;
std::optional<CacheEntry> g_cache;
std::atomic<uint64_t> g_parse_count{0};

// Serialises writers inside this process; the lock file serialises processes.
std::mutex g_write_lock;

// The lock file's lock, waited for; a lock file that cannot be opened leaves only the
// in-process lock.
platform::LockFile lock_settings_file(const std::filesystem::path& path) {
  auto file = platform::LockFile::open(path);
  if (!file) return {};
  (void)file->lock();
  return std::move(*file);
}

bool is_newer_schema(const json& version, std::string& shown) {
  if (version.is_number_unsigned()) {
    const auto v = version.get<uint64_t>();
    shown = std::to_string(v);
    return v >= 2;
  }
  if (version.is_number_integer()) {
    const auto v = version.get<int64_t>();
    shown = std::to_string(v);
    return v >= 2;
  }
  return false;
}

// The length of the value as the document's written form holds it at `level` (two
// spaces a level), counted without writing it; stops once past `limit`. A deep value
// is short compact but long indented, so a save is bounded by both.
size_t written_length(const json& v, size_t level, size_t limit) {
  if (!v.is_structured() || v.empty()) return v.dump(-1, ' ', false, json::error_handler_t::replace).size();
  // "{\n", then each member on a line of its own after its indent, followed by ",\n"
  // ("\n" after the last: one byte less in all), then the closing indent and "}".
  const size_t inner = 2 * (level + 1);
  size_t n = 2 - 1 + 2 * level + 1;
  if (v.is_object()) {
    for (const auto& [key, member] : v.items()) {
      n += inner + json(key).dump(-1, ' ', false, json::error_handler_t::replace).size() + 2 + 2;
      n += written_length(member, level + 1, limit);
      if (n > limit) return n;
    }
  } else {
    for (const json& member : v) {
      n += inner + 2 + written_length(member, level + 1, limit);
      if (n > limit) return n;
    }
  }
  return n;
}

// The old Data Blocks list, and the stream pages' per-kind lists and saved layouts,
// outgrow the ordinary cap; every save of those pages would fail under it.
bool has_large_save_cap(std::string_view name) {
  return name == "datablocks_legacy" || name == "stream_overlays" || name == "tiktok";
}

}  // namespace

size_t section_written_length(const json& value, size_t limit) { return written_length(value, 1, limit); }

const std::vector<std::string_view>& readable_sections() { return sections_in_order(); }

bool is_readable_section(std::string_view name) {
  const std::vector<std::string_view>& names = sections_in_order();
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_savable_section(std::string_view name) { return name != "core" && is_readable_section(name); }

std::filesystem::path settings_dir_of(const std::filesystem::path& app_dir) { return app_dir / "settings"; }

std::filesystem::path settings_file_of(const std::filesystem::path& settings_dir) {
  return settings_dir / "settings.json";
}

namespace {
// The document holds each section one level in, so any section a page could save fits.
constexpr int kSettingsMaxDepth = kJsonMaxDepth + 1;
}  // namespace

DocumentParse parse_settings_bytes(std::string_view bytes, json& out) {
  const std::string_view text = strip_utf8_bom(bytes);
  if (!is_valid_utf8(text)) return DocumentParse::not_utf8;
  json doc = parse_json_bounded(text, kSettingsMaxDepth).value;
  if (doc.is_discarded()) return DocumentParse::not_json;
  out = std::move(doc);
  return DocumentParse::ok;
}

json read_settings_section(const std::filesystem::path& settings_dir, std::string_view name) {
  if (!is_readable_section(name)) return json::object();
  const std::filesystem::path path = settings_file_of(settings_dir);
  FileRead file = read_app_file(path, kSettingsFileMaxBytes);
  if (!file.ok()) return json::object();

  std::shared_ptr<const json> doc;
  {
    std::lock_guard guard(g_cache_lock);
    if (g_cache && g_cache->path == path.string() && g_cache->bytes == file.bytes) doc = g_cache->doc;
  }
  if (!doc) {
    json parsed;
    if (parse_settings_bytes(file.bytes, parsed) != DocumentParse::ok) return json::object();
    g_parse_count.fetch_add(1);
    doc = std::make_shared<const json>(std::move(parsed));
    std::lock_guard guard(g_cache_lock);
    g_cache = CacheEntry{path.string(), std::move(file.bytes), doc};
  }
  if (!doc->is_object()) return json::object();
  const auto it = doc->find(std::string(name));
  if (it == doc->end() || !it->is_object()) return json::object();
  return *it;
}

void invalidate_settings_cache() {
  std::lock_guard guard(g_cache_lock);
  g_cache.reset();
}

uint64_t settings_cache_parse_count() { return g_parse_count.load(); }

std::string sha12_hex(std::string_view bytes) { return sha256_hex(bytes).substr(0, 12); }

std::string settings_document_text(const json& doc) { return doc.dump(2); }

std::optional<uint64_t> settings_file_stamp(const std::filesystem::path& app_dir) {
  return file_stamp(settings_file_of(settings_dir_of(app_dir)));
}

std::optional<uint64_t> file_stamp(const std::filesystem::path& path) { return platform::file_modified_time(path); }

Result<std::string> update_settings_document(const std::filesystem::path& settings_dir,
                                             const std::function<Status(json& doc)>& change) {
  std::lock_guard process_guard(g_write_lock);
  std::error_code ec = create_private_dirs(settings_dir);
  if (ec) return make_error("settings folder: " + error_text(ec));
  const platform::LockFile file_guard = lock_settings_file(settings_dir / "settings.lock");

  const std::filesystem::path path = settings_file_of(settings_dir);
  FileRead file = read_app_file(path, kSettingsFileMaxBytes);
  json doc = json::object();
  if (!file.ok()) {
    if (!file.not_found()) {
      return make_error("existing settings.json could not be read (" + error_text(file.error) +
                        "); save aborted, file preserved");
    }
  } else {
    switch (parse_settings_bytes(file.bytes, doc)) {
      case DocumentParse::not_utf8:
        return make_error("existing settings.json is not UTF-8; save aborted, file preserved");
      case DocumentParse::not_json:
        return make_error("existing settings.json is not valid JSON; save aborted, file preserved");
      case DocumentParse::ok:
        break;
    }
    if (!doc.is_object()) {
      return make_error("existing settings.json is not an object; save aborted, file preserved");
    }
    if (auto it = doc.find("schema_version"); it != doc.end()) {
      std::string shown;
      if (is_newer_schema(*it, shown)) {
        return make_error("settings.json is schema " + shown + " (this build writes " +
                          std::to_string(kSettingsSchemaVersion) + "); save refused, file preserved");
      }
    }
  }
  doc["schema_version"] = kSettingsSchemaVersion;
  if (Status changed = change(doc); !changed) return make_error(changed.error());

  const std::string text = settings_document_text(doc);
  const TempWrite written = write_temp_beside(path, text);
  if (written.error) return make_error("write failed: " + error_text(written.error));
  const std::filesystem::path& tmp = written.path;
  auto drop_tmp = [&] {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
  };
  if (file.ok()) {
    if (auto berr = write_file_replacing(settings_dir / "settings.bak.json", file.bytes)) {
      drop_tmp();
      return make_error("backup failed, save aborted: " + error_text(berr));
    }
  }
  // A settings file the user marked read-only is not replaced: a rename over it
  // would succeed here, unlike on the desktop the program comes from.
  if (file.ok() && platform::is_read_only(path)) ec = std::make_error_code(std::errc::permission_denied);
  if (!ec) std::filesystem::rename(tmp, path, ec);
  if (ec) {
    drop_tmp();
    return make_error("rename failed: " + error_text(ec));
  }
  invalidate_settings_cache();
  return sha12_hex(text);
}

bool is_settings_temp_name(std::string_view name) {
  if (name == "settings.json.tmp" || name == "settings.bak.json.tmp") return true;
  if (const std::optional<TempName> temp = parse_temp_name(name)) {
    return temp->target == "settings.json" || temp->target == "settings.bak.json";
  }
  // settings.json.<pid>.<n>.tmp, as earlier builds named them.
  constexpr std::string_view head = "settings.json.";
  constexpr std::string_view tail = ".tmp";
  if (name.size() <= head.size() + tail.size() || !name.starts_with(head) || !name.ends_with(tail)) return false;
  const std::string_view middle = name.substr(head.size(), name.size() - head.size() - tail.size());
  const size_t dot = middle.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == middle.size()) return false;
  const auto digits = [](std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return digits(middle.substr(0, dot)) && digits(middle.substr(dot + 1));
}

std::vector<std::string> remove_stale_settings_temps(const std::filesystem::path& settings_dir) {
  std::vector<std::string> removed;
  std::error_code ec;
  if (!std::filesystem::is_directory(settings_dir, ec)) return removed;
  // Under the writers' locks no save of any process is between its write and its
  // rename, so every temporary file found here was left by a save that never ended.
  std::lock_guard process_guard(g_write_lock);
  const platform::LockFile file_guard = lock_settings_file(settings_dir / "settings.lock");
  std::filesystem::directory_iterator it(settings_dir, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (!is_settings_temp_name(name) || !it->is_regular_file(kind) || kind) continue;
    std::error_code gone;
    if (std::filesystem::remove(it->path(), gone)) removed.push_back(name);
  }
  return removed;
}

bool section_within_save_cap(std::string_view name, const json& value) {
  const size_t cap = has_large_save_cap(name) ? kLegacyDatablocksSaveCap : kSectionSaveCap;
  if (value.dump().size() > cap) return false;
  const size_t written_cap = cap * kSectionWrittenFactor;
  return section_written_length(value, written_cap) <= written_cap;
}

Result<std::string> save_settings_section(const std::filesystem::path& settings_dir, std::string_view name,
                                          const json& value) {
  if (!is_savable_section(name)) {
    return make_error("section '" + applog::cut_page_text(name) + "' cannot be saved from here");
  }
  if (!value.is_object()) return make_error("section must be a JSON object");
  if (!section_within_save_cap(name, value)) return make_error("section is too large");

  return update_settings_document(settings_dir, [&](json& doc) -> Status {
    const std::string key(name);
    json base = json::object();
    if (auto it = doc.find(key); it != doc.end() && it->is_object()) base = std::move(*it);
    for (const auto& [member, member_value] : value.items()) {
      if (member_value.is_null()) {
        base.erase(member);
      } else {
        base[member] = member_value;
      }
    }
    doc[key] = std::move(base);
    return ok_status();
  });
}
