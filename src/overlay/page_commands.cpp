#include "overlay/page_commands.h"

#include <cmath>
#include <limits>
#include <memory>

#include "app_dir.h"
#include "common/saturate.h"
#include "overlay/input_region.h"
#include "overlay/overlay_slots.h"
#include "settings/section_store.h"
#include "webview/page_signal.h"

namespace {

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;

constexpr const char* kDrawErrorNote = "the overlay keeps its last good picture";
// A class line holds a class id and name from the feed: short, whatever the feed sends.
constexpr size_t kClassTextMax = 160;

void log_settings_applied(const applog::Log& log, const char* source, const nlohmann::json& args) {
  applog::log_info(log, "settings_applied",
                   {{"source", source},
                    {"hash", settings_hash_text(args.at("hash").get<std::string>())},
                    {"t_ms", page_time_ms(args.at("tMs").get<double>())}});
}

const std::vector<webview::ArgSpec> kSettingsAppliedArgs = {{"hash", webview::ArgKind::text},
                                                            {"tMs", webview::ArgKind::number}};

}  // namespace

std::optional<int64_t> unix_ms_of_file_time(uint64_t file_time) {
  if (file_time < kUnixEpochFileTime) return std::nullopt;
  const uint64_t since = file_time - kUnixEpochFileTime;
  return static_cast<int64_t>((since / 10'000'000u) * 1000u + (since % 10'000'000u) / 10'000u);
}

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

void signal_settings_changes(const std::filesystem::path& root) {
  auto last = std::make_shared<std::optional<double>>(current_settings_stamp(root));
  webview::watch_files({settings_file_of(settings_dir_of(root)), core_port_path(root)}, [root, last] {
    const auto now = current_settings_stamp(root);
    if (now == *last) return;
    *last = now;
    if (now) webview::notify_pages("settings", *now);
  });
}

std::string settings_hash_text(std::string_view hash) {
  constexpr size_t kMaxDigits = 16;
  std::string out;
  for (const char c : hash) {
    if (out.size() == kMaxDigits) break;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) out += c;
  }
  return out;
}

int64_t page_time_ms(double t_ms) { return saturate_i64(t_ms); }

std::string_view report_event(std::string_view notice) {
  return notice.rfind("telemetry:", 0) == 0 ? "telemetry_view" : "relative_view";
}

void add_page_commands(webview::CommandTable& table, const applog::Log& log, const std::filesystem::path& root) {
  using webview::ArgKind;
  table.add({"settings_stamp", {}, [root](const nlohmann::json&) -> Result<nlohmann::json> {
               const auto stamp = current_settings_stamp(root);
               return stamp ? nlohmann::json(*stamp) : nlohmann::json(nullptr);
             }});
  table.add({"overlay_report",
             {{"rows", ArgKind::integer}, {"cars", ArgKind::integer}, {"notice", ArgKind::text}},
             [log](const nlohmann::json& args) -> Result<nlohmann::json> {
               const std::string notice = args.at("notice").get<std::string>();
               // A page that draws nothing leaves its clicks to the window below, and
               // the style guard does not show its window again.
               const bool draws_nothing = notice.rfind("hidden: ", 0) == 0;
               overlay_flags().page_draws_nothing.store(draws_nothing);
               click_area_hidden(draws_nothing);
               applog::log_info(log, report_event(notice),
                                {{"rows", args.at("rows").get<int64_t>()},
                                 {"cars", args.at("cars").get<int64_t>()},
                                 {"notice", applog::cut_page_text(notice)}});
               return nlohmann::json(nullptr);
             }});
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
