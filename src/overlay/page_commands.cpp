/*
 * Gives the pages their settings stamp, tells them when settings change, and writes what they
 * report to the process's log. The stamp is a cheap sign that a file was touched; the section
 * prints then tell which content changed, so a save with the same content moves the stamp but
 * names no section. The command handlers hold their own copies of the log and the root. Page text
 * is filtered or cut before it is logged, and overlay_report also updates the shared flag and the
 * click area.
 */
#include "overlay/page_commands.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "app_dir.h"
#include "app_files.h"
#include "common/saturate.h"
#include "overlay/input_region.h"
#include "overlay/overlay_slots.h"
#include "settings/section_store.h"
#include "webview/page_signal.h"

namespace fs = std::filesystem;

namespace {

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;

constexpr const char* kDrawErrorNote = "the overlay keeps its last good picture";
// A class line holds a class id and name from the feed: short, whatever the feed sends.
constexpr size_t kClassTextMax = 160;

// The overlay's and the preview's commands both end here and differ only in the source word. Hash
// and time come from the page, so the hash is reduced to hexadecimal digits and the time to a
// whole number before they are logged.
void log_settings_applied(const applog::Log& log, const char* source, const nlohmann::json& args) {
  applog::log_info(log, "settings_applied",
                   {{"source", source},
                    {"hash", settings_hash_text(args.at("hash").get<std::string>())},
                    {"t_ms", page_time_ms(args.at("tMs").get<double>())}});
}

const std::vector<webview::ArgSpec> kSettingsAppliedArgs = {{"hash", webview::ArgKind::text},
                                                            {"tMs", webview::ArgKind::number}};

}  // namespace

// Whole seconds and the rest are converted apart, and anything below a millisecond is dropped. A
// time 15000000 units after the epoch gives 1 second and a rest of 5000000, so 1000 + 500 = 1500.
// The check comes first because the unsigned subtraction would wrap for an earlier time.
std::optional<int64_t> unix_ms_of_file_time(uint64_t file_time) {
  if (file_time < kUnixEpochFileTime) return std::nullopt;
  const uint64_t since = file_time - kUnixEpochFileTime;
  return static_cast<int64_t>((since / 10'000'000u) * 1000u + (since % 10'000'000u) / 10'000u);
}

// settings.json must have a time, while the port file's is optional: 5000 and 2000 give 7000, and
// 5000 without a port file gives 5000. The sum is a double, as a JavaScript number is; two
// present-day times add up to a few 10^12, far below 2^53, so whole milliseconds stay exact.
std::optional<double> settings_stamp_ms(std::optional<uint64_t> settings_time, std::optional<uint64_t> port_time) {
  const auto settings = settings_time ? unix_ms_of_file_time(*settings_time) : std::nullopt;
  if (!settings) return std::nullopt;
  double sum = static_cast<double>(*settings);
  if (const auto port = port_time ? unix_ms_of_file_time(*port_time) : std::nullopt) sum += static_cast<double>(*port);
  return sum;
}

std::optional<double> current_settings_stamp(const std::filesystem::path& root) {
  return settings_stamp_ms(settings_file_stamp(root), file_stamp(core_port_path(root)));
}

// Each top-level section is parsed and dumped again before it is hashed, so a change of spacing
// alone leaves its print the same. A settings file that cannot be read or parsed, or whose top
// level is not an object, adds no section. std::hash is only sure to repeat within one run, so
// prints must not be stored or compared across processes.
SectionPrints section_prints(const std::filesystem::path& root) {
  SectionPrints prints;
  const FileRead file = read_app_file(settings_file_of(settings_dir_of(root)), kSettingsFileMaxBytes);
  nlohmann::json doc;
  if (file.ok() && parse_settings_bytes(file.bytes, doc) == DocumentParse::ok && doc.is_object()) {
    for (const auto& [name, value] : doc.items()) prints[name] = std::hash<std::string>{}(value.dump());
  }
  // The core's section as a page reads it carries the port files' status.
  const fs::path port_path = core_port_path(root);
  for (const fs::path& file : {port_path, port_path.parent_path() / "core-port.last.json"}) {
    const FileRead port = read_app_file(file, kSmallFileMaxBytes);
    // The entry starts at 0 when the settings have no core section, so a readable port file
    // creates it. Multiplying by 31 before adding makes the order of the two files count, and the
    // added 1 lets a file that hashes to 0 still change a print of 0. Overflow simply wraps, as
    // the type is unsigned.
    if (port.ok()) prints["core"] = prints["core"] * 31u + std::hash<std::string>{}(port.bytes) + 1u;
  }
  return prints;
}

// Walks after for new and changed sections, then before for removed ones. With before {a:1, b:2}
// and after {b:3, c:4} the answer is b, c, a. No name comes twice, since the second loop takes
// only names missing from after.
std::vector<std::string> changed_sections(const SectionPrints& before, const SectionPrints& after) {
  std::vector<std::string> out;
  for (const auto& [name, print] : after) {
    const auto it = before.find(name);
    if (it == before.end() || it->second != print) out.push_back(name);
  }
  for (const auto& [name, print] : before) {
    if (!after.count(name)) out.push_back(name);
  }
  return out;
}

void signal_settings_changes(const std::filesystem::path& root) {
  struct Seen {
    std::optional<double> stamp;
    SectionPrints prints;
  };
  // The first stamp and prints are the base that later changes are compared with. They are held by
  // a shared pointer because the callback goes on using them after this function has returned.
  auto seen = std::make_shared<Seen>(Seen{current_settings_stamp(root), section_prints(root)});
  webview::watch_files({settings_file_of(settings_dir_of(root)), core_port_path(root)}, [root, seen] {
    const auto now = current_settings_stamp(root);
    // An event that leaves the stamp as it was ends here, before any file content is read. When
    // settings.json goes away the stamp becomes empty: the new prints are kept but no signal is
    // sent. Once the file is back, its sections differ from those prints and are named in the next
    // signal.
    if (now == seen->stamp) return;
    seen->stamp = now;
    // The pages read again only the sections whose content changed, whoever wrote the file.
    SectionPrints prints = section_prints(root);
    std::vector<std::string> changed = changed_sections(seen->prints, prints);
    seen->prints = std::move(prints);
    if (now) webview::notify_pages("settings", *now, std::move(changed));
  });
}

std::string settings_hash_text(std::string_view hash) {
  constexpr size_t kMaxDigits = 16;
  std::string out;
  for (const char c : hash) {
    // The limit counts digits kept, not characters read: 0x1F-ab gives 01Fab, as only the x and
    // the dash drop out.
    if (out.size() == kMaxDigits) break;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) out += c;
  }
  return out;
}

int64_t page_time_ms(double t_ms) { return saturate_i64(t_ms); }

std::string_view report_event(std::string_view notice) {
  // With position 0, rfind can match only at the start, so this tests the prefix without searching
  // the rest.
  return notice.rfind("telemetry:", 0) == 0 ? "telemetry_view" : "relative_view";
}

void add_page_commands(webview::CommandTable& table, const applog::Log& log, const std::filesystem::path& root) {
  using webview::ArgKind;
  table.add({"settings_stamp", {}, [root](const nlohmann::json&) -> Result<nlohmann::json> {
               const auto stamp = current_settings_stamp(root);
               // A missing stamp reaches the page as null, which it can tell from a number.
               return stamp ? nlohmann::json(*stamp) : nlohmann::json(nullptr);
             }});
  table.add({"overlay_report",
             {{"rows", ArgKind::integer}, {"cars", ArgKind::integer}, {"notice", ArgKind::text}},
             [log](const nlohmann::json& args) -> Result<nlohmann::json> {
               const std::string notice = args.at("notice").get<std::string>();
               // A page that draws nothing leaves its clicks to the window below, and
               // the style guard does not show its window again.
               const bool draws_nothing = notice.rfind("hidden: ", 0) == 0;
               // The result is stored either way, so a later notice without the prefix undoes the
               // hidden state. The test uses the whole notice; only the logged copy is cut.
               overlay_flags().page_draws_nothing.store(draws_nothing);
               click_area_hidden(draws_nothing);
               applog::log_info(log, report_event(notice),
                                {{"rows", args.at("rows").get<int64_t>()},
                                 {"cars", args.at("cars").get<int64_t>()},
                                 {"notice", applog::cut_page_text(notice)}});
               return nlohmann::json(nullptr);
             }});
  // From here on the handlers only write a log line and answer null.
  table.add({"overlay_error", {{"msg", ArgKind::text}}, [log](const nlohmann::json& args) -> Result<nlohmann::json> {
               applog::log_warn(log, "draw_error",
                                {{"error", applog::cut_page_text(args.at("msg").get<std::string>())},
                                 {"note", kDrawErrorNote}});
               return nlohmann::json(nullptr);
             }});
  table.add({"overlay_note", {{"msg", ArgKind::text}}, [log](const nlohmann::json& args) -> Result<nlohmann::json> {
               applog::log_info(log, "note", {{"note", applog::cut_page_text(args.at("msg").get<std::string>())}});
               return nlohmann::json(nullptr);
             }});
  table.add({"overlay_settings_applied", kSettingsAppliedArgs,
             [log](const nlohmann::json& args) -> Result<nlohmann::json> {
               log_settings_applied(log, "overlay", args);
               return nlohmann::json(nullptr);
             }});
  table.add({"overlay_class_seen", {{"info", ArgKind::text}}, [log](const nlohmann::json& args) -> Result<nlohmann::json> {
               applog::log_info(log, "class_seen",
                                {{"class", applog::cut_page_text(args.at("info").get<std::string>(), kClassTextMax)}});
               return nlohmann::json(nullptr);
             }});
  table.add({"overlay_class_miss", {{"names", ArgKind::text}}, [log](const nlohmann::json& args) -> Result<nlohmann::json> {
               applog::log_info(log, "class_unmatched",
                                {{"names", applog::cut_page_text(args.at("names").get<std::string>(), kClassTextMax)}});
               return nlohmann::json(nullptr);
             }});
}

void add_preview_settings_applied(webview::CommandTable& table, const applog::Log& log) {
  table.add({"preview_settings_applied", kSettingsAppliedArgs,
             [log](const nlohmann::json& args) -> Result<nlohmann::json> {
               log_settings_applied(log, "preview", args);
               return nlohmann::json(nullptr);
             }});
}
