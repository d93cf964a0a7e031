#pragma once
// Fatal signals: a fault or an abort that ends the process. What is declared here
// may run inside a signal handler: no allocation, no locks, no stdio.

#include <cstddef>
#include <cstdint>

namespace platform {

// The longest path the signal-safe calls take, with its terminating zero.
inline constexpr size_t kSignalSafePathMax = 4096;

// Runs inside the handler with the signal's name (SIGSEGV, SIGBUS, SIGFPE, SIGILL or
// SIGABRT); it must itself be async-signal-safe.
using FatalSignalHook = void (*)(const char* signal_name);

// Installs the hook for the fatal signals. The handler runs on a stack of its own, so
// a stack overflow still reaches it; after the hook the signal goes on to whatever
// handler was in force before (a fault re-executes, a raised signal is unblocked).
void install_fatal_signal_hook(FatalSignalHook hook);

// The system clock in whole seconds since 1970.
int64_t unix_seconds_signal_safe();

// Creates the folder and the folders above it; failures are ignored.
void make_dirs_signal_safe(const char* dir);

// Writes the file directly (created or truncated); failures are ignored.
void write_file_signal_safe(const char* path, const char* bytes, size_t len);

}  // namespace platform
