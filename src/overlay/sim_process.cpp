/*
 * Finds the simulator by handing its name test to the platform's process listing, anew on each
 * call.
 */
#include "overlay/sim_process.h"

#include "common/text.h"
#include "platform/process.h"

bool is_sim_program(std::string_view file_name) { return ascii_starts_with_nocase(file_name, "iracingsim"); }

std::vector<uint32_t> sim_processes() { return platform::processes_named(is_sim_program); }

bool sim_running() { return !platform::processes_named(is_sim_program, true).empty(); }
