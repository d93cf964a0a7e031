#pragma once
// Processes: starting children, asking how they ended, telling one process from
// another, and measuring what they cost.
//
// The program's files and logs speak the Windows vocabulary, and this layer keeps it
// on Linux:
// - A process is known by its id together with its creation time, counted as Windows
//   counts it: 100 ns units since 1601-01-01 UTC. Here it is computed from the start
//   time in /proc/<pid>/stat and the boot time in /proc/stat (read once per process,
//   so one process never sees the same start at two different times).
// - A process is ended only through a pidfd opened first and then checked against
//   that identity, so an id taken over by another program is never hit.
// - Exit codes: a child that exits gives its code; one ended by signal N gives
//   0xC0000000 + N (SIGINT gives 0xC000013A, the Ctrl+C code); one that this process
//   ended itself gives 1. The supervisor's crash rule then reads them unchanged.
// - SIGPIPE is ignored (set up by the first start of a child); writes to a child's
//   standard input never block, so a full pipe is a failed write. They happen under
//   the child-table lock, which must not wait on a child that stopped reading.
// - Executable names come from the executable's path, not the kernel's 15-character
//   name, so long names keep their prefixes.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace platform {

// 100 ns units between 1601-01-01 and 1970-01-01.
inline constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;
// What a process ended by this process reports, as a Windows termination with code 1.
inline constexpr uint32_t kExitEndedByShell = 1;
inline constexpr uint32_t kExitSignalBase = 0xC0000000U;
inline constexpr uint32_t kExitControlC = 0xC000013AU;

struct ProcessIdentity {
  uint64_t created = 0;
  uint32_t pid = 0;
  bool operator==(const ProcessIdentity&) const = default;
};

// The exit code a child reports for a raw wait status.
uint32_t exit_code_from_wait_status(int status, bool ended_by_us);

// Makes writes to a closed pipe fail with EPIPE instead of ending the program.
// Idempotent; children get the default disposition back.
void ignore_sigpipe();

struct SpawnSpec {
  enum class Input { null_device, pipe };
  enum class Output { null_device, capture };

  // A path with a slash is used as it is; a bare name is looked up on PATH.
  std::filesystem::path program;
  std::vector<std::string> args;  // after the program name
  std::optional<std::filesystem::path> cwd;
  // Added to (or replacing in) the inherited environment.
  std::vector<std::pair<std::string, std::string>> env;
  Input input = Input::null_device;
  Output output = Output::null_device;
  Output error = Output::null_device;
};

// A started child. Move-only; dropping it closes its pipes and leaves the process
// running (it is reaped later, so it never lingers as a zombie for long).
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  uint32_t pid() const { return pid_; }
  bool valid() const { return pid_ != 0; }

  bool has_stdin() const { return stdin_fd_ >= 0; }
  // Writes all bytes or fails; never blocks (a full pipe is an error).
  Status write_stdin(std::string_view bytes);
  void close_stdin();
  // Feeds `input` to standard input while collecting standard output until the child
  // closes it, so neither side can stall the other; standard input is closed at the
  // end. A failed write is given up: the child sees a short input.
  std::string feed_and_collect(std::string_view input);
  // The non-blocking write end, for callers that feed a child while reading it.
  int stdin_fd() const { return stdin_fd_; }

  // The read ends of captured streams (-1 when not captured); take_* hands the
  // descriptor over to the caller, who closes it.
  int stdout_fd() const { return stdout_fd_; }
  int take_stdout();
  int take_stderr();

  // Readable once the child has ended and until it is reaped, so a waiter can sleep
  // until then; -1 when there is none to wait on (try_wait then answers on a timer).
  int exit_fd() const { return reaped_ ? -1 : pidfd_; }
  // Non-blocking exit query: none while the child runs, else its exit code.
  Result<std::optional<uint32_t>> try_wait();
  // Blocks until the child has ended.
  Result<uint32_t> wait();
  // Waits at most `limit` for the child to end: none when it still runs.
  Result<std::optional<uint32_t>> wait_for(std::chrono::milliseconds limit);
  // Ends the child (it then reports exit code 1); false when it had already ended.
  bool terminate();

 private:
  friend Result<ChildProcess> spawn_process(const SpawnSpec& spec);
  void release();

  uint32_t pid_ = 0;
  uint64_t created_ = 0;
  int pidfd_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  bool reaped_ = false;
  uint32_t exit_code_ = 0;
};

// Starts a child with the given argument vector; it inherits no descriptor but its
// three standard streams. The error text is the system's.
Result<ChildProcess> spawn_process(const SpawnSpec& spec);

// Starts the program open at the descriptor `program` (not a name, so the file that was
// checked is the one that runs), with `shown_as` for its name and no arguments, in the
// folder that name is in (a script run from a descriptor cannot find it by its name) and a
// session of its own, its streams on the null device and no other descriptor of ours: a
// program that outlives this process (an installer). A script keeps the one descriptor
// its interpreter reads it through. It is not watched; it is only reaped once it ends.
// Gives its process id.
Result<uint32_t> start_detached(int program, const std::filesystem::path& shown_as);

// The full path of a program name on a PATH-style list; none when no executable
// regular file of that name is found.
std::optional<std::filesystem::path> find_on_path(std::string_view name, std::string_view search_path);

// The creation time of a live process; none when it cannot be read or the process
// has already ended (a zombie counts as ended).
std::optional<uint64_t> process_alive(uint32_t pid);

// Ends the process only when it still has that creation time. True when it was
// signalled; false when it could not be opened, its time could not be read, the time
// differs, or it had already ended.
bool terminate_if_same_process(uint64_t created, uint32_t pid);

struct TimesMemory {
  uint64_t created = 0;
  uint64_t cpu = 0;          // kernel + user time, 100 ns units
  // Bytes: the proportional set size (a page shared by N processes counts 1/N), else the
  // resident size where that cannot be read; 0 when neither can.
  uint64_t working_set = 0;
};
// None when the process's times cannot be read or it has already ended.
std::optional<TimesMemory> process_times_memory(uint32_t pid);

struct SnapshotRow {
  std::string name;  // executable file name
  uint64_t created = 0;  // 0 when the process is not alive
  uint32_t pid = 0;
  uint32_t parent = 0;
};
// Every process of the system in ascending id order; empty when /proc cannot be read.
std::vector<SnapshotRow> process_snapshot();

// One process's row with its name left empty; none when it cannot be read.
std::optional<SnapshotRow> process_row(uint32_t pid);

// The rows of the processes whose parent is `pid`, ascending by id, names left empty;
// empty when it has ended. Read from the kernel's per-thread child lists, a few small
// reads instead of a pass over every process; none when the kernel keeps no such lists.
std::optional<std::vector<SnapshotRow>> process_children(uint32_t pid);

// The id the system gave last to a process or thread it made (it moves with every one
// made, in this process's view of ids); none when the system does not tell.
std::optional<uint64_t> newest_process_id();

// The executable file name of a process; empty when it cannot be read.
std::string process_exe_name(uint32_t pid);

// The ids of the processes, in no particular order, whose executable's file name or
// the file name of the program their command line starts with is one `match` accepts.
// A Windows program run through a compatibility layer shows its own path (either
// separator) at the start of its command line while its executable is the layer's
// loader. Reads each process's executable link and the start of its command line
// only; `first_only` stops at the first one found.
std::vector<uint32_t> processes_named(const std::function<bool(std::string_view file_name)>& match,
                                      bool first_only = false);

uint32_t current_pid();
// Whether this process runs with the system administrator's rights.
bool running_as_root();
// The number of logical processors, at least 1.
uint32_t logical_processor_count();

}  // namespace platform
