#pragma once
// The two ways the program runs: the long-running core that the shell supervises,
// and the one-shot tool entry.

#include <string>
#include <vector>

namespace core_sim {

// Exit codes: 0 after a normal end (SIGTERM, SIGINT, the shell gone), 2 when it
// could not start (a bad option, script or port); a fatal error logs
// "EXCEPTION" in core.log and ends with 1, which the shell counts as a crash.
int core_main(int argc, char** argv);

int tool_main(const std::vector<std::string>& words);

}  // namespace core_sim
