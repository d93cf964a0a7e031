#include "program/roles.h"

#include "overlay/overlay_role.h"
#include "shell/run_shell.h"
#include "updater/install_logos.h"

extern "C" __attribute__((visibility("default"))) int ombrik_roles_main(int role, int argc, char** argv) {
  const Args args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const RunOptions options = parse_run_options(args);
  switch (static_cast<Role>(role)) {
    case Role::logo_install:
      run_install_logos(options);
      return 0;
    case Role::overlay:
      return run_overlay_role(options, *options.overlay);
    case Role::shell:
    case Role::heartrate:
      break;
  }
  return run_shell(options);
}
