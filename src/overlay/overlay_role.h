#pragma once

#include <string>

#include "run_options.h"

// The overlay role: one process, one window, one page. Answers the exit code.
int run_overlay_role(const RunOptions& options, const std::string& name);
