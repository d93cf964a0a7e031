#include "platform/library.h"

#include <dlfcn.h>

#include "platform/paths.h"

namespace platform {

std::string library_file_name(std::string_view name) { return "lib" + std::string(name) + ".so"; }

Result<void*> load_program_function(std::string_view name, const char* symbol) {
  const auto exe = executable_path();
  if (!exe) return make_error("cannot find the program's own folder to load " + library_file_name(name));
  const std::string file = (exe->parent_path() / library_file_name(name)).string();
  // Lazy binding: the roles' start pays only for the functions it calls. Local: nothing
  // in the library stands in for a symbol of a library loaded later.
  void* handle = ::dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    return make_error("cannot load " + file + ": " + (why ? why : "unknown error"));
  }
  void* function = ::dlsym(handle, symbol);
  if (!function) return make_error("cannot find " + std::string(symbol) + " in " + file);
  return function;
}

}  // namespace platform
