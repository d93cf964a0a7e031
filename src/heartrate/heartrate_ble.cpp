#include "heartrate/heartrate_ble.h"

#include <cstdio>

int ble_heartrate_main(const Args&) {
  // No Bluetooth reader is built into this program yet: report the adapter as
  // unusable, which the core reads as "Bluetooth off" and shows to the user.
  std::fputs("{\"ev\":\"status\",\"state\":\"bt_off\"}\n", stdout);
  std::fflush(stdout);
  return 4;
}
