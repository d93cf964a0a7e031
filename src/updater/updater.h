#pragma once
// The shell's side of in-app updates and content-pack addresses (the updater call
// itself is updater_helper.h): the update step at start, the health report after an
// update, and the download address lookup.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "applog.h"
#include "common/result.h"
#include "platform/paths.h"
#include "supervisor/tool_call.h"
#include "updater/updater_helper.h"

inline constexpr int64_t kUpdaterCallSecs = 5;

// The update step of the shell's start: asks the updater whether an update is being
// applied now and logs its answer. True when the shell must end at once.
bool update_at_start(const std::filesystem::path& app_dir, const nlohmann::json& beta, const applog::Log& log,
                     const ToolPlace& place = current_tool_place());

// `<app>/updater/pending.json`: an update was just installed and awaits its health report.
std::filesystem::path updater_pending_path(const std::filesystem::path& app_dir);
// `<app>/updater/state.json`: the updater role's record, from which its status is answered.
std::filesystem::path updater_state_path(const std::filesystem::path& app_dir);

// What the health report waits on; tests swap in a fake clock and a stub tool.
struct HealthReportEnv {
  ToolPlace place;
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};
HealthReportEnv system_health_report_env();

inline constexpr std::chrono::seconds kHealthPoll{2};
inline constexpr std::chrono::seconds kHealthLimit{90};

// Thread body: waits for the new core's port file (written after the report began, with
// a port 1..65535 and an engine that has not failed), then tells the updater whether the
// new version came up healthy, and logs `updater_health` into shell.log.
void updater_health_report(std::filesystem::path app_dir, nlohmann::json beta, bool settings_ok);
void updater_health_report(const std::filesystem::path& app_dir, const nlohmann::json& beta, bool settings_ok,
                           const applog::Log& log, const HealthReportEnv& env);

// The download address for `logo_pack_url`, `update_url` or `report_url`: the first
// non-blank of the environment (logo pack only), the `beta` settings section, beta.json
// and the built-in default, as stored; empty when there is none.
std::string pack_url(const std::filesystem::path& app_dir, std::string_view key);
std::string pack_url(const std::filesystem::path& app_dir, std::string_view key, const platform::EnvLookup& env,
                     const nlohmann::json& beta);

// The same address for a download to use. The settings' `beta` section is written by
// pages: an address from there must be a safe one (update_trust.h), else the error
// names the member. The environment and beta.json are the installer's and are taken as
// they are (the stand-in core reads `file://` addresses from there).
struct PackAddress {
  std::string url;
  bool from_settings = false;
};
Result<PackAddress> usable_pack_url(const std::filesystem::path& app_dir, std::string_view key,
                                    const platform::EnvLookup& env, const nlohmann::json& beta);

// The members of a `beta` section a page asks to save whose address is refused:
// `logo_pack_url` and `update_url` given as a non-blank text that is not a safe address.
std::vector<std::string> refused_beta_addresses(const nlohmann::json& section);
// The error a section save answers for them.
std::string refused_addresses_error(const std::vector<std::string>& members);

// The built-in addresses. This build ships none: a download host is the installer's to
// name (environment, settings or beta.json), never a guess baked into the program.
inline constexpr const char* kDefaultLogoPackUrl = "";
inline constexpr const char* kDefaultUpdateUrl = "";
