/*
 * Runs two long loops: one drives the `logo` job through the tool-job list until an answer settles
 * it, the other asks a helper for a feed and passes its manifest to a second helper call. The
 * waits between steps go through the sleep function handed in, whose false answer ends a loop at
 * once. The logo loop learns its result by polling the status text, while the voices loop gets
 * each helper's answer directly and looks at the stop before using it.
 */
#include "updater/pack_loops.h"

#include "common/thread_set.h"
#include "common/white_space.h"
#include "updater/updater.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// A missing or non-boolean member matches neither value, so an answer without `retry` does not
// count as `retry` false.
bool member_is(const json& doc, const char* key, bool value) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_boolean() && it->get<bool>() == value;
}

std::string text_member(const json& doc, const char* key) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

PackSleep system_pack_sleep() {
  return [](std::stop_token stop, std::chrono::milliseconds delay) { return sleep_unless_stopped(stop, delay); };
}

void logo_pack_thread(std::stop_token stop, const ToolJobHost& host, const PackSleep& sleep) {
  for (;;) {
    const json beta = host.read_beta ? host.read_beta() : json::object();
    if (trim_white_space(pack_url(host.app_dir, "logo_pack_url", host.env, beta)).empty()) {
      if (host.log) applog::log_info(*host.log, "logo_pack_skipped", {{"why", "no url"}, {"when", "start"}});
      return;
    }
    // A job a page started is watched, not doubled.
    if (!tool_job_running(tool_job_status(host, "logo"))) (void)start_tool_job(host, "logo", "{}");
    std::optional<json> last;
    for (int i = 0; i < kLogoPolls && !last; ++i) {
      if (!sleep(stop, kLogoPoll)) return;
      last = final_status(tool_job_status(host, "logo"));
    }
    // A plain failure such as {"done":true,"ok":false} goes on to the later try; only ok or an
    // explicit `retry` false ends the thread here.
    if (last && (member_is(*last, "ok", true) || member_is(*last, "retry", false))) return;
    // Failed, or still running after a minute: try again later.
    if (!sleep(stop, kLogoRetry)) return;
  }
}

std::string voices_what(const json& answer) {
  std::string source;
  if (answer.is_object()) {
    const auto skipped = answer.find("skipped");
    source = skipped != answer.end() && skipped->is_string() ? skipped->get<std::string>() : text_member(answer, "error");
  }
  std::string out;
  for (char c : source) {
    // The limit counts kept characters, not those read: "not due: 5 min" gives "notdue5min".
    if (out.size() >= kVoicesWhatChars) break;
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (keep) out += c;
  }
  return out;
}

void voices_auto_loop(std::stop_token stop, const fs::path& app_dir, int64_t since, const applog::Log& log,
                      const ToolPlace& place, const PackSleep& sleep) {
  if (!sleep(stop, kVoicesFirstWait)) return;
  const std::string app = "--app-dir=" + app_dir.string();
  for (;;) {
    const json feed = run_helper_until_stopped({"updater", "voices-feed", app}, stop, place);
    if (stop.stop_requested()) return;
    // Stays empty when the feed held no manifest object; the second helper is asked all the same.
    std::string manifest;
    if (feed.is_object()) {
      const auto it = feed.find("manifest");
      // With the default error handler, dump would throw on invalid UTF-8.
      if (it != feed.end() && it->is_object()) manifest = it->dump(-1, ' ', false, json::error_handler_t::replace);
    }
    const json answer = run_helper_until_stopped(
        {"updater", "voices-auto", app, "--since=" + std::to_string(since), "--manifest=" + manifest}, stop, place);
    if (stop.stop_requested()) return;
    applog::log_info(log, "voices_auto", {{"ok", member_is(answer, "ok", true)}, {"what", voices_what(answer)}});
    if (!sleep(stop, kVoicesEvery)) return;
  }
}
