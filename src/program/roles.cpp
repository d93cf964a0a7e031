#include "program/roles.h"

#include <cstdio>
#include <cstdlib>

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
  const int code = run_shell(options);
  // The shell's own work is over here: its threads are joined, its windows closed and
  // every log line written. The libraries' exit-time teardown is skipped, as the overlay
  // process skips it: the audio library's tears down its server connection while its own
  // thread may still be running it, and can abort a shutdown that went well. Only our
  // own streams are flushed: flushing every stream would wait on one that a library's
  // reader thread holds while it blocks in a read (the speech client's does).
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
