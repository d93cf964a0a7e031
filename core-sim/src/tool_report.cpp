// Problem reports: this core is offline, so a report is only saved under `reports/`
// in the application folder, with the settings attached and every secret in them
// taken out. Five reports an hour at most are taken as new.

#include <string>
#include <system_error>

#include "files.h"
#include "secrets.h"
#include "tool_table.h"

namespace fs = std::filesystem;

namespace core_sim {

namespace {

constexpr int kReportsPerHour = 5;
constexpr int64_t kHourMs = 3600 * 1000;

// The reports saved in the last hour, by the time in their names.
int recent_reports(const fs::path& folder, int64_t now_ms) {
  int n = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("report-", 0) != 0) continue;
    try {
      const int64_t at = std::stoll(name.substr(7));
      if (at <= now_ms && now_ms - at < kHourMs) ++n;
    } catch (...) {
    }
  }
  return n;
}

json report(const ToolCall& call, const json& request, const ToolIo& io) {
  const std::string app = tool_option(call, "app-dir");
  if (app.empty()) return job_failed("no application folder");
  const bool screenshot = call.options.count("screenshot") > 0;
  io.say({{"stage", "collect"}, {"pct", 20}});
  // The shell sends the text on standard input, out of the process list; `--text=` is
  // still read for callers that give it there.
  const auto given = request.find("text");
  const std::string text =
      given != request.end() && given->is_string() ? given->get<std::string>() : tool_option(call, "text");
  json body = {{"text", text},
               {"version", tool_option(call, "version")},
               {"commit", tool_option(call, "commit")},
               {"created_ms", unix_ms_now()}};
  if (const auto settings = read_file(fs::path(app) / "settings" / "settings.json")) {
    const auto doc = parse_json_text(*settings);
    body["settings"] = doc ? redacted_settings(*doc) : json("(not JSON)");
  }
  if (const std::string crash = tool_option(call, "crash"); !crash.empty()) {
    body["crash"] = read_file(crash).value_or("");
  }
  if (screenshot) body["screenshot"] = "failed";  // no desktop capture in this core

  const fs::path folder = fs::path(app) / "reports";
  std::error_code ec = create_private_dirs(folder);
  const int64_t now = unix_ms_now();
  const bool too_many = recent_reports(folder, now) >= kReportsPerHour;
  fs::path file = folder / ("report-" + std::to_string(now) + ".json");
  for (int i = 1; fs::exists(file, ec); ++i) file = folder / ("report-" + std::to_string(now) + "-" + std::to_string(i) + ".json");
  io.say({{"stage", "send"}, {"pct", 60}});
  if (!write_file_replacing(file, body.dump(2, ' ', false, json::error_handler_t::replace))) {
    return job_failed("the report cannot be saved", {{"sent", false}});
  }
  json fields = {{"sent", false}, {"saved", file.string()}};
  if (screenshot) fields["screenshot"] = "failed";
  return job_failed(too_many ? "too_many" : "offline", fields);
}

}  // namespace

void add_report_ops(ToolTable& table) {
  table.push_back({"report", "", true, [](const ToolCall& call, const json& request, const ToolIo& io) {
                     return report(call, request, io);
                   }});
}

}  // namespace core_sim
