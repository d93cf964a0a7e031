#pragma once
// The two content-pack threads of the shell: the car-logo pack installed at every
// start (tried again every 5 minutes while it cannot be fetched), and the half-hourly
// question to the core whether new voice data is due.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

#include "applog.h"
#include "supervisor/tool_call.h"
#include "updater/tool_jobs.h"

// Waits the time unless the stop comes first; false when it did. Tests pass a fake.
using PackSleep = std::function<bool(std::stop_token stop, std::chrono::milliseconds delay)>;
PackSleep system_pack_sleep();

inline constexpr std::chrono::milliseconds kLogoPoll{500};
inline constexpr int kLogoPolls = 120;
inline constexpr std::chrono::seconds kLogoRetry{300};
inline constexpr std::chrono::seconds kVoicesFirstWait{20};
inline constexpr std::chrono::seconds kVoicesEvery{1800};
inline constexpr size_t kVoicesWhatChars = 24;

// Starts (or, when one runs already, only watches) a `logo` job until one installs
// the pack or says not to retry; with no address it logs `logo_pack_skipped` and ends.
void logo_pack_thread(std::stop_token stop, const ToolJobHost& host, const PackSleep& sleep);

// Every half hour (the first time after 20 s) asks the core's updater for the voice
// feed and then whether to fetch from it, and logs `voices_auto`. `since` is the Unix
// time in seconds at which the shell started the loop.
void voices_auto_loop(std::stop_token stop, const std::filesystem::path& app_dir, int64_t since,
                      const applog::Log& log, const ToolPlace& place, const PackSleep& sleep);

// The answer's `skipped` text, else its `error` text, reduced to ASCII letters, digits
// and "_" and cut to 24 of them.
std::string voices_what(const nlohmann::json& answer);
