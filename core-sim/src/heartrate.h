#pragma once
// The heart-rate side of the stand-in core: a sign-in and token store of its own
// (heartrate/pulsoid.json, readable by the user only; never settings.json), the
// tool's heart-rate operations, the sign-in's verification page on the core's port
// (so the sign-in runs offline), and the reading the Heart Rate overlay polls, from
// the simulated driver or from a strap through the shell's reader role.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app_dir.h"
#include "common.h"

namespace core_sim {

std::filesystem::path heartrate_store_file(const AppPaths& paths);

struct HeartrateToolEnv {
  AppPaths paths;
  std::optional<std::string> shell_exe;  // the shell, which carries the reader role
  std::function<int64_t()> now_ms;       // Unix milliseconds
  int bpm = 0;                           // the simulated driver's pulse, for a token test
};

// `token-status`, `token-set`, `token-clear`, `token-test`, `connect-start`,
// `connect-poll` and `ble-scan`; an unknown op gives nothing.
std::optional<json> heartrate_tool(const std::string& op, const json& request, const HeartrateToolEnv& env);

// The verification page: approves (or with `deny` declines) the pending sign-in with
// this user code. The text shown in the browser, and whether a sign-in was found.
std::pair<bool, std::string> heartrate_verify(const AppPaths& paths, const std::string& user_code, bool deny,
                                              int64_t now_ms);

// A scan's answer from the reader's output and exit code.
json scan_answer(const std::string& output, int exit_code);

// Beats per minute from a measurement's hex bytes: the flags byte's bit 0 says
// whether the value is one byte or two (little-endian).
std::optional<int> hrm_bpm(const std::string& hex);

// The reader role run for one strap while the overlay asks for it; restarted 5 s
// after it ends.
class StrapReader {
 public:
  StrapReader();
  ~StrapReader();
  StrapReader(const StrapReader&) = delete;
  StrapReader& operator=(const StrapReader&) = delete;

  // The reading for the device, starting or switching the reader as needed.
  json reading(const std::optional<std::string>& shell_exe, const std::string& device_id, int64_t now_ms);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// The overlay's reading for the `heartrate` section: the simulated pulse with a
// stored token, `no_token` without; a strap without a device `no_device`.
json heartrate_reading(const AppPaths& paths, const json& section, int bpm, int64_t now_ms,
                       const std::optional<std::string>& shell_exe, StrapReader& strap);

// The shell beside this core (core/ombrik-core sits in the shell's folder), unless
// OMBRIK_SHELL_EXE names it.
std::optional<std::string> shell_exe_for_core(const EnvLookup& env);

}  // namespace core_sim
