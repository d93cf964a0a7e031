#pragma once
// Which loopback port the core serves on, and the port file the shell reads:
// run/core-port.json with `port`, and `wanted`, `busy_by`, `engine`, `error`
// where they apply.

#include <optional>
#include <string>
#include <vector>

#include "common.h"

namespace core_sim {

constexpr int kDefaultPort = 8775;

// The port the `core` section asks for: its `port` when it is an integer 0..65535
// (0: any free port), else 8775. `settings` is the whole settings document.
int wanted_port(const json& settings);

// The ports to try, in order: the wanted one, then the next ten above it, then
// 0 (a free port the system picks). A wanted 0 is tried alone.
std::vector<int> ports_to_try(int wanted);

// The port file of a core that listens on `port`. `busy_by` is empty when the
// wanted port was free or nothing is known of what holds it.
json port_file_listening(int port, int wanted, bool wanted_busy, const std::string& busy_by);

// The port file of a core that could not start; the shell then shows the engine as failed.
json port_file_failed(int wanted, const std::string& error);

// What listens on a TCP port of this machine, as "<program> (pid <n>)", cut to
// 80 characters; empty when it cannot be found out (another user's process).
std::string port_holder(int port);

}  // namespace core_sim
