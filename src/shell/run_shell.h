#pragma once

#include "run_options.h"

// The shell role. Answers the process's exit code.
int run_shell(const RunOptions& options);
