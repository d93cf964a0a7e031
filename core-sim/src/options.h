#pragma once
// The long-running core's command line: what the shell passes (its `core_args`,
// "--live" by default, then "--supervised") and the stand-in's own options.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common.h"
#include "sim/race.h"

namespace core_sim {

struct CoreOptions {
  bool supervised = false;               // started by the shell: end when it is gone
  bool live = false;                     // read the sim live (the only mode this core has)
  std::optional<std::string> app_dir;    // --app-dir
  uint64_t seed = 1;                     // --seed: the simulated weekend
  SessionKind start = SessionKind::practice;  // --session: practice, qualify or race
  std::optional<std::string> script;     // --script: replay a JSON-lines file instead
  std::optional<std::string> ui_dir;     // --ui-dir: serve pages from a folder instead of the built-in ones
  std::optional<double> crash_after_s;   // --crash-after: fail on purpose, for the shell's crash tests
  std::optional<double> contact_at_s;    // --contact-at: the driver touches a car once at this session time
  std::optional<std::string> chat_script;  // --chat-script: the chat's messages and status, as JSON lines
  std::optional<std::string> engineer_heard;  // --engineer-heard: what the Engineer hears, a JSON line per listen
};

// Options take "--name=value" or "--name value"; anything unknown is an error.
Result<CoreOptions> parse_core_options(const std::vector<std::string>& args);

}  // namespace core_sim
