#pragma once
// Shared libraries of the program itself, loaded while it runs.

#include <string>
#include <string_view>

#include "common/result.h"

namespace platform {

// The file name of the program's library `name` on this platform (libNAME.so).
std::string library_file_name(std::string_view name);

// Loads the program's library `name` from the folder of the running executable (never
// from a search path) and finds the function `symbol` in it. The library stays loaded
// for the life of the process. The error names the file and the loader's reason.
Result<void*> load_program_function(std::string_view name, const char* symbol);

}  // namespace platform
