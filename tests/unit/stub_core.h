#pragma once
// A stand-in for the core's tool entry: a shell script at core/ombrik-core beside a
// program folder, and runs of the real program from such a folder.

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/library.h"
#include "platform/process.h"
#include "program/roles.h"
#include "supervisor/tool_call.h"
#include "test_util.h"

namespace testutil {

inline void write_script(const std::filesystem::path& p, const std::string& body) {
  write_file(p, "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(p, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                      std::filesystem::perms::group_exec);
}

// An `xdg-open` in `bin` that writes its argument count and arguments, one a line, into
// `seen`, which appears whole.
inline void write_recording_opener(const std::filesystem::path& bin, const std::filesystem::path& seen) {
  write_script(bin / "xdg-open", "printf '%s\\n' \"$#\" \"$@\" > '" + seen.string() + ".tmp' && mv '" + seen.string() +
                                     ".tmp' '" + seen.string() + "'");
}

// The lines a script recorded with `printf '%s\n' "$@" > file`.
inline std::vector<std::string> recorded_lines(const std::filesystem::path& p) {
  std::vector<std::string> out;
  std::istringstream in(read_file(p));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A program folder with a stub core; `place` finds the stub for in-process calls.
struct StubCore {
  TempDir dir;
  ToolPlace place;

  explicit StubCore(const std::string& body = "") {
    place.exe_path = dir.path() / "ombrik";
    place.search_path = "";
    if (!body.empty()) set_tool(body);
  }
  void set_tool(const std::string& body) const { write_script(dir.path() / "core" / "ombrik-core", body); }
  std::filesystem::path calls() const { return dir.path() / "calls.txt"; }
  // Records the tool's words (one per line) and its OMBRIK_APP_DIR, as the script's first step.
  std::string record() const {
    return "printf '%s\\n' \"$@\" > '" + calls().string() + "'\necho \"$OMBRIK_APP_DIR\" > '" +
           (dir.path() / "env.txt").string() + "'\n";
  }
  // A copy of the built program here, so beta.json and the core beside it are ours; its
  // roles' library (large, and read only) is linked in beside it.
  std::filesystem::path copy_program() const {
    const auto exe = dir.path() / "ombrik";
    std::filesystem::copy_file(OMBRIK_EXE, exe, std::filesystem::copy_options::overwrite_existing);
    const std::string library = platform::library_file_name(kRolesLibrary);
    std::error_code ec;
    std::filesystem::remove(dir.path() / library, ec);
    std::filesystem::create_symlink(std::filesystem::path(OMBRIK_EXE).parent_path() / library, dir.path() / library);
    return exe;
  }
};

struct ProgramRun {
  platform::ChildProcess process;
  uint32_t pid = 0;
};

// Starts the program with its streams on the null device.
inline ProgramRun start_program(const std::filesystem::path& exe, const std::vector<std::string>& args,
                                const std::vector<std::pair<std::string, std::string>>& env = {}) {
  platform::SpawnSpec spec;
  spec.program = exe;
  spec.args = args;
  spec.env = env;
  ProgramRun run;
  auto started = platform::spawn_process(spec);
  if (started) {
    run.pid = started->pid();
    run.process = std::move(*started);
  }
  return run;
}

// The exit code, waiting generously (a shell that ends itself seconds after its start can
// take minutes to get there on a loaded machine); none when it did not end.
inline std::optional<uint32_t> finish_program(ProgramRun& run, std::chrono::seconds limit = std::chrono::minutes(3)) {
  if (!run.process.valid()) return std::nullopt;
  auto ended = run.process.wait_for(limit);
  if (!ended || !ended->has_value()) {
    run.process.terminate();
    (void)run.process.wait();
    return std::nullopt;
  }
  return **ended;
}

}  // namespace testutil
