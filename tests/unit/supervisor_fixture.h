#pragma once
// A shell state whose children are the stand-in child program, on a clock the test
// moves by hand. Every child still running at the end is ended and reaped.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/shared.h"
#include "shell_fixture.h"
#include "supervisor/child_table.h"
#include "supervisor/owned.h"
#include "supervisor/supervisor_tick.h"
#include "test_util.h"

namespace testutil {

inline const std::filesystem::path kChildStub = OMBRIK_CHILD_STUB;

struct SupervisorFixture {
  TempDir dir;
  std::shared_ptr<Shared> sh;
  std::shared_ptr<std::chrono::steady_clock::time_point> clock;
  ChildEnv env;
  CrashNotice notice;
  std::vector<std::string> markers;  // crash marker details, in order
  TickContext ctx;

  explicit SupervisorFixture(ShellSettings settings = settings_default(), RunOptions options = {}) {
    sh = std::make_shared<Shared>(std::move(options), std::nullopt, dir.path(), applog::open_shell_log(dir.path()),
                                  std::move(settings), "Settings loaded");
    clock = std::make_shared<std::chrono::steady_clock::time_point>(sh->started);
    env.now = [c = clock] { return *c; };
    env.shell_exe = [] { return std::optional<std::filesystem::path>(kChildStub); };
    env.core_exe = [] { return std::optional<std::filesystem::path>(kChildStub); };
    ctx.env = env;
    ctx.notice = &notice;
    ctx.write_marker = [this](const std::filesystem::path&, std::string_view what, std::string_view detail) {
      markers.push_back(std::string(what) + ": " + std::string(detail));
    };
  }

  ~SupervisorFixture() {
    std::lock_guard lock(sh->children_lock);
    for (ChildRecord& r : sh->children) {
      if (!r.process) continue;
      r.process->terminate();
      (void)r.process->wait();
    }
  }

  const std::filesystem::path& app() const { return dir.path(); }

  void advance(std::chrono::milliseconds by) { *clock += by; }

  // Adds a record at the end of the table.
  void add_child(const std::string& name, bool wanted = false) {
    std::lock_guard lock(sh->children_lock);
    sh->children.push_back(new_child_record(name, wanted, copy_settings(*sh)));
  }

  // Runs `fn` on the named record under the table's lock.
  template <class Fn>
  auto with(const std::string& name, Fn fn) {
    // As the shell's own callers do, owned.json follows once the lock is released.
    struct Flush {
      Shared& sh;
      ~Flush() { flush_owned_json(sh); }
    } flush{*sh};
    std::lock_guard lock(sh->children_lock);
    for (ChildRecord& r : sh->children) {
      if (r.name == name) return fn(r);
    }
    throw std::runtime_error("no record " + name);
  }

  ChildState state(const std::string& name) {
    return with(name, [](ChildRecord& r) { return r.state; });
  }

  // What the stand-in does on its 1st, 2nd, ... start (the last entry repeats).
  void plan(const std::string& name, const nlohmann::json& plan) const {
    write_file(app() / "stub" / (name + ".plan"), plan.dump());
  }

  std::vector<nlohmann::json> starts(const std::string& name) const {
    std::vector<nlohmann::json> out;
    std::istringstream lines(read_file(app() / "stub" / (name + ".starts")));
    for (std::string line; std::getline(lines, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  std::vector<std::string> lines(const std::string& name) const {
    std::vector<std::string> out;
    std::istringstream in(read_file(app() / "stub" / (name + ".lines")));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  std::vector<nlohmann::json> events(const std::string& event) const { return log_events(app(), event); }

  // Ticks the child loop (on the fake clock, which stays put) until `done` holds.
  bool tick_until(const std::function<bool()>& done) {
    return wait_until([&] {
      supervise_children(*sh, ctx);
      return done();
    });
  }
  bool tick_until_state(const std::string& name, ChildState want) {
    return tick_until([&] { return state(name) == want; });
  }
};

}  // namespace testutil
