// ombrik-core: the stand-in telemetry core. `tool ...` runs one tool call;
// anything else starts the long-running core.

#include <cstring>
#include <string>
#include <vector>

#include "core_main.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "tool") == 0) {
    return core_sim::tool_main(std::vector<std::string>(argv + 2, argv + argc));
  }
  return core_sim::core_main(argc, argv);
}
