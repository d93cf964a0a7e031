#pragma once
// `updater_call` and `updater_status`: the pages' way to the core's updater role. Both
// run beside the page's queue, since a download may take many minutes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "applog.h"
#include "supervisor/tool_call.h"

namespace webview {
class CommandTable;
}

inline constexpr int64_t kUpdaterDownloadSecs = 900;

// What the two commands need from the shell; tests hand in a stub tool and a hook.
struct UpdaterHost {
  std::filesystem::path app_dir;
  const applog::Log* log = nullptr;
  ToolPlace place;
  std::function<nlohmann::json()> read_beta;  // beta.json beside the executable
  // Begins the orderly shutdown with that reason without waiting for it.
  std::function<void(std::string_view reason)> begin_shutdown;
};

// Whether the pages may send the op; an unknown one starts nothing.
bool updater_op_known(std::string_view op);
int64_t updater_call_limit_secs(std::string_view op);

// The updater's answer to one of the pages' ops, or a fixed answer. After an ok install
// now or go back the shutdown "update" begins, so the updater can do its work.
nlohmann::json updater_call(const UpdaterHost& host, std::string_view op, std::string_view args_text);

// The updater's `status`, or the fixed "off" answer when updates are switched off.
nlohmann::json updater_status(const UpdaterHost& host);

void add_updater_commands(webview::CommandTable& table, UpdaterHost host);
