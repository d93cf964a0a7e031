#pragma once
// The parsed command line and the choice of role.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using Args = std::vector<std::string>;

struct RunOptions {
  std::optional<std::string> overlay;
  std::optional<std::string> app_dir;
  std::optional<uint32_t> parent_pid;
  std::optional<int64_t> auto_secs;  // --auto
  std::optional<int64_t> crash_after;
  std::optional<int64_t> test_crash_after;
  uint32_t test_crash_count = 1;
  int32_t x = 40;
  int32_t y = 40;
  int32_t w = 340;
  int32_t h = 190;
  uint32_t instance = 1;
  bool no_core = false;
  bool test_overlay = false;
  bool test_cmds = false;
};

// The value after the first `flag` as a strict signed decimal; absent when the flag
// is missing, last, or followed by anything else.
std::optional<int64_t> arg_i64_after(const Args& args, std::string_view flag);

// `args` are the arguments after the program path.
RunOptions parse_run_options(const Args& args);

enum class Role { heartrate, logo_install, shell, overlay };

// `argv` includes the program path.
Role choose_role(const Args& argv);
