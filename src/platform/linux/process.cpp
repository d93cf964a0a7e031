/*
 * Starts, feeds, watches and ends processes on Linux, and reads their identity, processor time and
 * memory from /proc. A process is identified by its id together with its creation time, because
 * the kernel reuses ids. spawn_process fills a ChildProcess, which owns the pipe ends and the
 * pidfd and reaps the child through try_wait, wait or release. Two mutex-guarded lists are shared:
 * children killed from here, which decides how their exit is reported, and children not yet
 * reaped, which the next start goes through.
 */
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <system_error>

#include "common/text.h"
#include "platform/linux/proc_memory.h"

extern char** environ;

namespace platform {
namespace {

// The number is passed in, so a caller can save errno before its clean-up calls change it.
std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Like other calls through syscall(), it returns -1 and sets errno on failure. The kernel marks
// the new descriptor close-on-exec.
int sys_pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int sys_pidfd_send_signal(int pidfd, int sig) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

// Resetting to -1 makes a second call on the same variable harmless, which the overlapping
// clean-up in spawn_process relies on.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// pid_t is signed: a larger value would turn negative in the cast, and waitpid reads negative ids
// as process groups. 0 has a special meaning there too.
bool valid_pid(uint32_t pid) { return pid != 0 && pid <= static_cast<uint32_t>(INT_MAX); }

// Reads a small /proc file in one go; false when it cannot be opened or read.
bool read_small_file(const char* path, std::string& out) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A failed open leaves `out` as it was; a failed read leaves the part read so far.
  out.clear();
  char buf[4096];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  return ok;
}

// The fields of /proc/<pid>/stat used here. The times are in clock ticks, and starttime counts
// from boot.
struct ProcStat {
  char state = '?';
  uint32_t ppid = 0;
  uint64_t utime = 0;
  uint64_t stime = 0;
  uint64_t starttime = 0;
};

// Leaves pos on the space after the field, or at the end of the text, ready for the next call.
bool parse_u64_field(std::string_view s, size_t& pos, uint64_t& out) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
  const size_t start = pos;
  while (pos < s.size() && s[pos] != ' ') ++pos;
  return parse_u64(s.substr(start, pos - start), out);
}

bool skip_field(std::string_view s, size_t& pos) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
  if (pos >= s.size()) return false;
  while (pos < s.size() && s[pos] != ' ') ++pos;
  return true;
}

bool read_proc_stat(uint32_t pid, ProcStat& st) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
  std::string text;
  if (!read_small_file(path, text)) return false;
  // The command name sits in parentheses and may itself hold ") ", so fields start
  // after the last closing parenthesis.
  const size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return false;
  std::string_view s(text);
  // For "7 (a) b) S 1 ..." the last ')' is at index 7, so the state letter S is read at 9.
  size_t pos = close + 2;
  st.state = s[pos];
  pos += 1;
  uint64_t v = 0;
  if (!parse_u64_field(s, pos, v)) return false;  // 4 ppid
  st.ppid = static_cast<uint32_t>(v);
  for (int field = 5; field <= 13; ++field) {
    if (!skip_field(s, pos)) return false;
  }
  if (!parse_u64_field(s, pos, st.utime)) return false;  // 14
  if (!parse_u64_field(s, pos, st.stime)) return false;  // 15
  for (int field = 16; field <= 21; ++field) {
    if (!skip_field(s, pos)) return false;
  }
  return parse_u64_field(s, pos, st.starttime);  // 22
}

// A zombie keeps its stat file until its parent reaps it, so a readable file does not mean a live
// process.
bool has_ended(const ProcStat& st) { return st.state == 'Z' || st.state == 'X' || st.state == 'x'; }

uint64_t clock_ticks_per_second() {
  static const uint64_t ticks = [] {
    const long t = ::sysconf(_SC_CLK_TCK);
    // 100 is used when sysconf gives no answer, which also keeps ticks_to_100ns from dividing by
    // zero.
    return t > 0 ? static_cast<uint64_t>(t) : 100;
  }();
  return ticks;
}

// Boot time in Unix seconds, read once: a clock step later moves the value in
// /proc/stat, and identities must not change under a running program.
std::optional<uint64_t> boot_time_unix() {
  static const std::optional<uint64_t> btime = []() -> std::optional<uint64_t> {
    std::string text;
    if (!read_small_file("/proc/stat", text)) return std::nullopt;
    const size_t at = text.find("\nbtime ");
    if (at == std::string::npos) return std::nullopt;
    // Seven characters are skipped: the newline, "btime" and the space. The leading newline ties
    // the match to the start of a line.
    size_t pos = at + 7;
    const size_t end = text.find('\n', pos);
    uint64_t v = 0;
    if (!parse_u64(std::string_view(text).substr(pos, end == std::string::npos ? std::string::npos : end - pos), v)) {
      return std::nullopt;
    }
    return v;
  }();
  return btime;
}

// Whole seconds and the remainder are converted apart, which keeps the products smaller for large
// tick counts. At 100 ticks a second, 250 ticks give 2 * 10000000 + 50 * 10000000 / 100 =
// 25000000, which is 2.5 seconds.
uint64_t ticks_to_100ns(uint64_t ticks) {
  const uint64_t hz = clock_ticks_per_second();
  return ticks / hz * 10000000ULL + ticks % hz * 10000000ULL / hz;
}

// Boot time plus ticks since boot, in 100-nanosecond units offset by kFileTimeUnixEpoch. Both
// parts stay fixed while a process lives, so two reads of the same process compare equal.
std::optional<uint64_t> creation_time_of(const ProcStat& st) {
  const auto btime = boot_time_unix();
  if (!btime) return std::nullopt;
  return kFileTimeUnixEpoch + *btime * 10000000ULL + ticks_to_100ns(st.starttime);
}

// Identities of our own children that we ended, so their exit reads as code 1.
std::mutex g_ended_mutex;
std::vector<ProcessIdentity> g_ended_by_us;

// Called before the kill signal goes out, so that a thread waiting for the child finds the entry
// when the exit arrives. A repeated call adds nothing, since a single take must clear it.
void note_ended_by_us(ProcessIdentity id) {
  std::lock_guard lock(g_ended_mutex);
  if (std::find(g_ended_by_us.begin(), g_ended_by_us.end(), id) == g_ended_by_us.end()) {
    g_ended_by_us.push_back(id);
  }
}

// Looks up and removes in one locked step. Reaping calls it whatever the exit was, so that entries
// do not pile up.
bool take_ended_by_us(ProcessIdentity id) {
  std::lock_guard lock(g_ended_mutex);
  auto it = std::find(g_ended_by_us.begin(), g_ended_by_us.end(), id);
  if (it == g_ended_by_us.end()) return false;
  g_ended_by_us.erase(it);
  return true;
}

// Children whose handle was dropped while they still ran; reaped at later starts.
std::mutex g_unreaped_mutex;
std::vector<ProcessIdentity> g_unreaped;

// WNOHANG means a start does not wait for a child that still runs; that one stays listed. An
// unreaped child keeps its id, so the number still refers to it. g_ended_mutex is taken here while
// g_unreaped_mutex is held, so code that needs both must keep that order.
void reap_dropped_children() {
  std::lock_guard lock(g_unreaped_mutex);
  std::erase_if(g_unreaped, [](const ProcessIdentity& id) {
    int status = 0;
    const pid_t r = ::waitpid(static_cast<pid_t>(id.pid), &status, WNOHANG);
    if (r == 0) return false;
    take_ended_by_us(id);
    return true;  // reaped, or no longer ours to reap
  });
}

// A path without a slash is returned whole; one ending in a slash gives an empty name, which
// process_exe_name checks for.
std::string base_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A creation time of 0 means that the process has ended or that the time is unknown. The name is
// not filled in here.
SnapshotRow row_of(uint32_t pid, const ProcStat& st) {
  SnapshotRow row;
  row.pid = pid;
  row.parent = st.ppid;
  row.created = has_ended(st) ? 0 : creation_time_of(st).value_or(0);
  return row;
}

// Appends the ids listed in one /proc/<pid>/task/<tid>/children file.
bool append_child_ids(const char* path, std::vector<uint32_t>& ids) {
  std::string text;
  if (!read_small_file(path, text)) return false;
  size_t pos = 0;
  uint64_t id = 0;
  while (pos < text.size()) {
    const size_t end = text.find_first_of(" \n", pos);
    const std::string_view word = std::string_view(text).substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    // Words that are not ids in pid_t's positive range are passed over rather than failing the
    // whole list.
    if (parse_u64(word, id) && id != 0 && id <= static_cast<uint64_t>(INT_MAX)) ids.push_back(static_cast<uint32_t>(id));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return true;
}

// The child gets default signal handling and an empty mask, whatever ours are.
void set_default_signals(posix_spawnattr_t& attr, short more_flags) {
  sigset_t defaults;
  // An ignored signal stays ignored across exec, so without this the child would inherit the
  // SIGPIPE setting made by ignore_sigpipe.
  sigfillset(&defaults);
  // SIGKILL and SIGSTOP cannot be given another action, so they are left out of the set.
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | more_flags));
}

Status set_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return Error{errno_text(errno)};
  return ok_status();
}

}  // namespace

// An exit with code 3 gives 3; death by SIGTERM, signal 15, gives kExitSignalBase + 15.
// ended_by_us changes the result for SIGKILL alone, since a child may end in its own way before
// the kill reaches it.
uint32_t exit_code_from_wait_status(int status, bool ended_by_us) {
  if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    if (ended_by_us && sig == SIGKILL) return kExitEndedByShell;
    if (sig == SIGINT) return kExitControlC;
    return kExitSignalBase + static_cast<uint32_t>(sig);
  }
  return kExitSignalBase;
}

// Without this, writing to a pipe whose reader has gone would kill the program; with it, write
// fails with EPIPE, which write_stdin and feed_and_collect handle. The setting covers the whole
// process.
void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, nullptr);
  });
}

// ---- ChildProcess ----

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // Whatever this object held is let go first. The source is then left with pid 0 and no
    // descriptors, so its destructor does nothing to the child.
    release();
    pid_ = std::exchange(other.pid_, 0);
    created_ = std::exchange(other.created_, 0);
    pidfd_ = std::exchange(other.pidfd_, -1);
    stdin_fd_ = std::exchange(other.stdin_fd_, -1);
    stdout_fd_ = std::exchange(other.stdout_fd_, -1);
    stderr_fd_ = std::exchange(other.stderr_fd_, -1);
    reaped_ = std::exchange(other.reaped_, false);
    exit_code_ = std::exchange(other.exit_code_, 0);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

// Lets go of the child without killing it or waiting for it. Closing our end of the input pipe
// lets the child see the end of its input. If the child has already ended, the waitpid here reaps
// it; if it still runs, it joins g_unreaped so that a later start can.
void ChildProcess::release() {
  close_fd(stdin_fd_);
  close_fd(stdout_fd_);
  close_fd(stderr_fd_);
  close_fd(pidfd_);
  if (pid_ != 0 && !reaped_) {
    int status = 0;
    const pid_t r = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
    if (r == 0) {
      std::lock_guard lock(g_unreaped_mutex);
      g_unreaped.push_back({created_, pid_});
    } else {
      take_ended_by_us({created_, pid_});
    }
  }
  pid_ = 0;
  reaped_ = false;
}

// The pipe is non-blocking, so a child that does not read yields an error instead of a wait. Bytes
// written before that error stay in the pipe, and their count is not reported.
Status ChildProcess::write_stdin(std::string_view bytes) {
  if (stdin_fd_ < 0) return Error{"no input pipe"};
  while (!bytes.empty()) {
    const ssize_t n = ::write(stdin_fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return Error{"input pipe is full"};
      return Error{errno_text(errno)};
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return ok_status();
}

void ChildProcess::close_stdin() { close_fd(stdin_fd_); }

// Writes the input and reads the output in one poll loop. Doing one after the other could
// deadlock: the child may block on its full output pipe while we wait for it to take more input.
// The child is not reaped here, so a wait is still needed for its exit code.
std::string ChildProcess::feed_and_collect(std::string_view input) {
  std::string out;
  const int out_fd = stdout_fd_;
  bool out_open = out_fd >= 0;
  // With nothing to send, the pipe is closed at once, since the child may wait for the end of its
  // input before it answers.
  if (input.empty()) close_stdin();
  char buf[65536];
  while (out_open || has_stdin()) {
    pollfd fds[2];
    nfds_t n = 0;
    int in_slot = -1;
    int out_slot = -1;
    if (has_stdin()) {
      in_slot = static_cast<int>(n);
      fds[n++] = {stdin_fd_, POLLOUT, 0};
    }
    if (out_open) {
      out_slot = static_cast<int>(n);
      fds[n++] = {out_fd, POLLIN, 0};
    }
    // -1 sets no time limit: the loop lasts as long as the child, or a process that inherited its
    // output, keeps the pipe open.
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // A nonzero revents covers POLLERR and POLLHUP as well as readiness; the write or read that
    // follows then meets the error or the end and finishes that side.
    if (in_slot >= 0 && fds[in_slot].revents != 0) {
      const ssize_t w = ::write(stdin_fd_, input.data(), input.size());
      if (w > 0) input.remove_prefix(static_cast<size_t>(w));
      // A failed write is given up: the child sees a short input and answers as it can.
      if ((w < 0 && errno != EINTR && errno != EAGAIN) || input.empty()) close_stdin();
    }
    if (out_slot >= 0 && fds[out_slot].revents != 0) {
      const ssize_t r = ::read(out_fd, buf, sizeof buf);
      if (r > 0) {
        out.append(buf, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        out_open = false;
      }
    }
  }
  close_stdin();
  return out;
}

// The caller becomes the owner and must close the descriptor; a second call gives -1.
int ChildProcess::take_stdout() { return std::exchange(stdout_fd_, -1); }
int ChildProcess::take_stderr() { return std::exchange(stderr_fd_, -1); }

// Three outcomes: an error, an empty optional while the child runs, or its exit code. The code is
// kept because a child can be reaped just once, and later calls answer from exit_code_.
Result<std::optional<uint32_t>> ChildProcess::try_wait() {
  if (pid_ == 0) return Error{"no process"};
  if (reaped_) return std::optional<uint32_t>(exit_code_);
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return Error{errno_text(errno)};
  if (r == 0) return std::optional<uint32_t>();
  reaped_ = true;
  exit_code_ = exit_code_from_wait_status(status, take_ended_by_us({created_, pid_}));
  return std::optional<uint32_t>(exit_code_);
}

// Blocks until the child ends and shares the stored exit code with try_wait, so either may be
// called after the other.
Result<uint32_t> ChildProcess::wait() {
  if (pid_ == 0) return Error{"no process"};
  if (reaped_) return exit_code_;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(static_cast<pid_t>(pid_), &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return Error{errno_text(errno)};
  reaped_ = true;
  exit_code_ = exit_code_from_wait_status(status, take_ended_by_us({created_, pid_}));
  return exit_code_;
}

Result<std::optional<uint32_t>> ChildProcess::wait_for(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Checked before the time, so a limit of 0 still notices a child that has ended.
    auto r = try_wait();
    if (!r || r->has_value()) return r;
    // The cast drops fractions: 0.9 ms left counts as 0 and ends the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::optional<uint32_t>();
    // Without a pidfd, the child is looked at again after a sleep of at most 20 ms.
    if (pidfd_ >= 0) {
      // A pidfd turns readable when the process ends.
      pollfd pfd{pidfd_, POLLIN, 0};
      // poll takes an int, so a longer limit is waited for in pieces, with the rest worked out on
      // the next turn.
      const int n = ::poll(&pfd, 1, static_cast<int>(std::min<int64_t>(left.count(), INT_MAX)));
      if (n < 0 && errno != EINTR) return Error{errno_text(errno)};
    } else {
      ::usleep(static_cast<useconds_t>(std::min<int64_t>(left.count(), 20) * 1000));
    }
  }
}

// True means that the signal was sent, not that the child is gone; a wait is still needed to reap
// it. A child that has already ended gives false.
bool ChildProcess::terminate() {
  if (pid_ == 0 || reaped_ || pidfd_ < 0) return false;
  // Asked of the kernel's wait state, not of /proc: a child whose main thread has ended
  // shows as a zombie there while its other threads still run.
  siginfo_t info{};
  int r;
  do {
    // WNOWAIT leaves an ended child for try_wait or wait to reap. With WNOHANG, a running child
    // gives 0 and leaves si_pid at 0.
    r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  if (r < 0 || info.si_pid != 0) return false;
  note_ended_by_us({created_, pid_});
  if (sys_pidfd_send_signal(pidfd_, SIGKILL) != 0) {
    // The mark is withdrawn, as a later SIGKILL from elsewhere must not be reported as ours.
    take_ended_by_us({created_, pid_});
    return false;
  }
  return true;
}

// ---- starting ----

std::optional<std::filesystem::path> find_on_path(std::string_view name, std::string_view search_path) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  size_t pos = 0;
  // For "/usr/bin:/bin", of size 13, pos goes 0, 9, 14, and 14 ends the loop.
  while (pos <= search_path.size()) {
    size_t end = search_path.find(':', pos);
    if (end == std::string_view::npos) end = search_path.size();
    const std::string_view dir = search_path.substr(pos, end - pos);
    pos = end + 1;
    // An empty entry would mean the current folder; a program is never taken from there.
    if (dir.empty()) continue;
    std::filesystem::path candidate = std::filesystem::path(std::string(dir)) / std::string(name);
    struct stat sb {};
    // Folders usually carry the execute bit too, so access alone would accept one. stat follows
    // links, so a link to a program counts.
    if (::stat(candidate.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

// Starts a program with its three streams on pipes or /dev/null. The pipes are made first, the
// child's setup is queued in `actions`, and posix_spawn carries it out; a failure at either stage
// closes the pipes and returns the reason.
Result<ChildProcess> spawn_process(const SpawnSpec& spec) {
  ignore_sigpipe();
  reap_dropped_children();

  std::filesystem::path program = spec.program;
  if (program.empty()) return Error{errno_text(ENOENT)};
  // A bare name is looked up in our own PATH, even when spec.env sets another.
  if (program.native().find('/') == std::string::npos) {
    const char* path_env = std::getenv("PATH");
    auto found = find_on_path(program.native(), path_env ? path_env : "");
    if (!found) return Error{errno_text(ENOENT)};
    program = *found;
  }

  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  auto close_all = [&] {
    for (int* p : {in_pipe, out_pipe, err_pipe}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
  };
  // O_CLOEXEC keeps these ends out of programs started at the same moment by other threads; dup2
  // onto 0, 1 or 2 gives the child a copy without the flag.
  if ((spec.input == SpawnSpec::Input::pipe && ::pipe2(in_pipe, O_CLOEXEC) != 0) ||
      (spec.output == SpawnSpec::Output::capture && ::pipe2(out_pipe, O_CLOEXEC) != 0) ||
      (spec.error == SpawnSpec::Output::capture && ::pipe2(err_pipe, O_CLOEXEC) != 0)) {
    // Saved before close_all, whose close calls may overwrite errno.
    const int err = errno;
    close_all();
    return Error{errno_text(err)};
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);

  // Actions run in the order added and the program is executed after them, so a relative path with
  // a slash is resolved from the new folder.
  if (spec.cwd) posix_spawn_file_actions_addchdir_np(&actions, spec.cwd->c_str());
  if (in_pipe[0] >= 0) {
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (out_pipe[1] >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (err_pipe[1] >= 0) {
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // Nothing but the three streams reaches the child, whatever other threads opened.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  set_default_signals(attr, 0);

  std::vector<std::string> arg_store;
  arg_store.reserve(spec.args.size() + 1);
  arg_store.push_back(program.native());
  for (const auto& a : spec.args) arg_store.push_back(a);
  // Pointers are taken once arg_store is complete, as a vector that grows can move its strings and
  // leave them dangling.
  std::vector<char*> argv;
  for (auto& a : arg_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_store;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    // Inherited entries that spec.env replaces are left out, so the old value cannot shadow the
    // new one: with A=1 here and {A, 2} in the spec, the child gets just A=2.
    const bool replaced = std::any_of(spec.env.begin(), spec.env.end(),
                                      [&](const auto& kv) { return kv.first == name; });
    if (!replaced) env_store.emplace_back(entry);
  }
  for (const auto& [name, value] : spec.env) env_store.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The child's ends are closed in this process too. A write end kept open here would stop reads
  // of the child's output from ever reaching the end.
  close_fd(in_pipe[0]);
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  // posix_spawn returns the error number itself rather than setting errno.
  if (rc != 0) {
    close_all();
    return Error{errno_text(rc)};
  }

  ChildProcess child;
  child.pid_ = static_cast<uint32_t>(pid);
  // The child is not reaped yet, so its id cannot have passed to another process. A pidfd of -1 is
  // tolerated: wait_for then sleeps between checks, and terminate returns false.
  child.pidfd_ = sys_pidfd_open(pid);
  ProcStat st;
  if (read_proc_stat(child.pid_, st)) child.created_ = creation_time_of(st).value_or(0);
  child.stdin_fd_ = std::exchange(in_pipe[1], -1);
  child.stdout_fd_ = std::exchange(out_pipe[0], -1);
  child.stderr_fd_ = std::exchange(err_pipe[0], -1);
  if (child.stdin_fd_ >= 0) {
    // Applies to our end only, since the two ends of a pipe have separate status flags; the child
    // still reads with blocking calls.
    if (auto s = set_nonblocking(child.stdin_fd_); !s) child.close_stdin();
  }
  return child;
}

// Starts the program open at `program` in a session of its own and returns its id. shown_as gives
// argv[0] and the starting folder but is not opened itself: "/opt/x/tool" starts in "/opt/x". The
// child reports a failed start through a pipe, so this call waits until the exec has succeeded or
// failed.
Result<uint32_t> start_detached(int program, const std::filesystem::path& shown_as) {
  ignore_sigpipe();
  reap_dropped_children();
  // A script is run by its interpreter, which opens it again as /dev/fd/3: that one
  // descriptor stays open across the start. A binary keeps nothing of ours.
  char head[2] = {};
  const bool script = ::pread(program, head, sizeof head, 0) == 2 && head[0] == '#' && head[1] == '!';
  // Moved above 4 first, so the child's own moves to 3 and 4 cannot overwrite them.
  const int held = ::fcntl(program, F_DUPFD_CLOEXEC, 5);
  if (held < 0) return Error{errno_text(errno)};
  int pipe_fds[2] = {-1, -1};
  int report[2] = {-1, -1};  // the child's errno when the start fails; nothing once it runs
  if (::pipe2(pipe_fds, O_CLOEXEC) == 0) {
    report[0] = ::fcntl(pipe_fds[0], F_DUPFD_CLOEXEC, 5);
    report[1] = ::fcntl(pipe_fds[1], F_DUPFD_CLOEXEC, 5);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
  }
  auto close_all = [&] {
    for (int fd : {held, report[0], report[1]}) {
      if (fd >= 0) ::close(fd);
    }
  };
  if (report[0] < 0 || report[1] < 0) {
    const int err = errno;
    close_all();
    return Error{errno_text(err)};
  }
  // The strings are built before the fork, because allocating memory in the child is not
  // async-signal-safe.
  std::string arg0 = shown_as.native();
  char* argv[] = {arg0.data(), nullptr};
  const std::string folder = shown_as.has_parent_path() ? shown_as.parent_path().native() : std::string(".");
  char** env = environ;
  // _Fork runs no fork handlers: the child makes only async-signal-safe calls, since
  // another thread may have held any lock at the fork.
  const pid_t pid = ::_Fork();
  if (pid == 0) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    // Defaults are set before the mask is emptied, or a signal arriving in between could run one
    // of the parent's handlers in the child. The calls for SIGKILL and SIGSTOP fail, which is
    // ignored.
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setsid();
    // If this lands on 3 or 4, the moves below replace it; from 5 up, close_range closes it.
    const int null_fd = ::open("/dev/null", O_RDWR);
    // The chain stops at the first failed step, so the errno sent below belongs to that step. dup2
    // clears close-on-exec, so it is set again on 4: a successful exec then closes the pipe, which
    // is the parent's sign of success.
    bool ready = ::chdir(folder.c_str()) == 0 && null_fd >= 0 && ::dup2(null_fd, 0) == 0 && ::dup2(null_fd, 1) == 1 && ::dup2(null_fd, 2) == 2 &&
                 ::dup2(held, 3) == 3 && ::dup2(report[1], 4) == 4 && ::fcntl(4, F_SETFD, FD_CLOEXEC) == 0 &&
                 (script || ::fcntl(3, F_SETFD, FD_CLOEXEC) == 0);
    // Above all the run folder's lock must not reach it: the new shell it starts
    // would find the folder taken.
    ready = ready && ::syscall(SYS_close_range, 5U, ~0U, 0U) == 0;
    if (ready) ::fexecve(3, argv, env);
    const int err = errno;
    // Once ready is true, close_range has closed report[1] and 4 is the remaining copy; before
    // that, 4 may not be set up yet.
    if (::write(ready ? 4 : report[1], &err, sizeof err) < 0) {
      // Nothing more to tell: the parent then sees a start that failed without a reason.
    }
    ::_exit(127);
  }
  // Saved before the closes below. The parent must close its own write end, or its read would
  // never see the end of the pipe.
  const int fork_error = errno;
  ::close(held);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return Error{errno_text(fork_error)};
  }
  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  // 0 bytes means that the pipe closed without a report, which is taken as a successful start.
  // Otherwise the child is on its way out, so it is reaped here and leaves no zombie.
  if (got != 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return Error{got == static_cast<ssize_t>(sizeof child_error) ? errno_text(child_error)
                                                                 : std::string("the program could not be started")};
  }
  // Ours to reap, never to watch: it is left to later starts, like a dropped child.
  ProcStat st;
  const uint64_t created = read_proc_stat(static_cast<uint32_t>(pid), st) ? creation_time_of(st).value_or(0) : 0;
  std::lock_guard lock(g_unreaped_mutex);
  g_unreaped.push_back({created, static_cast<uint32_t>(pid)});
  return static_cast<uint32_t>(pid);
}

// ---- identity and measurement ----

std::optional<uint64_t> process_alive(uint32_t pid) {
  if (!valid_pid(pid)) return std::nullopt;
  ProcStat st;
  if (!read_proc_stat(pid, st) || has_ended(st)) return std::nullopt;
  // The creation time lets a caller tell this process from a later one with the same id.
  return creation_time_of(st);
}

bool terminate_if_same_process(uint64_t created, uint32_t pid) {
  if (!valid_pid(pid)) return false;
  // The pidfd pins the process: if the id is reused after this point, the signal
  // still goes to the process that was checked, or fails because it has ended.
  const int pidfd = sys_pidfd_open(static_cast<pid_t>(pid));
  if (pidfd < 0) return false;
  bool ok = false;
  ProcStat st;
  if (read_proc_stat(pid, st) && !has_ended(st)) {
    const auto now = creation_time_of(st);
    if (now && *now == created) {
      // Only our own children are noted, since no wait here would clear the entry of another's.
      const bool ours = st.ppid == current_pid();
      if (ours) note_ended_by_us({created, pid});
      ok = sys_pidfd_send_signal(pidfd, SIGKILL) == 0;
      if (!ok && ours) take_ended_by_us({created, pid});
    }
  }
  ::close(pidfd);
  return ok;
}

// Processor time is user plus system time in 100-nanosecond units. The creation time goes with the
// figures so that a caller comparing two samples can see whether the id was reused.
std::optional<TimesMemory> process_times_memory(uint32_t pid) {
  if (!valid_pid(pid)) return std::nullopt;
  ProcStat st;
  if (!read_proc_stat(pid, st) || has_ended(st)) return std::nullopt;
  const auto created = creation_time_of(st);
  if (!created) return std::nullopt;
  TimesMemory tm;
  tm.created = *created;
  tm.cpu = ticks_to_100ns(st.utime) + ticks_to_100ns(st.stime);
  const auto proc_text = [pid](std::string_view file) -> std::optional<std::string> {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%u/%.*s", pid, static_cast<int>(file.size()), file.data());
    std::string text;
    if (!read_small_file(path, text)) return std::nullopt;
    return text;
  };
  static const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  tm.working_set = memory_bytes(proc_text, page);
  return tm;
}

std::string process_exe_name(uint32_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%u/exe", pid);
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(path, buf, sizeof buf);
  if (n > 0) {
    // readlink adds no terminating zero, so n sets the length.
    std::string_view target(buf, static_cast<size_t>(n));
    constexpr std::string_view deleted = " (deleted)";
    // The kernel adds this suffix when the program's file has been removed since it started.
    if (target.ends_with(deleted)) target.remove_suffix(deleted.size());
    std::string name = base_name(target);
    if (!name.empty()) return utf8_lossy(name);
  }
  // Kernel threads and processes we may not inspect: the first argument, then the
  // kernel's short name.
  std::snprintf(path, sizeof path, "/proc/%u/cmdline", pid);
  std::string text;
  if (read_small_file(path, text) && !text.empty()) {
    // Arguments are separated by zero bytes, so c_str() gives the first one alone.
    std::string name = base_name(std::string_view(text.c_str()));
    if (!name.empty()) return utf8_lossy(name);
  }
  std::snprintf(path, sizeof path, "/proc/%u/comm", pid);
  if (read_small_file(path, text)) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return utf8_lossy(text);
  }
  return {};
}

// Tests the executable's name, then the base name of the first argument, so match may be called
// twice for one process. The view it gets is good for that call only and must not be kept.
// first_only stops at the first hit in directory order.
std::vector<uint32_t> processes_named(const std::function<bool(std::string_view)>& match, bool first_only) {
  std::vector<uint32_t> found;
  DIR* dir = ::opendir("/proc");
  if (!dir) return found;
  char path[64];
  char buf[PATH_MAX];
  while (dirent* e = ::readdir(dir)) {
    uint64_t pid = 0;
    // /proc also holds entries that are not processes; names that do not parse as an id are passed
    // over.
    if (!parse_u64(e->d_name, pid) || pid == 0 || pid > static_cast<uint64_t>(INT_MAX)) continue;
    std::snprintf(path, sizeof path, "/proc/%llu/exe", static_cast<unsigned long long>(pid));
    bool hit = false;
    if (const ssize_t n = ::readlink(path, buf, sizeof buf); n > 0) {
      hit = match(base_name(std::string_view(buf, static_cast<size_t>(n))));
    }
    if (!hit) {
      // The first argument is all that is wanted: one read of its start.
      std::snprintf(path, sizeof path, "/proc/%llu/cmdline", static_cast<unsigned long long>(pid));
      const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        const ssize_t n = ::read(fd, buf, 1024);
        ::close(fd);
        if (n > 0) {
          const std::string_view first(buf, ::strnlen(buf, static_cast<size_t>(n)));
          // Backslashes separate too, so a first argument of "C:\dir\app.exe" is matched as
          // "app.exe".
          const size_t sep = first.find_last_of("/\\");
          hit = match(sep == std::string_view::npos ? first : first.substr(sep + 1));
        }
      }
    }
    if (!hit) continue;
    found.push_back(static_cast<uint32_t>(pid));
    if (first_only) break;
  }
  ::closedir(dir);
  return found;
}

// Not a view of one instant, as processes may start and end while /proc is read. Ended but
// unreaped ones are included with a creation time of 0.
std::vector<SnapshotRow> process_snapshot() {
  std::vector<SnapshotRow> rows;
  DIR* dir = ::opendir("/proc");
  if (!dir) return rows;
  while (dirent* e = ::readdir(dir)) {
    uint64_t pid = 0;
    if (!parse_u64(e->d_name, pid) || pid == 0 || pid > static_cast<uint64_t>(INT_MAX)) continue;
    ProcStat st;
    if (!read_proc_stat(static_cast<uint32_t>(pid), st)) continue;  // ended meanwhile
    SnapshotRow row = row_of(static_cast<uint32_t>(pid), st);
    row.name = process_exe_name(row.pid);
    rows.push_back(std::move(row));
  }
  ::closedir(dir);
  std::sort(rows.begin(), rows.end(), [](const SnapshotRow& a, const SnapshotRow& b) { return a.pid < b.pid; });
  return rows;
}

// Gives a row for a zombie too, with a creation time of 0, where process_alive would give nothing.
std::optional<SnapshotRow> process_row(uint32_t pid) {
  if (!valid_pid(pid)) return std::nullopt;
  ProcStat st;
  if (!read_proc_stat(pid, st)) return std::nullopt;
  return row_of(pid, st);
}

std::optional<std::vector<SnapshotRow>> process_children(uint32_t pid) {
  // The per-thread lists exist only where the kernel keeps them; without them every
  // caller needs a full snapshot.
  static const bool kept = [] {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", ::getpid(), ::getpid());
    return ::access(path, R_OK) == 0;
  }();
  if (!kept) return std::nullopt;
  std::vector<SnapshotRow> rows;
  if (!valid_pid(pid)) return rows;
  // A child belongs to the thread that started it, so every thread's list is read.
  char path[96];
  std::snprintf(path, sizeof path, "/proc/%u/task", pid);
  DIR* dir = ::opendir(path);
  if (!dir) return rows;  // ended
  std::vector<uint32_t> ids;
  while (dirent* e = ::readdir(dir)) {
    uint64_t tid = 0;
    if (!parse_u64(e->d_name, tid) || tid == 0 || tid > static_cast<uint64_t>(INT_MAX)) continue;
    std::snprintf(path, sizeof path, "/proc/%u/task/%u/children", pid, static_cast<uint32_t>(tid));
    append_child_ids(path, ids);
  }
  ::closedir(dir);
  // unique compares neighbours, so sorting first lets it drop an id found in two lists; the rows
  // also come out in id order.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  for (uint32_t id : ids) {
    ProcStat st;
    // Gone since the list was read, or the id already taken by a stranger: not a child.
    if (!read_proc_stat(id, st) || st.ppid != pid) continue;
    rows.push_back(row_of(id, st));
  }
  return rows;
}

std::optional<uint64_t> newest_process_id() {
  // The load average's last field: "0.10 0.20 0.30 1/234 5678".
  std::string text;
  if (!read_small_file("/proc/loadavg", text)) return std::nullopt;
  // In the example above with a newline after it, end is 24 and start is 20, so characters 21 to
  // 24, "5678", are parsed.
  const size_t end = text.find_last_not_of(" \n");
  if (end == std::string::npos) return std::nullopt;
  const size_t start = text.find_last_of(' ', end);
  uint64_t id = 0;
  if (start == std::string::npos || !parse_u64(text.substr(start + 1, end - start), id)) return std::nullopt;
  return id;
}

uint32_t current_pid() { return static_cast<uint32_t>(::getpid()); }

// The effective user id decides, so a program started through a set-user-id root file counts as
// root.
bool running_as_root() { return ::geteuid() == 0; }

uint32_t logical_processor_count() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  // Counts processors online now, not those installed, and gives 1 when the system has no answer,
  // so the result is never 0.
  return n > 0 ? static_cast<uint32_t>(n) : 1;
}

}  // namespace platform
