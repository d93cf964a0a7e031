#include "incidents/incidents_commands.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app_files.h"
#include "common/files.h"
#include "common/json_depth.h"
#include "common/saturate.h"
#include "common/text.h"
#include "webview/commands.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr size_t kCarDigitsMax = 3;

// The file's text without a byte-order mark, or nothing when it cannot be taken as text.
std::optional<std::string> read_text_file(const fs::path& path, size_t max_bytes) {
  FileRead r = read_app_file(path, max_bytes);
  if (!r.ok()) return std::nullopt;
  const std::string_view text = strip_utf8_bom(r.bytes);
  if (!is_valid_utf8(text)) return std::nullopt;
  return std::string(text);
}

bool car_text_ok(std::string_view car) {
  if (car.size() > kCarDigitsMax) return false;
  for (const char c : car) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A history is an object whose `drivers` is an object; anything else is not one.
bool is_driver_history(const json& value) {
  if (!value.is_object()) return false;
  const auto it = value.find("drivers");
  return it != value.end() && it->is_object();
}

// Checks a history the page sent; empty when it may be saved. The page sends compact
// text, which is checked in one pass and written as it came: reading it into a value
// only to write the same text again cost most of a large save. Any other text is
// written compact.
std::string check_history_text(std::string_view text, std::string& rewritten) {
  if (text.size() > kDriverHistoryMaxBytes) return "too large";
  const JsonTextScan scan = scan_json_text(text, kJsonMaxDepth);
  if (!scan.ok()) return scan.error();
  // The page reads a history only from an object whose `drivers` is an object (the
  // last of that name, as a repeated member is read), and would start empty from
  // anything else.
  const auto& members = scan.top_members;
  const auto drivers = std::find_if(members.rbegin(), members.rend(), [](const auto& m) { return m.name == "drivers"; });
  if (!scan.top_object || drivers == members.rend() || drivers->opens != '{') return "not a driver history";
  if (!scan.compact) {
    rewritten = parse_json_bounded(text).value.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  return {};
}

}  // namespace

fs::path replay_jump_path(const fs::path& app_dir) { return app_dir / "run" / "replay-jump.json"; }
fs::path replay_jump_result_path(const fs::path& app_dir) { return app_dir / "run" / "replay-jump-result.json"; }
fs::path driver_history_path(const fs::path& app_dir) { return app_dir / "driver_history.json"; }

bool replay_jump(const fs::path& app_dir, const applog::Log& log, int64_t session_num, double session_time,
                 std::string_view car, bool play) {
  bool ok = session_num >= 0 && std::isfinite(session_time) && car_text_ok(car);
  if (ok) {
    // Compact with its keys in byte order, as every state file; one write of the whole text.
    const json request = {{"car", std::string(car)}, {"play", play}, {"session_num", session_num},
                          {"session_time", session_time}};
    const fs::path path = replay_jump_path(app_dir);
    std::error_code ec = create_private_dirs(path.parent_path());
    ok = !ec && !write_file_synced(path, request.dump());
  }
  applog::log_info(log, "replay_jump_request",
                   {{"session_num", session_num}, {"target_ms", saturate_i64(session_time * 1000.0)}, {"ok", ok}});
  return ok;
}

std::string read_replay_jump_result(const fs::path& app_dir) {
  return read_text_file(replay_jump_result_path(app_dir), kReplayResultMaxBytes).value_or("");
}

std::string read_driver_history(const fs::path& app_dir) {
  return read_text_file(driver_history_path(app_dir), kDriverHistoryMaxBytes).value_or("{}");
}

Status DriverHistoryStore::set_aside_unreadable(const applog::Log& log) {
  const fs::path path = driver_history_path(app_dir_);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return ok_status();
  const auto text = read_text_file(path, kDriverHistoryMaxBytes);
  if (text) {
    const BoundedJson parsed = parse_json_bounded(*text);
    if (parsed.ok() && is_driver_history(parsed.value)) return ok_status();
  }
  const fs::path aside = app_dir_ / ("driver_history.unreadable-" + std::to_string(unix_ms_now()) + ".json");
  fs::rename(path, aside, ec);
  if (ec) return make_error("could not move the unreadable history aside: " + error_text(ec));
  applog::log_warn(log, "driver_history_set_aside", {{"file", aside.filename().string()}});
  return ok_status();
}

std::string DriverHistoryStore::save(std::string_view text, const applog::Log& log) {
  std::string rewritten;
  std::string err = check_history_text(text, rewritten);
  if (err.empty()) {
    const std::lock_guard lock(mutex_);
    if (!checked_) {
      if (const Status aside = set_aside_unreadable(log); !aside) err = aside.error();
      else checked_ = true;
    }
    if (err.empty()) {
      const std::string_view bytes = rewritten.empty() ? text : std::string_view(rewritten);
      if (const std::error_code ec = write_file_replacing(driver_history_path(app_dir_), bytes)) {
        err = error_text(ec);
      }
    }
  }
  if (!err.empty()) applog::log_warn(log, "driver_history_save_failed", {{"err", err}});
  return err;
}

void add_incidents_commands(webview::CommandTable& table, const applog::Log& log, const fs::path& app_dir) {
  using webview::ArgKind;
  // All four touch files, so they run on a worker (the default).
  table.add({"replay_jump",
             {{"sessionNum", ArgKind::integer},
              {"sessionTime", ArgKind::number},
              {"car", ArgKind::text},
              {"play", ArgKind::boolean}},
             [log, app_dir](const json& args) -> Result<json> {
               return json(replay_jump(app_dir, log, args.at("sessionNum").get<int64_t>(), args.at("sessionTime").get<double>(),
                                       args.at("car").get<std::string>(), args.at("play").get<bool>()));
             }});
  table.add({"replay_jump_result", {}, [app_dir](const json&) -> Result<json> {
               return json(read_replay_jump_result(app_dir));
             }});
  table.add({"driver_history_read", {}, [app_dir](const json&) -> Result<json> {
               return json(read_driver_history(app_dir));
             }});
  auto store = std::make_shared<DriverHistoryStore>(app_dir);
  table.add({"driver_history_save", {{"json", ArgKind::text}}, [log, store](const json& args) -> Result<json> {
               return json(store->save(args.at("json").get_ref<const std::string&>(), log).empty());
             }});
}
