/*
 * Runs the updater step at start, reports whether the new core came up after an update, and looks
 * up download addresses. The health report notes the port file's write time, polls until a
 * different write shows a usable port or the limit passes, and sends the verdict to the updater
 * helper. Address lookups go through pack_address, which marks a value taken from the settings;
 * usable_pack_url checks the marked ones with safe_download_address, and refused_beta_addresses
 * applies the same check to a section offered for saving.
 */
#include "updater/updater.h"

#include <array>
#include <thread>

#include "app_files.h"
#include "common/files.h"
#include "common/json_depth.h"
#include "common/json_int.h"
#include "common/text.h"
#include "common/white_space.h"
#include "settings/section_store.h"
#include "updater/update_trust.h"
#include "app_dir.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// A member of another type counts as missing, so a number where text belongs yields the fallback
// instead of an exception.
std::string text_member(const json& doc, std::string_view key, std::string fallback) {
  if (!doc.is_object()) return fallback;
  const auto it = doc.find(key);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Needs a real JSON true: 1 or "true" reads as false.
bool bool_member(const json& doc, std::string_view key) {
  if (!doc.is_object()) return false;
  const auto it = doc.find(key);
  return it != doc.end() && it->is_boolean() && it->get<bool>();
}

// When the port file was last written; none while there is none.
std::optional<fs::file_time_type> port_file_written(const fs::path& app_dir) {
  std::error_code ec;
  const auto at = fs::last_write_time(core_port_path(app_dir), ec);
  if (ec) return std::nullopt;
  return at;
}

// The new core serves: a port file written since the report began (the previous run's
// file may still lie there), with a port 1..65535 and an engine that has not failed.
bool core_port_ready(const fs::path& app_dir, const std::optional<fs::file_time_type>& old_write) {
  const std::optional<fs::file_time_type> written = port_file_written(app_dir);
  // The times are compared for difference, not for later, so a clock set back does not hide a new
  // file. When there was no file at the beginning, old_write is empty and whatever file appears
  // counts as new.
  if (!written || written == old_write) return false;
  const FileRead read = read_app_file(core_port_path(app_dir), kSmallFileMaxBytes);
  // A file that cannot be read or parsed yet is just not ready; the health report's loop looks
  // again at its next poll.
  if (!read.ok()) return false;
  const json doc = parse_json_bounded(strip_all_utf8_boms(read.bytes)).value;
  if (!doc.is_object()) return false;
  if (text_member(doc, "engine", "") == "failed") return false;
  const auto it = doc.find("port");
  const std::optional<int64_t> port = it == doc.end() ? std::nullopt : json_int64(*it);
  return port && *port >= 1 && *port <= 65535;
}

bool non_blank(std::string_view text) { return !trim_white_space(text).empty(); }

}  // namespace

// With updates switched off the helper is not started at all. An answer without a true `applying`,
// such as one to a failed call, gives false, so the shell's start goes on.
bool update_at_start(const fs::path& app_dir, const json& beta, const applog::Log& log, const ToolPlace& place) {
  if (!inapp_updates_on(beta)) return false;
  const json answer = run_updater_helper(app_dir, beta, "startup", "{}", kUpdaterCallSecs, place);
  const bool applying = bool_member(answer, "applying");
  const bool restored = bool_member(answer, "restored");
  const std::string error = text_member(answer, "error", "");
  applog::log_info(log, "updater_startup", {{"restored", restored}, {"applying", applying}, {"error", error}});
  if (applying) applog::log_info(log, "updater_apply_at_start", {{"exit", true}});
  return applying;
}

fs::path updater_pending_path(const fs::path& app_dir) { return app_dir / "updater" / "pending.json"; }
fs::path updater_state_path(const fs::path& app_dir) { return app_dir / "updater" / "state.json"; }

// The steady clock keeps the waiting time right when the system time is changed during the wait.
HealthReportEnv system_health_report_env() {
  return {current_tool_place(), [] { return std::chrono::steady_clock::now(); },
          [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

// Takes its arguments by value because it runs as a thread body: the thread owns its copies and
// does not depend on the caller's objects.
void updater_health_report(fs::path app_dir, json beta, bool settings_ok) {
  updater_health_report(app_dir, beta, settings_ok, applog::open_shell_log(app_dir), system_health_report_env());
}

void updater_health_report(const fs::path& app_dir, const json& beta, bool settings_ok, const applog::Log& log,
                           const HealthReportEnv& env) {
  const auto began = env.now();
  // Must be read before the new core writes its port file. A write that is already there at this
  // point counts as the previous run's, and the loop would wait for another one.
  const std::optional<fs::file_time_type> old_write = port_file_written(app_dir);
  bool healthy = false;
  for (;;) {
    // With settings_ok false this never succeeds, so the loop runs to the limit and reports
    // "unhealthy".
    if (settings_ok && core_port_ready(app_dir, old_write)) {
      healthy = true;
      break;
    }
    // Tested after the readiness check, so a port file that appears during the last sleep still
    // counts. With exact 2-second sleeps and a 90-second limit, the checks fall at 0, 2, ... 90
    // seconds, 46 in all.
    if (env.now() - began >= kHealthLimit) break;
    env.sleep(kHealthPoll);
  }
  const json answer = run_updater_helper(app_dir, beta, healthy ? "healthy" : "unhealthy", "{}", kUpdaterCallSecs,
                                         env.place);
  // Read after the helper has answered, so `after_s` includes the time of that call; fractions of
  // a second are cut off.
  const auto after = std::chrono::duration_cast<std::chrono::seconds>(env.now() - began).count();
  applog::log_info(log, "updater_health",
                   {{"healthy", healthy}, {"after_s", static_cast<int64_t>(after)}, {"ok", bool_member(answer, "ok")}});
}

namespace {

// The order here is the order in which refused members are named in the error text.
constexpr std::array<const char*, 2> kCheckedAddresses = {"logo_pack_url", "update_url"};

// Takes the first non-blank source. The flag is true for the settings section alone, and it
// decides whether usable_pack_url checks the address, so a new source that pages can write must
// set it too.
PackAddress pack_address(const fs::path& app_dir, std::string_view key, const platform::EnvLookup& env,
                         const json& beta) {
  if (key == "logo_pack_url") {
    if (auto v = env("OMBRIK_LOGO_PACK_URL"); v && non_blank(*v)) return {*v, false};
  }
  const json section = read_settings_section(settings_dir_of(app_dir), "beta");
  if (std::string v = text_member(section, key, ""); non_blank(v)) return {v, true};
  if (std::string v = text_member(beta, key, ""); non_blank(v)) return {v, false};
  const char* fallback = key == "logo_pack_url" ? kDefaultLogoPackUrl : key == "update_url" ? kDefaultUpdateUrl : "";
  return {non_blank(fallback) ? std::string(fallback) : std::string(), false};
}

std::string address_rule(std::string_view members) {
  return std::string(members) + ": an address must be https:// (http:// only to this machine)";
}

}  // namespace

std::string pack_url(const fs::path& app_dir, std::string_view key, const platform::EnvLookup& env, const json& beta) {
  return pack_address(app_dir, key, env, beta).url;
}

Result<PackAddress> usable_pack_url(const fs::path& app_dir, std::string_view key, const platform::EnvLookup& env,
                                    const json& beta) {
  PackAddress address = pack_address(app_dir, key, env, beta);
  if (address.from_settings && !safe_download_address(trim_white_space(address.url))) {
    return make_error(address_rule(std::string(key) + " of the Beta settings"));
  }
  return address;
}

std::vector<std::string> refused_beta_addresses(const json& section) {
  std::vector<std::string> refused;
  if (!section.is_object()) return refused;
  for (const char* key : kCheckedAddresses) {
    const auto it = section.find(key);
    // A value that is not text is passed over because pack_address ignores it as well and moves on
    // to its next source.
    if (it == section.end() || !it->is_string()) continue;
    const std::string_view value = trim_white_space(it->get_ref<const std::string&>());
    // A blank value is allowed: it clears the setting, and the lookup falls through to beta.json.
    if (!value.empty() && !safe_download_address(value)) refused.emplace_back(key);
  }
  return refused;
}

// Two refused members read "not saved: logo_pack_url, update_url: an address must be ...".
std::string refused_addresses_error(const std::vector<std::string>& members) {
  std::string names;
  for (const std::string& m : members) names += (names.empty() ? "" : ", ") + m;
  return "not saved: " + address_rule(names);
}

// Reads the process environment and beta.json on each call.
std::string pack_url(const fs::path& app_dir, std::string_view key) {
  return pack_url(app_dir, key, platform::process_env(), read_beta_json());
}
