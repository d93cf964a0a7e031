#pragma once
// The roles beyond the heart-rate reader (the shell, the overlay process and the
// logo-pack install) live in a shared library beside the executable. The reader is
// started often and must start fast and small, so the executable itself links only what
// the reader needs and loads the web engine's world only for these roles.

#include "run_options.h"

// The library's name without the platform's prefix and suffix (built as such by CMake).
inline constexpr char kRolesLibrary[] = "ombrik-roles";
// Its one entry; `role` is a `Role` other than `heartrate`, `argv` the whole command line.
inline constexpr char kRolesEntry[] = "ombrik_roles_main";
using RolesEntry = int (*)(int role, int argc, char** argv);

// The library's entry, as `kRolesEntry` names it.
extern "C" int ombrik_roles_main(int role, int argc, char** argv);
