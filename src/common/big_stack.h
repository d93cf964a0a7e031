#pragma once
// Runs a piece of work on a thread with a large stack and waits for it.

#include <cstddef>
#include <functional>

inline constexpr size_t kBigStackBytes = 8u * 1024u * 1024u;

// False when the thread could not be started; the work has then not run.
bool run_on_big_stack(const std::function<void()>& work, size_t stack_bytes = kBigStackBytes);

// The message and exit code of a window role whose application context could not be built.
inline constexpr const char* kBigStackFailure = "unable to create thread with 8MiB stack";
inline constexpr int kExitAppFailure = 101;
