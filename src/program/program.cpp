/*
 * Runs the heart-rate reader directly and hands the other roles to a library loaded on demand; a
 * failed load ends in an exit code.
 */
#include "program/program.h"

#include <cstdio>

#include "common/big_stack.h"
#include "heartrate/heartrate_ble.h"
#include "platform/library.h"
#include "program/roles.h"

int program_main(int argc, char** argv) {
  const Args argv_all(argv, argv + argc);
  const Role role = choose_role(argv_all);
  // The role needs its flag at argv[1], so skipping two entries stays in range.
  if (role == Role::heartrate) return ble_heartrate_main(Args(argv_all.begin() + 2, argv_all.end()));

  const auto entry = platform::load_program_function(kRolesLibrary, kRolesEntry);
  if (!entry) {
    // A window role without its library cannot build its application.
    std::fprintf(stderr, "ombrik: %s\n", entry.error().c_str());
    return kExitAppFailure;
  }
  return reinterpret_cast<RolesEntry>(*entry)(static_cast<int>(role), argc, argv);
}
