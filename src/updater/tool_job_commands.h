#pragma once
// The pages' way to the core's long jobs: start one, poll its status, and start the
// installer that a download left behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "common/result.h"
#include "updater/tool_jobs.h"

namespace webview {
class CommandTable;
}

// What starting the installer does outside the updater; tests replace both.
struct RunUpdateHooks {
  // Starts the program open at the descriptor on its own, `shown_as` its name
  // (platform::start_detached).
  std::function<Result<uint32_t>(int program, const std::filesystem::path& shown_as)> start_installer;
  // Begins the orderly shutdown with that reason without waiting for it.
  std::function<void(std::string_view reason)> begin_shutdown;
};

// Starts the downloaded installer and then the shutdown with the reason "update". Only
// the download of the last update check's offer, while that offer still passes
// `offer_refusal` with the host's publisher key, is started, and only as a copy made in a
// new private folder beside it (in `updates/`, which must be this user's own 0700 folder)
// whose size and digest, read through the descriptor that is then started, are the
// signed manifest's. Anything
// else is refused: logged `update_installer_refused` with why, and the `getupdate` status
// then says why (refused_job_text), so the download must be made again.
bool run_update(const ToolJobHost& host, const RunUpdateHooks& hooks);

// Adds `tool_start`, `tool_status` and `run_update`, each on a worker.
void add_tool_job_commands(webview::CommandTable& table, ToolJobHost host, RunUpdateHooks hooks);
