#pragma once
// Whether the simulator runs, told by its programs' names.

#include <cstdint>
#include <string_view>
#include <vector>

// True for a file name of the simulator's programs: it begins with "iracingsim" in any
// case.
bool is_sim_program(std::string_view file_name);

// The ids of the simulator's processes, also where it runs through a Windows
// compatibility layer.
std::vector<uint32_t> sim_processes();

// True when some process is the simulator's.
bool sim_running();
