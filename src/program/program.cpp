#include "program/program.h"

#include "heartrate/heartrate_ble.h"
#include "overlay/overlay_role.h"
#include "run_options.h"
#include "shell/run_shell.h"
#include "updater/install_logos.h"

int program_main(int argc, char** argv) {
  const Args argv_all(argv, argv + argc);
  const Role role = choose_role(argv_all);
  if (role == Role::heartrate) return ble_heartrate_main(Args(argv_all.begin() + 2, argv_all.end()));

  const RunOptions options = parse_run_options(Args(argv_all.begin() + (argc > 0 ? 1 : 0), argv_all.end()));
  switch (role) {
    case Role::logo_install:
      run_install_logos(options);
      return 0;
    case Role::shell:
      return run_shell(options);
    case Role::overlay:
    case Role::heartrate:
      break;
  }
  return run_overlay_role(options, *options.overlay);
}
