/*
 * Runs a hook when the process gets a fatal signal, then lets the signal take its former course;
 * the helpers below let such a hook read the clock, make folders and write a file. They use plain
 * system calls and fixed buffers, because the heap and its locks may be in any state when the
 * signal arrives. Installation saves each former action in a table indexed by signal number, which
 * the handler puts back before raising the signal again. Install once: a second call would save
 * this handler as its own predecessor.
 */
#include "platform/crash_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace platform {

namespace {

constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
FatalSignalHook g_hook = nullptr;
struct sigaction g_previous_actions[NSIG];
alignas(16) char g_alt_stack[64 * 1024];

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return nullptr;
  }
}

void on_fatal_signal(int sig) {
  const int saved_errno = errno;
  if (g_hook) g_hook(signal_name(sig));
  // Hand the signal to whatever was in force before: it arrives again once this
  // handler returns (a fault re-executes, a raised signal is unblocked).
  ::sigaction(sig, &g_previous_actions[sig], nullptr);
  ::raise(sig);
  errno = saved_errno;
}

}  // namespace

void install_fatal_signal_hook(FatalSignalHook hook) {
  // Set before the handlers are installed, so a signal that arrives in between finds the hook.
  g_hook = hook;
  stack_t alt{};
  alt.ss_sp = g_alt_stack;
  // A separate stack lets the handler run after a stack overflow. sigaltstack() covers the calling
  // thread only.
  alt.ss_size = sizeof g_alt_stack;
  (void)::sigaltstack(&alt, nullptr);
  for (int sig : kFatalSignals) {
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    (void)::sigaction(sig, &action, &g_previous_actions[sig]);
  }
}

int64_t unix_seconds_signal_safe() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec);
}

void make_dirs_signal_safe(const char* dir) {
  char path[kSignalSafePathMax];
  size_t len = 0;
  while (dir[len] && len + 1 < sizeof path) {
    path[len] = dir[len];
    ++len;
  }
  path[len] = '\0';
  // Starts at 1 so that a leading slash is not taken for an empty folder name: "/a/b" makes "/a"
  // here and "/a/b" after the loop. Folders that exist just make mkdir() fail, which is ignored.
  for (size_t i = 1; i < len; ++i) {
    if (path[i] != '/') continue;
    path[i] = '\0';
    (void)::mkdir(path, 0700);
    path[i] = '/';
  }
  (void)::mkdir(path, 0700);
}

void write_file_signal_safe(const char* path, const char* bytes, size_t len) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  size_t done = 0;
  while (done < len) {
    const ssize_t w = ::write(fd, bytes + done, len - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  ::close(fd);
}

}  // namespace platform
