#pragma once

#include "run_options.h"

// The Bluetooth LE heart-rate reader role. `args` are the arguments after
// `--ble-heartrate`; answers the process's exit code.
int ble_heartrate_main(const Args& args);
