/*
 * Turns the argument list into a RunOptions record and picks the role from it. Each flag is
 * searched for on its own, so order is free, unknown arguments are ignored and the first of a
 * repeated flag counts. A number that does not parse leaves the default in place.
 */
#include "run_options.h"

#include <algorithm>
#include <limits>

#include "common/text.h"

namespace {

// The next argument is taken whatever it looks like: in "--overlay --x 5" the overlay is named
// --x, and x still becomes 5. The pointer leads into args and lives no longer.
const std::string* arg_after(const Args& args, std::string_view flag) {
  const auto it = std::find(args.begin(), args.end(), flag);
  if (it == args.end() || it + 1 == args.end()) return nullptr;
  return &*(it + 1);
}

bool has_arg(const Args& args, std::string_view flag) {
  return std::find(args.begin(), args.end(), flag) != args.end();
}

// Turns -5 into 0 but keeps an absent value absent.
std::optional<int64_t> non_negative(std::optional<int64_t> v) {
  if (v && *v < 0) return 0;
  return v;
}

// Keeps the low 32 bits, as a 32-bit field holds them.
int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

}  // namespace

std::optional<int64_t> arg_i64_after(const Args& args, std::string_view flag) {
  const std::string* value = arg_after(args, flag);
  if (!value) return std::nullopt;
  int64_t out;
  if (!parse_i64(*value, out)) return std::nullopt;
  return out;
}

RunOptions parse_run_options(const Args& args) {
  RunOptions o;
  if (const auto* v = arg_after(args, "--overlay")) o.overlay = *v;
  if (const auto* v = arg_after(args, "--app-dir")) o.app_dir = *v;
  if (const auto* v = arg_after(args, "--parent-pid")) {
    uint64_t pid;
    // A wider id is dropped, since cutting it would name another process.
    if (parse_u64(*v, pid) && pid <= std::numeric_limits<uint32_t>::max()) {
      o.parent_pid = static_cast<uint32_t>(pid);
    }
  }
  o.auto_secs = non_negative(arg_i64_after(args, "--auto"));
  o.crash_after = non_negative(arg_i64_after(args, "--crash-after"));
  o.test_crash_after = non_negative(arg_i64_after(args, "--test-crash-after"));
  if (auto v = non_negative(arg_i64_after(args, "--test-crash-count"))) {
    o.test_crash_count = static_cast<uint32_t>(*v);
  }
  if (auto v = arg_i64_after(args, "--x")) o.x = low32(*v);
  if (auto v = arg_i64_after(args, "--y")) o.y = low32(*v);
  // Clamped before the cut to 32 bits, so 5000 gives 2000.
  if (auto v = arg_i64_after(args, "--w")) o.w = low32(std::clamp<int64_t>(*v, 100, 2000));
  if (auto v = arg_i64_after(args, "--h")) o.h = low32(std::clamp<int64_t>(*v, 50, 1200));
  if (auto v = arg_i64_after(args, "--instance")) {
    o.instance = static_cast<uint32_t>(std::max<int64_t>(*v, 1));
  }
  o.no_core = has_arg(args, "--no-core");
  o.test_overlay = has_arg(args, "--test-overlay");
  o.test_cmds = has_arg(args, "--test-cmds");
  return o;
}

// The reader's flag counts only directly after the program path; --install-logos counts anywhere
// and wins over --overlay.
Role choose_role(const Args& argv) {
  if (argv.size() >= 2 && argv[1] == "--ble-heartrate") return Role::heartrate;
  if (has_arg(argv, "--install-logos")) return Role::logo_install;
  const Args rest(argv.empty() ? argv.begin() : argv.begin() + 1, argv.end());
  return parse_run_options(rest).overlay ? Role::overlay : Role::shell;
}
