#pragma once
// The shell's side of the core's long jobs and the content-pack threads: the jobs'
// host over the shell state, the installer's start and shutdown, and the two threads
// that the setup step starts.

#include <cstdint>

#include "shell/shared.h"
#include "updater/tool_job_commands.h"
#include "updater/updater_commands.h"
#include "updater/tool_jobs.h"

// The jobs run on the shell's folder, log, threads and updater state.
ToolJobHost tool_job_host(const SharedHandle& sh);

// The installer started on its own, then the orderly shutdown on a thread of the shell.
RunUpdateHooks system_run_update_hooks(const SharedHandle& sh);

// The updater commands run on the shell's folder and log; an install now ends the shell
// as the installer's start does.
UpdaterHost updater_host(const SharedHandle& sh);

// Starts the logo-pack thread and the voices thread; `since` is the Unix time in
// seconds at which the setup step started them.
void start_pack_threads(const SharedHandle& sh, int64_t since);
