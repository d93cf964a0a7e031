#pragma once

#include "run_options.h"

// The installer's one-shot logo-pack install (`--install-logos`).
void run_install_logos(const RunOptions& options);
